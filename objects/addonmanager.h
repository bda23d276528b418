#pragma once
// The add-on definitions of the run, by name (byte-wise order, exact and
// case-sensitive). The scripts define them from parameter tables through
// the "addon" loader; each definition builds one prototype of its type on
// first use, and new add-ons are clones of it. A redefinition takes the new
// parameters into every live add-on of the definition at once, but keeps
// the type the definition was first made with.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "objectengine/parametertableloader.h"
#include "objects/addon.h"
#include "objects/parametermap.h"

class AddOnDef {
 public:
  AddOnDef(const char* name, int32_t type);
  // Releases the prototype.
  ~AddOnDef();
  AddOnDef(const AddOnDef&) = delete;
  AddOnDef& operator=(const AddOnDef&) = delete;

  // Constructs the type's class from the name and the parameters; a type
  // whose class is not part of the program builds nothing.
  void BuildPrototype();

  ParameterMap params;
  AddOn* prototype = nullptr;  // one reference
  int32_t type;
  AddOnDefIdentity identity;  // the name and the registry key
};

class AddOnDefLoader;

class AddOnManager {
 public:
  // Registers the manager's "addon" loader.
  AddOnManager();
  ~AddOnManager();
  AddOnManager(const AddOnManager&) = delete;
  AddOnManager& operator=(const AddOnManager&) = delete;

  // A new name needs a "Type" of 0 to 7 (else 0, nothing kept); a known
  // name takes the new parameters and reloads its live add-ons. The
  // definition takes the table's entries, leaving it empty. 1 on success.
  int AddDef(const char* name, ParameterMap& params);
  // The definition's value text of the key; null for an unknown name or key.
  const char* GetParameter(const char* name, const char* key) const;
  // The prototype, built on first use; null for an unknown name or a type
  // that builds nothing. The manager keeps the reference.
  AddOn* GetPrototype(const char* name);
  // A clone of the prototype holding one reference for the caller, or null.
  AddOn* CreateAddOn(const char* name);
  // Builds every missing prototype, in name order.
  void InstantiateAll();
  // Forgets every definition; add-ons made from them stay alive, detached.
  void Clear();

  size_t Count() const { return m_defs.size(); }
  const AddOnDef* FindDef(const char* name) const;

 private:
  friend class AddOnDefLoader;
  AddOnDef* Find(const char* name) const;

  std::map<std::string, std::unique_ptr<AddOnDef>> m_defs;
  AddOnDefLoader* m_loader = nullptr;
};

// The "addon" loader. It stays on the loader list after its manager is gone
// and then defines nothing.
class AddOnDefLoader : public ParameterTableLoader {
 public:
  explicit AddOnDefLoader(AddOnManager* manager) : m_manager(manager) {}
  ~AddOnDefLoader() override;
  void Clear() override;
  const char* GetKind() override { return "addon"; }
  // AddDef with the definition's name; its result.
  uint16_t Define(const DefDescription& description, ParameterMap& parameters) override;

 private:
  friend class AddOnManager;
  AddOnManager* m_manager;
};

// The run's manager while it exists; null otherwise.
extern AddOnManager* g_addon_manager;
