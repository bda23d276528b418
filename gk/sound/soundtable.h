#pragma once
// The sound table: every named sound of the game, read at start-up from
// "dat/sndtable.dat" and extended by the scripts. It exists while the sound
// system runs (made by InitSound, freed by ShutdownSound with every
// definition and prototype) and is used on the game thread only.
//
// The file is a sequence of definitions, each the word "sound", the sound's
// name, its file, "{", pairs of key and value words, and "}":
//   sound engine_hum sfx/hum.ogg { loop 0 stream 1 biasdist 4000 }
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class GKSoundSource;
class SoundDefinition;
struct VfsFile;

constexpr const char* kSoundTableFile = "dat/sndtable.dat";
// The name of a definition whose name word was not a valid name.
constexpr const char* kUnknownSoundName = "unknown sound definition";

class SoundTable {
 public:
  SoundTable();
  ~SoundTable();
  SoundTable(const SoundTable&) = delete;
  SoundTable& operator=(const SoundTable&) = delete;

  // Exact, case-sensitive; null when the name is not there.
  SoundDefinition* Find(const char* name) const;
  // Keeps the definition unless its name is there already (the first
  // definition of a name stays); answers the table's entry for the name.
  SoundDefinition* Insert(std::unique_ptr<SoundDefinition> definition);

  // In name order, byte by byte.
  const std::map<std::string, std::unique_ptr<SoundDefinition>, std::less<>>& Definitions() const {
    return m_definitions;
  }

 private:
  std::map<std::string, std::unique_ptr<SoundDefinition>, std::less<>> m_definitions;
};

// The running sound system's table; null while there is none.
SoundTable* TheSoundTable();
// An empty table, as the sound system starts (replacing any table).
void CreateSoundTable();
// Frees the table, its definitions and their prototypes.
void FreeSoundTable();

// Reads "dat/sndtable.dat" into the table and makes the prototypes of the
// preloaded sounds (decoding their files), ticking the loading screen for
// each. 1; 0 when the file cannot be opened, the loading screen asks to
// stop, or there is no table.
int32_t LoadSoundTable();
// Reads one definition, after its word "sound", into the table; false when
// it is malformed (the reason is logged), which ends the reading.
bool ParseSoundDefinition(VfsFile* file, SoundTable* table);

// Adds a definition made at run time: 0 without a table, else 1 (a name
// that is there already is left as it is). With preload its prototype is
// made at once.
int32_t AddSoundDefinition(const char* name, const char* file, float rate, int32_t preload, uint32_t flags,
                           float biasdist, uint32_t loopStart);
// Null when there is no such sound or no table.
SoundDefinition* FindSoundDefinition(const char* name);

// Makes the definition's prototype when it has a file and none yet: a
// streamed source for a stream-flagged ".ogg" file, else a decoded one
// (decoding the file now). Answers the prototype, null without a file.
GKSoundSource* CreatePrototypeSource(SoundDefinition* definition);
