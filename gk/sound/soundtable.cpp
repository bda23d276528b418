/*
 * Builds the sound table from a text file of entries, each the word "sound", a name, a file and an
 * optional block of key and value pairs in braces. ParseSoundDefinition fills a definition through
 * Apply and hands it to the table, where the first definition of a name wins. LoadSoundTable makes
 * the preloaded prototypes only after the whole file is read. AddSoundDefinition does the same for
 * one sound given by its values, and CreatePrototypeSource picks the streamed or the static
 * source.
 */
#include "gk/sound/soundtable.h"

#include <cstdlib>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/progressticker.h"
#include "gk/scene/wordreader.h"
#include "gk/sound/oggvorbissoundsource.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/staticsoundsource.h"
#include "gk/vfs.h"
#include "platform/cnames.h"
#include "platform/cnumbers.h"
#include "platform/crt.h"

namespace {

// Messages of the table reader.
constexpr uint32_t kExpectedBrace = 47;  // "expected {, got %s\n"
// The "%s" is the key whose value was missing at the end of the file.
constexpr uint32_t kExpectedValue = 48;  // "%s: expected rvalue\n"
constexpr uint32_t kInvalidToken = 50;   // "invalid token \"%s\" in %s\n"

// A word of the table. One that fills the buffer was cut by the reader.
constexpr size_t kWordSize = 1024;

std::unique_ptr<SoundTable>& TableSlot() {
  static std::unique_ptr<SoundTable> table;
  return table;
}

struct Word {
  char text[kWordSize];
  int length = 0;
  bool Read(VfsFile* file) {
    length = GetWordFromFile(file, text, sizeof text, 1);
    return length > 0;
  }
  // The buffer holds 1023 characters and the closing NUL, so a word of exactly 1023 also counts as
  // cut.
  bool Cut() const { return static_cast<size_t>(length) >= kWordSize - 1; }
  // A name or file: a run of word characters, whole, without a NUL byte
  // (which the reader takes for a word character but would cut the name).
  bool Valid() const {
    if (length <= 0 || Cut() || std::strlen(text) != static_cast<size_t>(length)) return false;
    // Of the punctuation only _ - . and / pass: "music/a-1.ogg" is valid, "a:b" is not.
    for (int i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (plat::CIsSpace(c)) return false;
      if (plat::CIsPunct(c) && c != '_' && c != '-' && c != '.' && c != '/') return false;
    }
    return true;
  }
};

// A rate that steps nowhere (below 1 Hz, or not a number; 0 means the
// file's own) plays nothing: said once, where the sound is defined.
void CheckRate(const SoundDefinition& definition) {
  const float rate = definition.Rate();
  // A value that is not a number fails both comparisons and so reaches the message.
  if (rate == 0.0f || rate >= 1.0f) return;
  LogPrintf(g_game_log, "%s: rate %g is below 1 Hz; the sound plays nothing\n", LogName(definition.Name()).c_str(),
            static_cast<double>(rate));
}

float Decimal(const char* text) { return static_cast<float>(plat::CStrToD(text, nullptr)); }

// One key and its value.
void Apply(SoundDefinition* definition, const char* key, const char* value) {
  // Unknown keys are skipped without a message. A value that "channels" or "width" does not know
  // leaves the flag as it was, and "muteinstation" and "stream" can only switch their flag on, so
  // 0 does not clear it.
  if (std::strcmp(key, "rate") == 0) {
    definition->SetRate(Decimal(value));
  } else if (std::strcmp(key, "channels") == 0) {
    const int32_t channels = plat::AtoI32(value);
    if (channels == 2) definition->SetFlag(kSoundStereo, true);
    if (channels == 1) definition->SetFlag(kSoundStereo, false);
  } else if (std::strcmp(key, "loop") == 0) {
    // The value is the start frame, not a switch: "loop 0" loops from the beginning and "loop
    // -500" from frame 500. The negation is done unsigned, so the lowest int32_t does not
    // overflow.
    const int32_t start = plat::AtoI32(value);
    definition->SetFlag(kSoundLoop, true);
    // A negative start counts by its size.
    definition->SetLoopStart(start < 0 ? 0u - static_cast<uint32_t>(start) : static_cast<uint32_t>(start));
  } else if (std::strcmp(key, "width") == 0) {
    const int32_t width = plat::AtoI32(value);
    if (width == 16) definition->SetFlag(kSound16Bit, true);
    if (width == 8) definition->SetFlag(kSound16Bit, false);
  } else if (std::strcmp(key, "muteinstation") == 0) {
    if (plat::AtoI32(value) != 0) definition->SetFlag(kSoundMuteInStation, true);
  } else if (std::strcmp(key, "preload") == 0) {
    definition->m_preload = plat::AtoI32(value);
  } else if (std::strcmp(key, "biasdist") == 0) {
    definition->m_biasdist = Decimal(value);
  } else if (std::strcmp(key, "stream") == 0) {
    if (plat::AtoI32(value) != 0) definition->SetFlag(kSoundStream, true);
  }
}

}  // namespace

SoundTable::SoundTable() = default;
SoundTable::~SoundTable() = default;

