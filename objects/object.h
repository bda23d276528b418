#pragma once
// The world object: the rigid body that every ship, missile, mine, beam,
// fence, zone, station, navigation point, power-up and explosion is. The
// object engine owns the objects of the world and drives them through the
// virtual interface below, whose slot order every object class keeps.
//
// Reference rule: a holder adds 1 to refCount and drops it with Release();
// an object deletes itself when its count falls below 1 while it is not in
// the world (valid 0). A valid object is never deleted by a release: the
// engine first takes it out of the world.
//
// The engine's library links below this folder, so the few operations it
// calls on an object that are not virtual are defined in this header.
#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "objectengine/objectkey.h"
#include "objectengine/octree.h"
#include "objectengine/oe.h"

class EncodeBuffer;
struct OBBModel;

// The kinematic state of an object.
struct _object_position {
  Float3 position;
  Float3 velocity;
  Quat orientation;  // x, y, z, w; identity by default
  Float3 angularVelocity;
  int32_t time = 0;  // engine time (ms) at which the state holds

  // Moves the state on by dt seconds at its own velocities: position along
  // the velocity, orientation by the angular velocity as the engine turns.
  void Advance(float dt);
};

// The state with the object's identity; also the record an object class
// spawns an object from.
struct _object : _object_position {
  ObjectKey id = 0;
  int32_t classId = 0;  // the low 15 bits name the class; bit 15 marks a player ship
};

class Object;

// The engine's step in seconds; 0 while there is no engine.
float EngineStepSeconds();
// Mᵀ v: with the rows of M an object's axes, v from that object's frame
// into world directions.
Float3 TransposeTransform(const Matrix3& m, const Float3& v);
// Each component divided by d.
Float3 DividedBy(const Float3& v, float d);

// An attached child; the link holds one reference on the child and one on
// the parent.
struct ChildLink {
  Float3 localOffset;
  Quat localOrientation;
  Object* child = nullptr;
};

class alignas(64) Object : public _object {
 public:
  Object();
  Object& operator=(const Object&) = delete;

  // ---- slots 0 to 13 ----
  virtual ~Object();
  // Takes the whole record (a zero state with identity orientation for
  // null) and makes it the previous state too.
  virtual void SetTrajectory(const _object* record);
  // A new object of the same class made from this one; the caller takes it
  // with no reference counted yet.
  virtual Object* Clone();
  // Adds (size of the base record, name) and returns that size.
  virtual int ReportSize(std::multimap<int, std::string>& sizes, const char* name);
  // The engine calls these once the object is in its tables, and once it
  // has left them.
  virtual void AddedToWorld();
  virtual void RemovedFromWorld();
  // One engine step of a local and of a remote object.
  virtual void Simulate();
  virtual void Predict();
  virtual void WriteState(EncodeBuffer* buffer);
  virtual void ReadState(EncodeBuffer* buffer);
  virtual void OnProximity(Object* other, float distanceSquared);
  virtual void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                           const Float3* point);
  virtual bool AcceptCollision(Object* other);
  // An unknown command answers false and changes nothing.
  virtual bool Do(int command, void* data);

  uint16_t Serial() const { return KeySerial(id); }
  uint16_t Owner() const { return KeyOwner(id); }
  int32_t IsValid() const { return valid; }

  void AddRef() { ++refCount; }
  void Release();

  // Enters the object into the engine; networked is kept as the object's
  // flag (its state goes to the server).
  void AddToWorld(bool isNetworked);
  bool RemoveFromWorld();

  // Rows: the object's right, up and forward axes in world space.
  const Matrix3& GetRotationMatrix();
  const Matrix3& GetWorldInverseInertia();
  // velocity − angularVelocity × (point − (position + centreOfMass)).
  Float3 GetPointVelocity(const Float3& point) const;

  // Attaches child at offset and orientation relative to this object and
  // places it in world space. A child already in this object's line (its
  // parent, grandparent or further, itself, or one of this object's own
  // ancestors) is refused with a warning.
  void AddChild(Object* child, const Float3& childOffset, const Quat& childOrientation);
  void RemoveChild(Object* child);

  // Sets the mass (below the class's base mass: twice the base mass) and
  // the inertia from the collision model's mass data, identity without.
  void SetMass(float newMass);
  // The motion step over dt seconds: a NaN in position, velocity or spin
  // restores the previous state; a child follows its parent's pose.
  void Integrate(float dt);

  // Whether the engine may step this object on a physics worker, beside
  // others: its class declared that objects of exactly its type keep the
  // base Simulate and Predict, which read and write the object alone, and
  // it is no child (a child's step reads its parent).
  bool StepsAlone() const;

  // The key of the parent this object waits for (both halves non-zero).
  bool HasParentKey() const { return parentSerial != 0 && parentOwner != 0; }
  ObjectKey ParentKey() const { return MakeObjectKey(parentOwner, parentSerial); }

  int32_t refCount = 0;
  int32_t valid = 0;  // 1 while in the world
  uint8_t networked = 0;
  uint8_t inertiaValid = 0;
  uint8_t rotationValid = 1;
  uint8_t proximity = 0;
  uint8_t inOctree = 1;
  uint8_t dynamic = 1;
  uint8_t speedLimited = 0;
  uint8_t previousValid = 0;
  // What the collision pass reads of both objects of every candidate pair
  // (its filter, the bounding test, the narrow phase's pose) lies here,
  // beside the place, the motion, the flags and the first fields of the
  // octree entry, so that a pair costs few cache lines per object. The
  // parent shares a line with the entry's first fields: an octree insert
  // reads just those of every object it pairs with.
  int32_t category = 0;
  float radius = 0;
  float radiusSquared = 0;
  int32_t shapeKind = 0;  // 0 none, 1 model, 2 swept line, 3 model tested as a sphere
  OBBModel* model = nullptr;  // shared through the model cache, not owned
  Float3 scale{1, 1, 1};
  Matrix3 rotation = Matrix3::Identity();
  Object* parent = nullptr;
  OctreeEntry octreeNode;  // points back to this object
  Matrix3 worldInverseInertia;  // cache, row-major
  Float3 force;
  Float3 torque;
  float maxSpeed = 0;
  float maxSpeedSquared = 0;
  Float3 acceleration;
  Float3 angularAcceleration;
  Float3 previousPosition;
  Quat previousOrientation;
  Float3 previousVelocity;
  Float3 previousAngularVelocity;
  int32_t genericType = 0;  // 0 Generic, 1 Ship, 2 Weapon, 3 Fixed
  Float3 modelScale{1, 1, 1};
  float baseMass = 0;
  float mass = 1;
  float inverseMass = 1;
  Float3 centreOfMass;  // in the object's frame
  Matrix3 localInverseInertia = Matrix3::Identity();
  // Attached children by serial, then owner.
  std::map<uint32_t, ChildLink> m_children;
  Float3 localOffset;
  Quat localOrientation;
  // The parent this object waits for before it may enter the world.
  uint16_t parentSerial = 0;
  uint16_t parentOwner = 0;
  // Set by the engine while it steps the object on another thread: the move
  // in the octree is then only noted (pending), and the engine makes it on
  // its own thread, in step order.
  uint8_t octreeMoveHeld = 0;
  uint8_t octreeMovePending = 0;

 protected:
  // For a class whose objects keep the base Simulate and Predict: called
  // by its constructors with typeid of the class itself, so that a subclass
  // that steps otherwise does not inherit it.
  void SetStepsAlone(const std::type_info& type) { m_stepsAloneType = &type; }
  // The copy a clone starts from: the class-wide settings of the prototype,
  // the state of a new object, no parent, no children, no collision shape.
  Object(const Object& prototype);
  void UpdateWorldInverseInertia();

 private:
  const std::type_info* m_stepsAloneType = nullptr;
};

