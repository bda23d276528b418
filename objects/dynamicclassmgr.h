#pragma once
// The registry of object class families: it turns the family name of a
// class definition ("StdShipClass" and the others) into a new, empty
// definition of that family, with the generic type the definition names.
// One registry exists for the whole run, made from the creator table below;
// the session gives it to the object manager.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "objectengine/objectdef.h"

// Makes a new factory of one family.
using ClassCreator = ObjectDef* (*)();

struct ClassCreatorRow {
  const char* name;
  ClassCreator create;
};

// The sixteen families, in the order the registry enters them.
std::span<const ClassCreatorRow> ClassCreatorTable();

// Generic class types.
enum GenericType : int32_t {
  kGenericType = 0,
  kShipType = 1,
  kWeaponType = 2,
  kFixedType = 3,
};

class DynamicClassMGR : public ObjectClassDefs {
 public:
  // The registry of the creator table.
  DynamicClassMGR();
  // Enters the rows in order; a name entered already is reported on
  // standard error and its row skipped.
  explicit DynamicClassMGR(std::span<const ClassCreatorRow> rows);

  // A new definition of the family, or null (logged) for an unknown family.
  // An unknown generic type name is logged and taken as "Generic".
  ObjectDef* CreateClass(const char* className, const char* genericTypeName) override;

  size_t Count() const { return m_creators.size(); }

 private:
  // Ordered byte by byte.
  std::map<std::string, ClassCreator> m_creators;
};

// The run's registry, made on first use.
DynamicClassMGR& TheDynamicClassMGR();