SoundDefinition* SoundTable::Find(const char* name) const {
  if (!name) return nullptr;
  auto found = m_definitions.find(std::string_view(name));
  return found == m_definitions.end() ? nullptr : found->second.get();
}

SoundDefinition* SoundTable::Insert(std::unique_ptr<SoundDefinition> definition) {
  if (!definition) return nullptr;
  std::string name = definition->Name();
  // The slot is made empty first, so when the name is taken the new definition is still owned here
  // and is deleted on return. The caller gets the earlier one, which stays unchanged.
  auto [at, inserted] = m_definitions.try_emplace(std::move(name), nullptr);
  if (inserted) at->second = std::move(definition);
  return at->second.get();
}

SoundTable* TheSoundTable() { return TableSlot().get(); }
// Replacing the slot deletes a table already there together with its definitions, so this too may
// run only while nothing mixes.
void CreateSoundTable() { TableSlot() = std::make_unique<SoundTable>(); }
void FreeSoundTable() { TableSlot().reset(); }

bool ParseSoundDefinition(VfsFile* file, SoundTable* table) {
  Word name;
  const bool nameValid = name.Read(file) && name.Valid();
  Word fileWord;
  // The file word is read even when the name was invalid, which keeps the reader in step. Entries
  // with a bad name all take kUnknownSoundName, so the table keeps just the first of them.
  const bool fileValid = fileWord.Read(file) && fileWord.Valid();
  auto definition =
      std::make_unique<SoundDefinition>(nameValid ? name.text : kUnknownSoundName, fileValid ? fileWord.text : nullptr);
  Word brace;
  // The end of the file is accepted here and inside the block: the definition is then stored with
  // what was read so far. A word other than a brace discards it.
  if (brace.Read(file)) {
    if (brace.text[0] != '{') {
      LogMessage(g_game_log, kExpectedBrace, brace.text);
      return false;
    }
    Word key;
    while (key.Read(file) && key.text[0] != '}') {
      Word value;
      if (!value.Read(file)) {
        LogMessage(g_game_log, kExpectedValue, key.text);
        return false;
      }
      Apply(definition.get(), key.text, value.text);
    }
  }
  CheckRate(*definition);
  // Without a table the entry is still read to its end, then dropped.
  if (table) table->Insert(std::move(definition));
  return true;
}

int32_t LoadSoundTable() {
  SoundTable* table = TheSoundTable();
  if (!table) return 0;
  VfsFile* file = VfsOpen(kSoundTableFile, "rb", nullptr);
  if (!file) return 0;
  Word word;
  // Every definition takes at least one word, so the reading ends with the file.
  while (word.Read(file)) {
    if (std::strcmp(word.text, "sound") != 0) {
      LogMessage(g_game_log, kInvalidToken, word.text, kSoundTableFile);
      // Reading stops here, but the definitions before the bad word stay, are preloaded, and the
      // load still answers 1.
      break;
    }
    if (!ParseSoundDefinition(file, table)) break;
  }
  VfsClose(file);

  for (const auto& [name, definition] : table->Definitions()) {
    if (!definition->m_preload) continue;
    // A ticker answering 0 ends the preloading. The table stays filled, and CreateSound makes the
    // missing prototypes when they are first asked for.
    if (g_current_ticker && g_current_ticker->Tick("sound", 475) == 0) return 0;
    CreatePrototypeSource(definition.get());
  }
  return 1;
}

int32_t AddSoundDefinition(const char* name, const char* file, float rate, int32_t preload, uint32_t flags,
                           float biasdist, uint32_t loopStart) {
  SoundTable* table = TheSoundTable();
  if (!table) return 0;
  // A name already present keeps its definition and still answers 1, as does a null name; 0 means
  // only that there is no table.
  if (!name || table->Find(name)) return 1;
  auto definition = std::make_unique<SoundDefinition>(name, file);
  definition->SetRate(rate);
  definition->m_preload = preload;
  definition->SetFlags(flags);
  definition->m_biasdist = biasdist;
  definition->SetLoopStart(loopStart);
  CheckRate(*definition);
  SoundDefinition* added = table->Insert(std::move(definition));
  // Uses the pointer Insert returned, since the local one was emptied by the move.
  if (preload) CreatePrototypeSource(added);
  return 1;
}

SoundDefinition* FindSoundDefinition(const char* name) {
  SoundTable* table = TheSoundTable();
  return table ? table->Find(name) : nullptr;
}

GKSoundSource* CreatePrototypeSource(SoundDefinition* definition) {
  if (!definition || !definition->File()) return nullptr;
  // Makes repeated calls harmless: the definition owns a single prototype, and overwriting the
  // pointer would leak it.
  if (definition->m_source) return definition->m_source;
  // Streaming needs both the flag and a lower-case ".ogg" in the file name; a sound marked
  // "stream" with a ".wav" file gets the static source.
  if (definition->Has(kSoundStream) && std::strstr(definition->File(), ".ogg")) {
    definition->m_source = new GKOggVorbisSoundSource(definition);
  } else {
    auto* source = new GKStaticSoundSource;
    source->Bind(definition);
    definition->m_source = source;
  }
  return definition->m_source;
}
