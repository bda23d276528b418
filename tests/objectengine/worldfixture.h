#pragma once
// Fixtures of the collision pass tests: an object that notes its callbacks,
// box and sphere shapes, and a world of objects in the session's engine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/objectengine/obbfixture.h"
#include "tests/objectengine/oefixture.h"

namespace worldtest {

// The callbacks the objects received, in order: "<event> <owner>:<serial>
// <other owner>:<other serial>".
struct CallbackJournal {
  std::vector<std::string> lines;
  std::vector<std::string> Of(const std::string& event) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.rfind(event + " ", 0) == 0) out.push_back(line.substr(event.size() + 1));
    }
    return out;
  }
};

inline std::string Name(const Object* o) { return std::to_string(o->Owner()) + ":" + std::to_string(o->Serial()); }

class WorldObject : public Object {
 public:
  WorldObject(CallbackJournal* journal, uint16_t owner, uint16_t serial, int32_t collisionCategory)
      : m_journal(journal) {
    id = MakeObjectKey(owner, serial);
    category = collisionCategory;
  }

  void OnProximity(Object* other, float distanceSquared) override {
    Note("near", other);
    lastDistanceSquared = distanceSquared;
    if (onProximity) onProximity(this, other);
  }
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override {
    Note("hit", other);
    ++hits;
    lastImpact = *impact;
    lastSecond = *second;
    lastNormal = *normal;
    lastPoint = *point;
    positionAtHit = position;
    if (onCollision) onCollision(this, other);
  }
  bool AcceptCollision(Object* other) override {
    Note("ask", other);
    return accept;
  }
  Object* Clone() override { return nullptr; }

  bool accept = true;
  int hits = 0;
  float lastDistanceSquared = -1;
  Float3 lastImpact, lastSecond, lastNormal, lastPoint, positionAtHit;
  std::function<void(WorldObject*, Object*)> onCollision;
  std::function<void(WorldObject*, Object*)> onProximity;

 private:
  void Note(const char* event, const Object* other) {
    if (m_journal) m_journal->lines.push_back(std::string(event) + " " + Name(this) + " " + Name(other));
  }
  CallbackJournal* m_journal;
};

// A cube of half edge 1 about the origin, twelve triangles.
inline OBBModel* UnitCube() {
  static obbtest::ModelPtr model = [] {
    std::vector<Float3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    // Each face wound outward.
    std::vector<std::array<uint16_t, 3>> f = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return obbtest::Read(obbtest::SpatialTreeOver(std::move(v), std::move(f)));
  }();
  return model.get();
}

// Shapes: a box of half edge `half` (the unit cube scaled) or a sphere.
inline void MakeBox(Object& o, float half) {
  o.model = UnitCube();
  o.shapeKind = 1;
  o.scale = {half, half, half};
  o.modelScale = o.scale;
  o.radius = UnitCube()->radius * half;
  o.radiusSquared = o.radius * o.radius;
}
inline void MakeSphere(Object& o, float radius) {
  o.shapeKind = 3;
  o.radius = radius;
  o.radiusSquared = radius * radius;
}

// The motion state of an object, compared bit for bit.
struct MotionBits {
  float values[13];
  explicit MotionBits(const Object& o) {
    const float v[13] = {o.position.x,        o.position.y,        o.position.z,       o.velocity.x,    o.velocity.y,
                         o.velocity.z,        o.orientation.x,     o.orientation.y,    o.orientation.z, o.orientation.w,
                         o.angularVelocity.x, o.angularVelocity.y, o.angularVelocity.z};
    std::memcpy(values, v, sizeof(values));
  }
  bool operator==(const MotionBits& other) const { return std::memcmp(values, other.values, sizeof(values)) == 0; }
};

// The session's engine with objects made for the collision pass; the local
// owner is 1.
class WorldTest : public kestest::EngineTest {
 protected:
  WorldTest() { engine.m_LocalOwner = 1; }

  // A new object in the world (not networked); the world holds it.
  WorldObject* Add(uint16_t owner, uint16_t serial, int32_t collisionCategory, const Float3& at,
                   const Float3& velocity = {}) {
    auto* o = new WorldObject(journaling ? &callbacks : nullptr, owner, serial, collisionCategory);
    o->position = at;
    o->velocity = velocity;
    o->localInverseInertia = Matrix3{};
    setUp(*o);
    o->AddToWorld(false);
    return o;
  }
  std::function<void(WorldObject&)> setUp = [](WorldObject&) {};
  CallbackJournal callbacks;
  bool journaling = true;  // the objects made next note their callbacks
};

}  // namespace worldtest
