/*
 * Keeps the effects entries in four maps keyed by name and fills them from two sides: definition
 * files, which LoadFile opens and Parse hands to an FXInfoReader, and script calls, which reach
 * AddScriptEntry one value at a time. Both sides end in the Register functions, where Put moves a
 * replaced entry to a side vector instead of freeing it. A parse error empties the maps and
 * latches m_parseError, which LoadFile checks before it opens anything.
 */
#include "gk/fx/fxinfo.h"

#include <string>
#include <utility>

#include "gk/fx/fxinforeader.h"
#include "gk/fx/fxshared.h"
#include "gk/gamelog.h"
#include "gk/scene/wordreader.h"
#include "gk/vfs.h"

namespace {

constexpr const char* kDefaultFile = "dat/effects.dat";
constexpr uint32_t kMessageParseError = 76;
constexpr uint32_t kMessageOpenError = 80;

bool IsEffectKind(const char* kind) {
  const std::string k = kind;
  return k == "Explosion" || k == "Exhaust" || k == "Effect";
}

bool IsListKind(const char* kind) {
  const std::string k = kind;
  return k == "InfoList" || k == "ObjectList" || k == "TextureList";
}

// Puts the entry under its name; the one it replaces is kept aside.
template <class Entry>
Entry* Put(std::map<std::string, std::unique_ptr<Entry>>& table, std::vector<std::unique_ptr<Entry>>& replaced,
           const std::string& name, std::unique_ptr<Entry> entry) {
  // Indexing creates an empty slot for a new name, so only a slot that already held an entry goes
  // to the replaced vector.
  std::unique_ptr<Entry>& slot = table[name];
  if (slot) replaced.push_back(std::move(slot));
  slot = std::move(entry);
  return slot.get();
}

}  // namespace

FXInfo::~FXInfo() { Clear(); }

int FXInfo::LoadFile(const char* name) {
  if (m_parseError) return 0;
  const char* path = name ? name : kDefaultFile;
  VfsFile* file = VfsOpen(path, "rb", nullptr);
  if (!file) {
    LogMessage(g_game_log, kMessageOpenError, path);
    return 0;
  }
  const int parsed = Parse(file);
  VfsClose(file);
  // Only this path sets the flag: a direct Parse call fills the database without marking it
  // loaded. A file that cannot be opened leaves the flag of an earlier load as it was.
  if (parsed) m_loaded = 1;
  return parsed;
}

int FXInfo::Parse(VfsFile* file) {
  if (!file) return 0;
  FXInfoReader reader(file, *this);
  if (reader.Run()) return 1;
  LogMessage(g_game_log, kMessageParseError);
  // The context quotes text from the file, so it is passed as an argument; a percent sign in it
  // must not act as a format.
  LogPrintf(g_game_log, "%s", reader.Context().c_str());
  // Half a file is worse than none: everything goes, and nothing more is
  // read in this run.
  m_parseError = true;
  Clear();
  return 0;
}

// Leaves m_parseError set, so emptying the database does not make LoadFile read again. Pointers to
// live and replaced entries alike dangle afterwards.
void FXInfo::Clear() {
  m_lists.clear();
  m_effects.clear();
  m_definitions.clear();
  m_backgrounds.clear();
  m_oldLists.clear();
  m_oldEffects.clear();
  m_oldDefinitions.clear();
  m_oldBackgrounds.clear();
  m_loaded = 0;
}

FXInfoList* FXInfo::FindList(const char* name) const { return FindEntry(m_lists, name); }
FXEffectInfo* FXInfo::FindEffect(const char* name) const { return FindEntry(m_effects, name); }
FXDefinition* FXInfo::FindDefinition(const char* name) const { return FindEntry(m_definitions, name); }
const FXBackgroundInfo* FXInfo::FindBackground(const char* name) const { return FindEntry(m_backgrounds, name); }

