#include "objects/object.h"

#include <utility>

Object::Object() { octreeNode.object = this; }

Object::Object(const Object& prototype) : _object() {
  octreeNode.object = this;
  classId = prototype.classId;
  scale = prototype.scale;
  category = prototype.category;
  genericType = prototype.genericType;
  networked = prototype.networked;
  proximity = prototype.proximity;
  inOctree = prototype.inOctree;
  dynamic = prototype.dynamic;
  speedLimited = prototype.speedLimited;
  maxSpeed = prototype.maxSpeed;
  maxSpeedSquared = prototype.maxSpeedSquared;
  baseMass = prototype.baseMass;
  mass = prototype.mass;
  inverseMass = prototype.inverseMass;
}

Object::~Object() {
  GK_ASSERT(!valid);
  GK_ASSERT(m_children.empty());
  // Links left by a broken invariant still give their children back.
  for (auto& [order, link] : m_children) {
    if (link.child->parent == this) link.child->parent = nullptr;
    link.child->Release();
  }
}

void Object::SetTrajectory(const _object* record) {
  if (record) {
    static_cast<_object&>(*this) = *record;
  } else {
    static_cast<_object&>(*this) = _object();
  }
  previousPosition = position;
  previousOrientation = orientation;
  previousVelocity = velocity;
  previousAngularVelocity = angularVelocity;
  previousValid = 0;
  rotationValid = 0;
  inertiaValid = 0;
}

Object* Object::Clone() { return new Object(*this); }

int Object::ReportSize(std::multimap<int, std::string>& sizes, const char* name) {
  constexpr int kSize = static_cast<int>(sizeof(Object));
  sizes.emplace(kSize, name ? name : "");
  return kSize;
}

void Object::AddedToWorld() {
  const float step = g_object_engine ? g_object_engine->m_StepSeconds : 0.0f;
  previousPosition = position - velocity * step;
  previousOrientation = orientation;
  previousOrientation.IntegrateAngularVelocity(angularVelocity * -step);
  previousVelocity = velocity;
  previousAngularVelocity = angularVelocity;
  force = Float3{};
  torque = Float3{};
  GK_ASSERT(!valid);
  valid = 1;
  if (inOctree && g_object_engine) g_object_engine->m_Octree.Insert(&octreeNode);
}

void Object::RemovedFromWorld() {
  // Held until the end: dropping the links below may take the last
  // reference other holders left.
  AddRef();
  GK_ASSERT(valid);
  valid = 0;
  if (inOctree && g_object_engine) g_object_engine->m_Octree.Remove(&octreeNode);
  if (parent) parent->RemoveChild(this);
  // A child's own removal may change this map; work on what was attached.
  std::map<uint32_t, ChildLink> children = std::exchange(m_children, {});
  for (auto& [order, link] : children) {
    Object* child = link.child;
    if (child->parent == this) child->parent = nullptr;
    if (child->valid && g_object_engine) g_object_engine->RemoveObject(child->id, true);
    child->Release();
    Release();
  }
  Release();
}

// The motion step belongs to the rigid-body integration; until it is built
// an object keeps its state between steps.
void Object::Simulate() {}
void Object::Predict() {}

void Object::WriteState(EncodeBuffer*) {}
void Object::ReadState(EncodeBuffer*) {}
void Object::OnProximity(Object*, float) {}
void Object::OnCollision(Object*, const Float3*, const Float3*, const Float3*, const Float3*) {}
bool Object::AcceptCollision(Object*) { return true; }
bool Object::Do(int, void*) { return false; }

bool Object::RemoveFromWorld() {
  GK_ASSERT(valid);
  return g_object_engine && g_object_engine->RemoveObject(id, true);
}

Float3 Object::GetPointVelocity(const Float3& point) const {
  return velocity - Cross(angularVelocity, point - (position + centreOfMass));
}

void Object::RemoveChild(Object* child) {
  if (!child) return;
  auto link = m_children.find(KeyOrder(child->id));
  if (link == m_children.end() || link->second.child != child) {
    LogPrintfLevel(g_game_log, 1, "Warning! object(%d:%d) not child of (%d:%d).\n", child->Owner(), child->Serial(),
                   Owner(), Serial());
    return;
  }
  m_children.erase(link);
  child->parent = nullptr;
  child->Release();
  Release();
}
