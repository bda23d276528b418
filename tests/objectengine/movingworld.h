#pragma once
// A world of moving objects for the whole engine step (Interact, then
// Update, then the clock moved on by one step, as the session's step driver
// does): half boxes of this client's ships, half spheres of another owner's
// missiles, spread at a constant density whatever their number and moving at
// up to 15 units a second. Shared by the recorded-run test and the step
// benchmark. A digest of every object's motion after every step, and of the
// collision and proximity callbacks in the order they came, tells two runs
// apart bit for bit.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/objectengine/obbfixture.h"

namespace movingworld {

// FNV-1a over bytes, 64 bits.
struct Digest {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      value ^= p[i];
      value *= 1099511628211ull;
    }
  }
  template <class T>
  void AddValue(const T& v) {
    Add(&v, sizeof(v));
  }
};

// A cube of half edge 1 about the origin.
inline OBBModel* UnitCube() {
  static obbtest::ModelPtr model = [] {
    std::vector<Float3> v;
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    std::vector<std::array<uint16_t, 3>> f = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return obbtest::Read(obbtest::SpatialTreeOver(std::move(v), std::move(f)));
  }();
  return model.get();
}

// An object that adds the callbacks it gets, in order, to its world's digest.
class MovingObject : public Object {
 public:
  explicit MovingObject(Digest* callbacks) : m_callbacks(callbacks) {}
  void OnCollision(Object* other, const Float3* impact, const Float3*, const Float3* normal, const Float3*) override {
    ++*m_hits;
    m_callbacks->AddValue(id);
    m_callbacks->AddValue(other->id);
    m_callbacks->AddValue(*impact);
    m_callbacks->AddValue(*normal);
  }
  void OnProximity(Object* other, float distanceSquared) override {
    m_callbacks->AddValue(id);
    m_callbacks->AddValue(other->id);
    m_callbacks->AddValue(distanceSquared);
  }
  Object* Clone() override { return nullptr; }
  int* m_hits = nullptr;

 private:
  Digest* m_callbacks;
};

// The edge of the cube that holds n objects at the density of 2,000 in a
// cube of edge 120.
inline float EdgeFor(int n) { return 120.0f * std::cbrt(static_cast<float>(n) / 2000.0f); }

class World {
 public:
  // A world in the engine, which the caller has published as the session's.
  World(ObjectEngine& engine, int n, unsigned seed) : m_engine(engine) {
    m_engine.m_LocalOwner = 1;
    m_engine.m_StepMs = 64;
    m_engine.m_StepSeconds = 0.064f;
    std::mt19937 g(seed);
    auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
    const float half = EdgeFor(n) / 2;
    for (int i = 0; i < n; ++i) {
      auto* o = new MovingObject(&m_callbacks);
      o->m_hits = &m_hits;
      const bool ship = i % 2 == 0;
      o->id = MakeObjectKey(ship ? 1 : 2, static_cast<uint16_t>(1 + i));
      o->category = ship ? 1 : 2;
      o->position = {u(-half, half), u(-half, half), u(-half, half)};
      o->velocity = {u(-15, 15), u(-15, 15), u(-15, 15)};
      o->angularVelocity = {u(-2, 2), u(-2, 2), u(-2, 2)};
      o->orientation = {u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)};
      NormalizeQuaternion(o->orientation);
      if (ship) {
        const float s = u(0.5f, 2);
        o->model = UnitCube();
        o->shapeKind = 1;
        o->scale = {s, s, s};
        o->modelScale = o->scale;
        o->radius = UnitCube()->radius * s;
      } else {
        o->shapeKind = 3;
        o->radius = u(0.3f, 1);
      }
      o->radiusSquared = o->radius * o->radius;
      o->localInverseInertia = Matrix3::Identity();
      // One object in eight wants to hear of its neighbours.
      o->proximity = i % 8 == 3 ? 1 : 0;
      o->AddToWorld(false);
      m_objects.push_back(o);
    }
    for (Object* o : m_objects) m_start.push_back(*o);
  }
  ~World() { m_engine.Clear(); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Step() {
    m_engine.Interact();
    m_engine.Update();
    m_engine.m_TimeMs += m_engine.m_StepMs;
  }

  // Every object's motion, bit for bit, in the order they were made.
  void AddMotion(Digest& digest) const {
    for (const Object* o : m_objects) {
      digest.AddValue(o->position);
      digest.AddValue(o->velocity);
      digest.AddValue(o->orientation);
      digest.AddValue(o->angularVelocity);
    }
  }

  // Puts every object back where it started (between timed batches: the
  // objects would otherwise drift apart and thin the world out).
  void Reset() {
    for (size_t i = 0; i < m_objects.size(); ++i) {
      Object* o = m_objects[i];
      static_cast<_object_position&>(*o) = m_start[i];
      o->rotationValid = 0;
      o->inertiaValid = 0;
      m_engine.m_Octree.UpdateObject(&o->octreeNode);
    }
  }

  const std::vector<Object*>& Objects() const { return m_objects; }
  uint64_t Callbacks() const { return m_callbacks.value; }
  int Hits() const { return m_hits; }

 private:
  ObjectEngine& m_engine;
  std::vector<Object*> m_objects;
  std::vector<_object_position> m_start;
  Digest m_callbacks;
  int m_hits = 0;
};

}  // namespace movingworld