FXInfoList* FXInfo::RegisterList(std::unique_ptr<FXInfoList> list) {
  // The name is copied first because the order of evaluating arguments is not fixed: reading it
  // beside std::move(list) could go through an emptied pointer.
  const std::string name = list->Name();
  return Put(m_lists, m_oldLists, name, std::move(list));
}

FXEffectInfo* FXInfo::RegisterEffect(std::unique_ptr<FXEffectInfo> effect) {
  const std::string name = effect->Name();
  return Put(m_effects, m_oldEffects, name, std::move(effect));
}

FXDefinition* FXInfo::RegisterDefinition(std::unique_ptr<FXDefinition> definition) {
  if (!definition->Name()) return nullptr;  // nothing is registered without a name
  const std::string name = definition->Name();
  return Put(m_definitions, m_oldDefinitions, name, std::move(definition));
}

FXBackgroundInfo* FXInfo::RegisterBackground(std::unique_ptr<FXBackgroundInfo> background) {
  const std::string name = background->m_name;
  return Put(m_backgrounds, m_oldBackgrounds, name, std::move(background));
}

FXInfoList* FXInfo::AddList(const char* name) {
  if (FXInfoList* list = FindList(name)) return list;
  return RegisterList(std::make_unique<FXInfoList>(name ? name : ""));
}

// Calls carry no handle, so each finds its target by name, and what already exists decides the
// step. For an effect, the creating call adds no definition; a following call with a value finds
// no last definition, appends one and sets the key there; a call without a value starts the next
// one.
void FXInfo::AddScriptEntry(const char* kind, const char* name, const char* key, const char* value) {
  if (!kind || !name) {
    LogPrintfLevel(g_game_log, 1, "AddFXEffect: an entry needs a kind and a name\n");
    return;
  }
  if (IsEffectKind(kind)) {
    FXEffectInfo* effect = FindEffect(name);
    if (!effect) {
      RegisterEffect(std::make_unique<FXEffectInfo>(name));
      return;
    }
    // Effects made by scripts are settings definitions.
    if (!value) {
      effect->Append(std::make_unique<FXDefinition>(kFXMat, nullptr));
      return;
    }
    FXDefinition* last = effect->Last();
    if (!last) last = effect->Append(std::make_unique<FXDefinition>(kFXMat, nullptr));
    last->SetParameter(key, value);
    return;
  }
  if (IsListKind(kind)) {
    FXInfoList* list = FindList(name);
    if (!list) {
      RegisterList(std::make_unique<FXInfoList>(name));
      return;
    }
    if (!value) return;  // the first call of every AddFXEffect: no row to add
    std::vector<std::string> words;
    char word[FXInfoReader::kMaxWord + 1];
    for (const char* p = GetWord(value, word, sizeof word); word[0]; p = GetWord(p, word, sizeof word))
      words.emplace_back(word);
    list->AppendRow(std::move(words));
    return;
  }
  // The name alone decides: kind is not compared with the type of the definition found.
  if (FXDefinition* existing = FindDefinition(name)) {
    existing->SetParameter(key, value);
    return;
  }
  const int32_t type = FXTypeFromName(kind);
  if (type == kFXTypeUnknown) {
    LogPrintfLevel(g_game_log, 1, "AddFXEffect: unknown type '%s' for '%s'\n", LogName(kind).c_str(),
                   LogName(name).c_str());
    return;
  }
  auto definition = std::make_unique<FXDefinition>(type, name);
  // For a new definition the key names the parent, and value is not used. Returning early drops
  // the unregistered definition, so a missing parent leaves the database unchanged.
  if (key) {
    const FXDefinition* parent = FindDefinition(key);
    if (!parent) {
      LogPrintfLevel(g_game_log, 1, "AddFXEffect: no definition '%s' for '%s' to copy\n", LogName(key).c_str(),
                     LogName(name).c_str());
      return;
    }
    for (const auto& [k, v] : parent->Parameters()) definition->SetParameter(k.c_str(), v.c_str());
  }
  RegisterDefinition(std::move(definition));
}
