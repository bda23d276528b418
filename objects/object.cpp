/*
 * Carries an object through its life in the world: entry, the motion step, its attached children
 * and removal. Simulate turns the gathered force and torque into accelerations and clears them,
 * then Integrate moves the object; Predict runs Integrate alone. The rotation and world inertia
 * matrices are caches, so code that sets the orientation must clear rotationValid and
 * inertiaValid. Parent and child hold references on each other, and the order in which these are
 * dropped decides when either may be deleted.
 */
#include "objects/object.h"

#include <cmath>
#include <utility>

#include "objectengine/obbmodel.h"

namespace {
bool IsZero(const Float3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
bool IsFinite(const Float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

Float3 DividedBy(const Float3& v, float d) { return {v.x / d, v.y / d, v.z / d}; }

float EngineStepSeconds() { return g_object_engine ? g_object_engine->m_StepSeconds : 0.0f; }

Float3 TransposeTransform(const Matrix3& m, const Float3& v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

Object::Object() { octreeNode.object = this; }

// The identity and motion start from an empty record, so a clone does not share its prototype's
// key. Fields not named here, such as refCount, valid and the shape, keep their defaults from the
// class.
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
  m_stepsAloneType = prototype.m_stepsAloneType;
}

Object::~Object() {
  GK_ASSERT(!valid);
  GK_ASSERT(m_children.empty());
  // Links left by a broken invariant still give their children back.
  for (auto& [order, link] : m_children) {
    if (link.child->parent == this) link.child->parent = nullptr;
    // The link's other reference, on this object, needs no release: the object is already being
    // destroyed.
    link.child->Release();
  }
}

void Object::SetTrajectory(const _object* record) {
  if (record) {
    // Assigns the record part alone, so the reference count, the parent and the world flags stay
    // as they are.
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
  const float step = EngineStepSeconds();
  // Places the previous pose one step back along the motion: at velocity 10 and a step of 0.05 s
  // it lies 0.5 behind.
  previousPosition = position - velocity * step;
  previousOrientation = orientation;
  previousOrientation.IntegrateAngularVelocity(angularVelocity * -step);
  previousVelocity = velocity;
  previousAngularVelocity = angularVelocity;
  // Forces gathered before the entry do not act on the first step.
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
  // Release deletes an object only while valid is 0, so from here on the reference taken above is
  // what keeps this object alive.
  valid = 0;
  if (inOctree && g_object_engine) g_object_engine->m_Octree.Remove(&octreeNode);
  if (parent) parent->RemoveChild(this);
  // A child's own removal may change this map; work on what was attached.
  std::map<uint32_t, ChildLink> children = std::exchange(m_children, {});
  for (auto& [order, link] : children) {
    Object* child = link.child;
    // Cleared before the child is removed: its own RemovedFromWorld would otherwise call
    // RemoveChild here and find the map already empty.
    if (child->parent == this) child->parent = nullptr;
    if (child->valid && g_object_engine) g_object_engine->RemoveObject(child->id, true);
    child->Release();
    // Gives back the second reference of the link, the one on this object.
    Release();
  }
  // May delete the object, so nothing may touch it after this line.
  Release();
}

void Object::Simulate() {
  // An object of mass 0 ignores forces but still moves at the velocity it has.
  const bool moved = mass != 0 && dynamic;
  acceleration = moved ? force * inverseMass : Float3{};
  force = Float3{};
  const bool twisted = torque.x != 0 || torque.y != 0 || torque.z != 0;
  // The inertia is asked for only when there is a torque, which saves rebuilding the cache for
  // objects that merely turn.
  angularAcceleration = moved && twisted ? GetWorldInverseInertia().Transform(torque) : Float3{};
  torque = Float3{};
  Integrate(EngineStepSeconds());
}

// Uses the accelerations as they stand and leaves the gathered force and torque alone.
void Object::Predict() { Integrate(EngineStepSeconds()); }

void Object::Integrate(float dt) {
  if (!IsFinite(position) || !IsFinite(velocity) || !IsFinite(angularVelocity)) {
    // An infinity is repaired as a NaN is: stepped on, it would leave the
    // object at infinity for good. The orientation is left as it is: only
    // the three vectors go back.
    position = previousPosition;
    velocity = previousVelocity;
    angularVelocity = previousAngularVelocity;
    // Returns before the previous state is overwritten, so the bad values are not recorded as
    // something to go back to.
    return;
  }
  previousPosition = position;
  previousOrientation = orientation;
  previousVelocity = velocity;
  previousAngularVelocity = angularVelocity;
  previousValid = 1;

  const bool still = IsZero(velocity);
  const bool unturned = IsZero(angularVelocity);
  const bool unpushed = IsZero(acceleration);

  // A child's place comes from its parent's current pose and scale, not from its own velocity: at
  // a parent scale of 2, an offset of 1 lies 2 away.
  if (parent) {
    Matrix3 m;
    QuatToMatrix3(m, parent->orientation);
    const Float3& s = parent->scale;
    position =
        parent->position + TransposeTransform(m, {s.x * localOffset.x, s.y * localOffset.y, s.z * localOffset.z});
    // A child that is not dynamic turns by its own spin relative to the parent; a dynamic one
    // keeps the orientation it was attached with.
    if (!dynamic) localOrientation.IntegrateAngularVelocity(angularVelocity * dt);
    Quat turned = localOrientation;
    // The same order as in AddChild, the local turn first and then the parent's; swapped, the
    // child would jump on its first step.
    turned.Multiply(parent->orientation);
    orientation = turned;
    // A zero step leaves the velocity as it was rather than dividing by 0.
    if (dt != 0) velocity = DividedBy(position - previousPosition, dt);
    rotationValid = 0;
    inertiaValid = 0;
  } else {
    // The move uses the velocity from before this step's acceleration: at velocity 10,
    // acceleration 2 and dt 0.5 the object moves 5, and its velocity then becomes 11.
    if (!still) position = position + velocity * dt;
    if (!unturned) {
      orientation.IntegrateAngularVelocity(angularVelocity * dt);
      rotationValid = 0;
      inertiaValid = 0;
    }
  }

  if (!unpushed) velocity = velocity + acceleration * dt;
  const float speedSquared = LengthSquared(velocity);
  // Scales the whole vector, so the direction is kept: (6, 8, 0) at a maximum of 5 becomes (3, 4,
  // 0). maxSpeedSquared must match maxSpeed, as the test uses one and the scaling the other.
  if (speedLimited && speedSquared > maxSpeedSquared) velocity = velocity * (maxSpeed / std::sqrt(speedSquared));

  angularVelocity = angularVelocity + angularAcceleration * dt;
  // A spin shorter than 1e-6 is set to 0, so that later steps skip the turn and keep the cached
  // matrices.
  if (LengthSquared(angularVelocity) < 1e-12f) angularVelocity = Float3{};

  // Only an object the engine placed in its octree is moved there.
  if (!still && valid && inOctree && g_object_engine) {
    // While the engine holds the move, the octree must not be touched from this thread; the move
    // is noted for later.
    if (octreeMoveHeld) {
      octreeMovePending = 1;
    } else {
      g_object_engine->m_Octree.UpdateObject(&octreeNode);
    }
  }
}

void Object::SetMass(float newMass) {
  // With a base mass of 100, a mass of 50 becomes 200, while 100 itself is kept.
  if (newMass < baseMass) newMass = 2.0f * baseMass;
  mass = newMass;
  inverseMass = newMass != 0 ? 1.0f / newMass : 0.0f;

  Matrix3 inertia = Matrix3::Identity();
  // Mass data with a reference value that is not positive (0 included)
  // would divide by it: such a model counts as one without mass data.
  if ((shapeKind == 1 || shapeKind == 2) && model && model->volume > 0) {
    const Float3& c = model->centre;
    const Float3& sq = model->moments;
    const Float3& p = model->products;
    centreOfMass = c;
    const float m = newMass;
    // Scales the model's volume moments to this mass, and the m * c terms below shift them to the
    // centre of mass. With m 2, volume 8, sq.y and sq.z 32 and c (0, 1, 0), i[0][0] is 0.25 * 64 -
    // 2 * 1 = 14.
    const float k = m / model->volume;
    auto& i = inertia.m;
    i[0][0] = k * (sq.y + sq.z) - m * (c.y * c.y + c.z * c.z);
    i[1][1] = k * (sq.z + sq.x) - m * (c.x * c.x + c.z * c.z);
    i[2][2] = k * (sq.x + sq.y) - m * (c.x * c.x + c.y * c.y);
    // The products are paired as x with xy, y with yz and z with zx; the matrix is kept symmetric.
    i[0][1] = i[1][0] = -k * p.x + m * c.x * c.y;
    i[1][2] = i[2][1] = -k * p.y + m * c.y * c.z;
    i[0][2] = i[2][0] = -k * p.z + m * c.z * c.x;
  }
  if (newMass != 0) {
    inertia.Invert();
    localInverseInertia = inertia;
  } else {
    localInverseInertia = Matrix3{};
  }
  rotationValid = 0;
  // The world matrix was built from the old local one and has to be made anew.
  inertiaValid = 0;
}

// Works on the bare record: time and an object's cached matrices are left as they were.
void _object_position::Advance(float dt) {
  position = position + velocity * dt;
  orientation.IntegrateAngularVelocity(angularVelocity * dt);
}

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
  // The key alone is not enough, since another object of the same key may hold the place; the
  // pointer decides.
  if (link == m_children.end() || link->second.child != child) {
    static constexpr const char* kNotChild = "Warning! object(%d:%d) not child of (%d:%d).\n";
    if (g_log_verbosity >= 1)
      LogPrintfHeld(HeldObjectLines(), g_game_log, kNotChild, kNotChild, child->Owner(), child->Serial(), Owner(),
                    Serial());
    return;
  }
  m_children.erase(link);
  // Cleared before the release, which may delete the child.
  child->parent = nullptr;
  child->Release();
  // Comes last because it may delete this object.
  Release();
}
