#pragma once
// The effects definition database: everything the effects definition files
// declare (word lists, effects, typed definitions, backgrounds), looked up by
// exact name. One instance lives for the run; every load adds to it, and an
// entry of the same kind and name replaces the earlier one. Entries that were
// replaced stay alive until Clear, so whoever still points at one keeps a
// valid entry.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxdefinition.h"

struct VfsFile;

class FXInfo {
 public:
  FXInfo() = default;
  FXInfo(const FXInfo&) = delete;
  FXInfo& operator=(const FXInfo&) = delete;
  ~FXInfo();

  // Reads a definitions file (null: "dat/effects.dat") into the database.
  // 1 when it parsed; 0 when it cannot be opened (message 80; the database
  // is unchanged), after a parse error (message 76 and the error's context;
  // the whole database is cleared), and without reading at all once a parse
  // error happened in this database.
  int LoadFile(const char* name);
  // Parses an open file into the database: 1 at the end of the input, 0
  // after a parse error (reported and the database cleared) or for null.
  int Parse(VfsFile* file);
  // Frees every entry (also the replaced ones) and clears the loaded flag.
  void Clear();
  // True once a file was loaded.
  bool IsLoaded() const { return m_loaded != 0; }
  // Set by the first parse error; every later LoadFile answers 0.
  bool HadParseError() const { return m_parseError; }

  // The entry of that exact name, or null (also for a null name).
  FXInfoList* FindList(const char* name) const;
  FXEffectInfo* FindEffect(const char* name) const;
  FXDefinition* FindDefinition(const char* name) const;
  const FXBackgroundInfo* FindBackground(const char* name) const;

  // The engine side of the scripts' AddFXEffect (called once without a value,
  // then once per value). Effects kinds create the effect, then add settings
  // definitions (no value) or set key = value on the last one; list kinds
  // create the list, then append one row of the value's words; any other
  // kind is a type name: a new definition of it copying the definition named
  // by key, or key = value set on the existing one. What cannot be built (no
  // name, an unknown type, a missing parent) is ignored with a verbosity-1
  // line.
  void AddScriptEntry(const char* kind, const char* name, const char* key, const char* value);

  // The list of that name, made empty when there is none.
  FXInfoList* AddList(const char* name);

  // Registration, replacing an entry of the same name (which is kept until
  // Clear). Each returns the registered entry.
  FXInfoList* RegisterList(std::unique_ptr<FXInfoList> list);
  FXEffectInfo* RegisterEffect(std::unique_ptr<FXEffectInfo> effect);
  FXDefinition* RegisterDefinition(std::unique_ptr<FXDefinition> definition);
  FXBackgroundInfo* RegisterBackground(std::unique_ptr<FXBackgroundInfo> background);

  // Every named definition, and every effect, in name order.
  const std::map<std::string, std::unique_ptr<FXDefinition>>& Definitions() const { return m_definitions; }
  const std::map<std::string, std::unique_ptr<FXEffectInfo>>& Effects() const { return m_effects; }
  size_t ListCount() const { return m_lists.size(); }
  size_t EffectCount() const { return m_effects.size(); }
  size_t BackgroundCount() const { return m_backgrounds.size(); }

 private:
  std::map<std::string, std::unique_ptr<FXInfoList>> m_lists;
  std::map<std::string, std::unique_ptr<FXEffectInfo>> m_effects;
  std::map<std::string, std::unique_ptr<FXDefinition>> m_definitions;
  std::map<std::string, std::unique_ptr<FXBackgroundInfo>> m_backgrounds;
  // Replaced entries, kept for those still pointing at them.
  std::vector<std::unique_ptr<FXInfoList>> m_oldLists;
  std::vector<std::unique_ptr<FXEffectInfo>> m_oldEffects;
  std::vector<std::unique_ptr<FXDefinition>> m_oldDefinitions;
  std::vector<std::unique_ptr<FXBackgroundInfo>> m_oldBackgrounds;
  int32_t m_loaded = 0;
  bool m_parseError = false;
};

// The one database while the global engine objects live; null otherwise.
inline FXInfo* g_fxinfo = nullptr;
