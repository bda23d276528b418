/*
 * Keeps a process-wide table of live objects by masked class id and uses it to load new parameters
 * into every object of a class. Entries are plain pointers: EnterRegistry adds one, and the
 * destructor removes it.
 */
#include "objects/oeobject.h"

#include <map>
#include <vector>

namespace {

// Class id (15 bits) to the live objects of the class.
std::multimap<uint32_t, OEObject*>& LiveObjects() {
  static std::multimap<uint32_t, OEObject*> objects;
  return objects;
}

}  // namespace

OEObject::~OEObject() {
  if (!m_registered) return;
  auto [first, last] = LiveObjects().equal_range(m_registryKey);
  // Many objects can share one key, so the entry is found by its pointer; erasing by key would
  // drop the whole class.
  for (auto it = first; it != last; ++it) {
    if (it->second == this) {
      LiveObjects().erase(it);
      break;
    }
  }
}

Object* OEObject::Clone() { return new OEObject(*this); }

void OEObject::LoadParameters(const ParameterMap&) {}

void OEObject::EnterRegistry(uint32_t classId) {
  if (m_registered) return;
  m_registryKey = classId & kClassIdBits;
  LiveObjects().emplace(m_registryKey, this);
  m_registered = true;
}

void OEObject::ReloadClass(const ParameterMap& params, uint32_t classId) {
  // Taken first: a reload may make or destroy objects of the class.
  std::vector<OEObject*> objects;
  auto [first, last] = LiveObjects().equal_range(classId & kClassIdBits);
  for (auto it = first; it != last; ++it) objects.push_back(it->second);
  // Every reference is taken before the first reload, so an object let go during a reload stays
  // valid until the last loop.
  for (OEObject* object : objects) object->AddRef();
  for (OEObject* object : objects) object->LoadParameters(params);
  for (OEObject* object : objects) object->Release();
}

size_t OEObject::RegisteredCount(uint32_t classId) { return LiveObjects().count(classId & kClassIdBits); }
