#pragma once
// Stand-in for the add-on definitions as the global engine objects make and
// free them: the map of definitions stays empty and the "addon" loader
// defines nothing. The ship equipment work replaces this header.
#include <map>
#include <string>

#include "gk/standins.h"
#include "objectengine/parametertableloader.h"

struct AddOnDef;

using AddOnDefMap = std::map<std::string, AddOnDef*>;

// The add-on definitions while the global engine objects live; null
// otherwise.
inline AddOnDefMap* g_addon_defs = nullptr;

class AddOnManager {
 public:
  // Frees every add-on definition and its prototype.
  static void Clear() { NoteStandInCall("AddOnManager::Clear"); }
};

// The "addon" definition loader over a map of definitions.
class AddOnDefLoader : public ParameterTableLoader {
 public:
  explicit AddOnDefLoader(AddOnDefMap* defs) : m_defs(defs) {}
  void Clear() override {}
  const char* GetKind() override { return "addon"; }
  uint16_t Define(const DefDescription&, ParameterMap&) override { return 0; }

 private:
  AddOnDefMap* m_defs;
};
