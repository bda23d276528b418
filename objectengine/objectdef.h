#pragma once
// An object class: its text parameters, the prototype object its factory
// builds from them, and every object of the class cloned from that
// prototype. Each class family derives its own factory from ObjectDef; the
// registry of families (ObjectClassDefs) makes them by name.
#include <cstdint>
#include <string>

#include "objects/parametermap.h"

class Object;
struct _object;

class ObjectDef {
 public:
  ObjectDef() = default;
  ObjectDef(const ObjectDef&) = delete;
  ObjectDef& operator=(const ObjectDef&) = delete;

  // ---- slots ----
  // Builds the prototype from the parameters when there is none (through
  // SetPrototype), else applies the parameters to it again.
  virtual void BuildPrototype() = 0;
  virtual ~ObjectDef();
  // A clone of the prototype with the trajectory applied, holding one
  // reference for the caller and not in the world; null without prototype.
  virtual Object* CreateInstance(const _object* trajectory);
  // A null key does nothing.
  virtual void SetParameter(const char* key, const char* value);
  // The value text, or null.
  virtual const char* GetParameter(const char* key);

  // The prototype, built on first need; a new one takes the class id,
  // collision category and generic type of the definition.
  Object* GetPrototype();
  // Makes object the prototype with one reference held; the old one is released.
  void SetPrototype(Object* object);

  Object* prototype = nullptr;
  ParameterMap params;
  int32_t category = 0;     // set by the factory's constructor
  int32_t genericType = 0;  // 0 Generic, 1 Ship, 2 Weapon, 3 Fixed
  uint32_t classId = 0;     // set on registration
  std::string name;         // set on registration
};

// The registry of class families.
class ObjectClassDefs {
 public:
  virtual ~ObjectClassDefs() = default;
  // A new definition of the named family and generic type, or null when
  // either is unknown.
  virtual ObjectDef* CreateClass(const char* className, const char* genericTypeName) = 0;
};
