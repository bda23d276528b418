#pragma once
// The object classes of the session, by 15-bit class id and by exact name.
// The scripts define them from parameter tables through the "object" loader;
// the registry of class families makes the definitions. One manager exists
// per run, published in g_object_manager by the start-up.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "objectengine/objectdef.h"
#include "objectengine/parametertableloader.h"

class ObjectDefLoader;

constexpr uint32_t kNoClassId = 0xFFFF;

class ObjectManager {
 public:
  // Registers a new "object" loader for this manager.
  ObjectManager();
  virtual ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // Defines the class of that name, or takes the new parameters into the
  // existing one (rebuilding a prototype it had). The parameters' entries
  // move into the definition. kNoClassId when the family or generic type
  // is unknown, and then the parameters are left as they were.
  uint32_t DefineClass(const DefDescription& description, ParameterMap& parameters, uint32_t id);
  // Files the definition (the manager owns it from then on) under name and
  // id; kNoClassId lets the manager choose: the number of classes, or the
  // next free id when that one is taken.
  uint32_t RegisterDef(const char* name, ObjectDef* definition, uint32_t id);
  // Looks up class id & 0x7FFF.
  ObjectDef* FindDef(uint32_t classId) const;
  ObjectDef* FindDefByName(const char* name) const;
  // A new object of the record's class (see ObjectDef::CreateInstance), or
  // null when there is no such class.
  Object* CreateObject(const _object* record);
  // Appends every definition of the generic type, by ascending id.
  void FindByGenericType(int32_t type, std::vector<ObjectDef*>& list) const;
  void BuildAllPrototypes();
  // Deletes every definition by ascending id.
  void ClearDefinitions();

  const std::map<uint32_t, std::unique_ptr<ObjectDef>>& Definitions() const { return m_ById; }

  // The registry of class families; set by the manager's creator.
  ObjectClassDefs* m_ClassDefs = nullptr;

 private:
  friend class ObjectDefLoader;
  std::map<uint32_t, std::unique_ptr<ObjectDef>> m_ById;
  std::map<std::string, ObjectDef*> m_ByName;
  ObjectDefLoader* m_Loader = nullptr;
};

// The "object" loader. It outlives its manager on the loader list and then
// defines nothing.
class ObjectDefLoader : public ParameterTableLoader {
 public:
  explicit ObjectDefLoader(ObjectManager* manager) : m_Manager(manager) {}
  ~ObjectDefLoader() override;
  void Clear() override;
  const char* GetKind() override { return "object"; }
  uint16_t Define(const DefDescription& description, ParameterMap& parameters) override;

 private:
  friend class ObjectManager;
  ObjectManager* m_Manager;
};

// The name of class id & 0x7FFF, or "unknown".
const char* ObjectClassName(uint32_t classId);

// The run's manager while it exists; null otherwise.
extern ObjectManager* g_object_manager;