// ---- operations the engine calls ----

inline void Object::Release() {
  if (--refCount < 1 && !valid) delete this;
}

inline void Object::AddToWorld(bool isNetworked) {
  networked = isNetworked ? 1 : 0;
  GK_ASSERT(!valid);
  if (GK_ASSERT(g_object_engine)) g_object_engine->AddObject(this, isNetworked);
}

inline bool Object::StepsAlone() const {
  return m_stepsAloneType && !parent && *m_stepsAloneType == typeid(*this);
}

inline const Matrix3& Object::GetRotationMatrix() {
  if (!rotationValid) {
    QuatToMatrix3(rotation, orientation);
    rotationValid = 1;
  }
  return rotation;
}

inline const Matrix3& Object::GetWorldInverseInertia() {
  if (!inertiaValid) UpdateWorldInverseInertia();
  return worldInverseInertia;
}

// Rᵀ I⁻¹ R, with the rows of R the object's axes.
inline void Object::UpdateWorldInverseInertia() {
  const Matrix3 r = GetRotationMatrix();
  Matrix3 rt;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rt.m[i][j] = r.m[j][i];
  }
  Matrix3 scaled;
  localInverseInertia.Multiply(scaled, r);
  rt.Multiply(worldInverseInertia, scaled);
  inertiaValid = 1;
}

inline void Object::AddChild(Object* child, const Float3& childOffset, const Quat& childOrientation) {
  if (!child) return;
  bool related = child == this;
  for (Object* up = child->parent; up && !related; up = up->parent) related = up == this;
  for (Object* up = parent; up && !related; up = up->parent) related = up == child;
  if (related) {
    // A ship's state names its carrier: a server may send such a cycle in
    // every message, so the line is held as the engine's other lines are.
    static constexpr const char* kRelated = "Warning! object(%d:%d) already child of (%d:%d).\n";
    if (g_log_verbosity >= 1)
      LogPrintfHeld(HeldObjectLines(), g_game_log, kRelated, kRelated, child->Owner(), child->Serial(), Owner(), Serial());
    return;
  }
  // The arguments may be the child's own fields, which change below.
  const Float3 at = childOffset;
  const Quat turn = childOrientation;
  child->AddRef();
  AddRef();
  ChildLink& link = m_children[KeyOrder(child->id)];
  if (Object* replaced = link.child) {
    // Another object of the same key was linked here: it gives up its place.
    if (replaced->parent == this) replaced->parent = nullptr;
    replaced->Release();
    Release();
  }
  link = {at, turn, child};
  child->parent = this;
  child->localOffset = at;
  child->localOrientation = turn;

  const Matrix3& m = GetRotationMatrix();
  const Float3 v{scale.x * at.x, scale.y * at.y, scale.z * at.z};
  // Mᵀ v: the rows of M are this object's axes.
  child->position = position + Float3{m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
                                      m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
                                      m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
  Quat placed = turn;
  placed.Multiply(orientation);
  child->orientation = placed;
  child->rotationValid = 0;
  child->inertiaValid = 0;
}
