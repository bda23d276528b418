/*
 * Builds a class's prototype on first use, holds one reference to it, and clones it for each new
 * instance.
 */
#include "objectengine/objectdef.h"

#include "objects/object.h"

ObjectDef::~ObjectDef() { SetPrototype(nullptr); }

Object* ObjectDef::CreateInstance(const _object* trajectory) {
  Object* proto = GetPrototype();
  if (!proto) return nullptr;
  Object* object = proto->Clone();
  if (!object) return nullptr;
  object->AddRef();
  object->SetTrajectory(trajectory);
  return object;
}

void ObjectDef::SetParameter(const char* key, const char* value) {
  if (key) params.Set(key, value);
}

const char* ObjectDef::GetParameter(const char* key) { return params.GetString(key, nullptr); }

Object* ObjectDef::GetPrototype() {
  if (!prototype) {
    BuildPrototype();
    if (prototype) {
      // Stamped only when the prototype is first built, so later changes to these fields do not
      // reach it.
      prototype->classId = static_cast<int32_t>(classId);
      prototype->category = category;
      prototype->genericType = genericType;
    }
  }
  return prototype;
}

void ObjectDef::SetPrototype(Object* object) {
  if (object == prototype) return;
  // The new object is referenced and stored before the old one's release.
  if (object) object->AddRef();
  Object* old = prototype;
  prototype = object;
  if (old) old->Release();
}
