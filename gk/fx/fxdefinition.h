#pragma once
// The entries of the effects definition database: named word lists, typed
// definitions (key = value text tables), effects made of unnamed definitions,
// and background blocks. Values stay text; each reader of a key gives it its
// meaning.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The kinds of typed definitions, by the type name written in the files.
enum FXTypeId : int32_t {
  kFXTypeUnknown = -1,
  kFXMat = 1,
  kFXPGroupSprite = 2,
  kFXPGroupSphere = 3,
  kFXPGroupTexturedLine = 4,
  kFXPGroupMeshObject = 5,
  kFXPGroupEmitter = 6,
  kFXPGroupCylinder = 7,
  kFXPGroupPlane = 8,
  kFXEmitterExplosion = 10,
  kFXEmitterMultiEvent = 11,
  kFXEmitterPlanar = 12,
  kFXEmitterEvent = 13,
  kFXEmitterTrail = 14,
  kFXContinuousTrail = 20,
  kFXContinuousFlare = 21,
  kFXContinuousTexLine = 22,
};

// The id of a type name (compared exactly); kFXTypeUnknown for any other.
int32_t FXTypeFromName(const char* name);
// Particle groups are types 2 to 8, emitters 10 to 14 and 20 to 22.
bool IsFXParticleGroupType(int32_t type);
bool IsFXEmitterType(int32_t type);

// One row of a list: its words in order.
struct FXStringList {
  std::vector<std::string> m_words;

  int Count() const { return static_cast<int>(m_words.size()); }
  // Word i, or null past the end of the row.
  const char* Word(int i) const { return i >= 0 && i < Count() ? m_words[static_cast<size_t>(i)].c_str() : nullptr; }
};

// A named list of rows ("InfoList", "ObjectList", "TextureList").
class FXInfoList {
 public:
  explicit FXInfoList(std::string name) : m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }
  int Count() const { return static_cast<int>(m_rows.size()); }
  void AppendRow(std::vector<std::string> words);
  FXStringList* AddEmptyRow();
  // Row i; past the end one empty row is appended and returned (readers
  // loop i below the count).
  FXStringList* GetRow(int i);

 private:
  std::string m_name;
  std::vector<std::unique_ptr<FXStringList>> m_rows;
};

// A typed definition: its type, its name (none for the parts of an effect)
// and its parameters in key order (keys compared byte by byte).
class FXDefinition {
 public:
  FXDefinition(int32_t type, const char* name) : m_type(type) {
    if (name) m_name = name;
  }

  int32_t Type() const { return m_type; }
  // Null for an unnamed definition.
  const char* Name() const { return m_name ? m_name->c_str() : nullptr; }
  // The name, else the type's own name: how messages name a definition.
  std::string Label(const char* typeName) const { return m_name ? *m_name : std::string(typeName ? typeName : ""); }

  // The value of a key, or null (also for a null key).
  const char* Get(const char* key) const;
  bool Has(const char* key) const { return Get(key) != nullptr; }
  // A null key (or value) does nothing; otherwise the key is added or its
  // value replaced.
  void SetParameter(const char* key, const char* value);
  const std::map<std::string, std::string>& Parameters() const { return m_parameters; }

 private:
  int32_t m_type;
  std::optional<std::string> m_name;
  std::map<std::string, std::string> m_parameters;
};

// An effect ("Explosion", "Exhaust", "Effect"): its unnamed definitions in
// file order; the index of one is its emitter index.
class FXEffectInfo {
 public:
  explicit FXEffectInfo(std::string name) : m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }
  int Count() const { return static_cast<int>(m_definitions.size()); }
  // Definition i, or null outside the array.
  FXDefinition* Definition(int i) const {
    return i >= 0 && i < Count() ? m_definitions[static_cast<size_t>(i)].get() : nullptr;
  }
  FXDefinition* Last() const { return m_definitions.empty() ? nullptr : m_definitions.back().get(); }
  FXDefinition* Append(std::unique_ptr<FXDefinition> definition);
  // Moves every named definition out, in order; the unnamed stay in order.
  std::vector<std::unique_ptr<FXDefinition>> TakeNamed();

 private:
  std::string m_name;
  std::vector<std::unique_ptr<FXDefinition>> m_definitions;
};

// A "- name { ... }" block of a background.
struct FXBackgroundBlock {
  std::string m_name;
  std::map<std::string, std::string> m_parameters;  // a repeated key keeps its first value
};

// A "Background" entry: its parameters in file order (repeats kept) and its
// blocks. Nothing looks these up; they are kept with the rest.
struct FXBackgroundInfo {
  std::string m_name;
  std::vector<std::pair<std::string, std::string>> m_parameters;
  std::vector<std::unique_ptr<FXBackgroundBlock>> m_blocks;
};
