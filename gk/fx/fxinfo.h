#pragma once
// Stand-in for the effects definition database, which the effects subsystem
// replaces with the real one: it reads no file yet, and holds only the lists
// that code (a test, for one) adds with AddList.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct FXEffectInfo;

// One row of a list: its words in order.
struct FXStringList {
  std::vector<std::string> m_words;

  int Count() const { return static_cast<int>(m_words.size()); }
  // Word i, or null past the end of the row.
  const char* Word(int i) const { return i >= 0 && i < Count() ? m_words[static_cast<size_t>(i)].c_str() : nullptr; }
};

// A named list of rows.
class FXInfoList {
 public:
  explicit FXInfoList(std::string name) : m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }
  int Count() const { return static_cast<int>(m_rows.size()); }
  void AppendRow(std::vector<std::string> words) {
    m_rows.push_back(std::make_unique<FXStringList>());
    m_rows.back()->m_words = std::move(words);
  }
  FXStringList* AddEmptyRow() {
    m_rows.push_back(std::make_unique<FXStringList>());
    return m_rows.back().get();
  }
  // Row i; past the end one empty row is appended and returned.
  FXStringList* GetRow(int i) {
    if (i >= 0 && i < Count()) return m_rows[static_cast<size_t>(i)].get();
    return AddEmptyRow();
  }

 private:
  std::string m_name;
  std::vector<std::unique_ptr<FXStringList>> m_rows;
};

// A definition of the database: its kind ("FXMat" for an effect material)
// and its keys with their values, in the order they were set.
struct FXDefinition {
  std::string kind;
  std::vector<std::pair<std::string, std::string>> entries;

  // The value of a key, or null.
  const char* Get(const char* key) const {
    for (const auto& [k, v] : entries)
      if (key && k == key) return v.c_str();
    return nullptr;
  }
  void Set(const std::string& key, const std::string& value) {
    for (auto& [k, v] : entries)
      if (k == key) {
        v = value;
        return;
      }
    entries.emplace_back(key, value);
  }
};

class FXInfo {
 public:
  // The definition of that exact name, or null.
  const FXDefinition* FindDefinition(const char* name) const {
    if (!name) return nullptr;
    auto found = m_definitions.find(name);
    return found != m_definitions.end() ? &found->second : nullptr;
  }
  // Sets key to value on the definition of that kind and name (made when
  // missing). Without a value, every key and value of the definition named
  // key is copied onto it; without a key, the value is added as a row of
  // its own (kept with an empty key).
  void AddScriptEntry(const char* kind, const char* name, const char* key, const char* value) {
    if (!name || (!key && !value)) return;
    FXDefinition& d = m_definitions[name];
    if (d.kind.empty() && kind) d.kind = kind;
    if (!key) {
      d.entries.emplace_back(std::string(), value);
      return;
    }
    if (value) {
      d.Set(key, value);
      return;
    }
    const FXDefinition* from = FindDefinition(key);
    if (!from || from == &d) return;
    const auto entries = from->entries;
    for (const auto& [k, v] : entries) d.Set(k, v);
  }

  // Parses a definitions file into the database; 0 on failure. No file is
  // read yet, so nothing is ever loaded.
  int LoadFile(const char* /*name*/) { return 0; }
  // True once a file was loaded.
  bool IsLoaded() const { return m_loaded != 0; }
  // The effect ("Explosion", "Exhaust" or "Effect" entry) of that exact
  // name, or null. The database has no effects yet, so there is none.
  const FXEffectInfo* FindEffect(const char* /*name*/) const { return nullptr; }
  // The list of that exact name, or null (also for a null name).
  FXInfoList* FindList(const char* name) {
    if (!name) return nullptr;
    auto found = m_lists.find(name);
    return found != m_lists.end() ? found->second.get() : nullptr;
  }
  // The list of that name, made empty when there is none.
  FXInfoList* AddList(const char* name) {
    std::unique_ptr<FXInfoList>& list = m_lists[name ? name : ""];
    if (!list) list = std::make_unique<FXInfoList>(name ? name : "");
    return list.get();
  }
  // Frees and empties every table.
  void Clear() {
    m_lists.clear();
    m_definitions.clear();
    m_loaded = 0;
  }

 private:
  std::map<std::string, std::unique_ptr<FXInfoList>> m_lists;
  std::map<std::string, FXDefinition> m_definitions;
  int m_loaded = 0;
};

// The one database while the global engine objects live; null otherwise.
inline FXInfo* g_fxinfo = nullptr;
