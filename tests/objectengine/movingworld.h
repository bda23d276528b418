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
// It keeps the base step, so the engine may step it on a worker.
class MovingObject : public Object {
 public:
  explicit MovingObject(Digest* callbacks) : m_callbacks(callbacks) { SetStepsAlone(typeid(MovingObject)); }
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
    if (!stirs) return;
    // Moves and turns the other object in the middle of the pass, perhaps
    // after a pair of it was dealt to a worker.
    other->velocity = other->velocity * 0.75f + Float3{0, 0.5f, 0};
    other->position.y += 0.05f;
    Quat turn = other->orientation;
    turn.IntegrateAngularVelocity({0.2f, 0, 0.1f});
    other->orientation = turn;
    other->rotationValid = 0;
    other->inertiaValid = 0;
  }
  Object* Clone() override { return nullptr; }
  int* m_hits = nullptr;
  bool stirs = false;

 private:
  Digest* m_callbacks;
};

// An object with a step of its own, which the engine keeps on the game
// thread in step order: it steers toward another object, as a guided
// missile does, reading that object's state as the steps so far left it.
class SteeringObject : public MovingObject {
 public:
  using MovingObject::MovingObject;
  void Simulate() override {
    Steer();
    MovingObject::Simulate();
  }
  void Predict() override {
    Steer();
    MovingObject::Predict();
  }
  Object* target = nullptr;

 private:
  void Steer() {
    if (!target) return;
    velocity = velocity * 0.9f + (target->position - position) * 0.05f;
  }
};

// What a world holds besides its moving boxes and spheres.
struct Mix {
  // Every object that hears of its neighbours also moves and turns them.
  bool stirring = false;
  // One object in this many steers toward another (0: none).
  int steeringEvery = 0;
  // One ship in this many carries a child object (0: none).
  int childEvery = 0;
};

// The edge of the cube that holds n objects at the density of 2,000 in a
// cube of edge 120.
inline float EdgeFor(int n) { return 120.0f * std::cbrt(static_cast<float>(n) / 2000.0f); }

class World {
 public:
  // A world in the engine, which the caller has published as the session's.
  World(ObjectEngine& engine, int n, unsigned seed, const Mix& mix = {}) : m_engine(engine) {
    m_engine.m_LocalOwner = 1;
    m_engine.m_StepMs = 64;
    m_engine.m_StepSeconds = 0.064f;
    std::mt19937 g(seed);
    auto u = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
    const float half = EdgeFor(n) / 2;
    std::vector<SteeringObject*> steering;
    for (int i = 0; i < n; ++i) {
      MovingObject* o = nullptr;
      if (mix.steeringEvery > 0 && i % mix.steeringEvery == 1) {
        steering.push_back(new SteeringObject(&m_callbacks));
        o = steering.back();
      } else {
        o = new MovingObject(&m_callbacks);
      }
      o->m_hits = &m_hits;
      const bool ship = i % 2 == 0;
      // With children, every other serial is left for them.
      const int serial = mix.childEvery > 0 ? 1 + 2 * i : 1 + i;
      o->id = MakeObjectKey(ship ? 1 : 2, static_cast<uint16_t>(serial));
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
      o->stirs = mix.stirring && o->proximity;
      o->AddToWorld(false);
      m_objects.push_back(o);
      if (ship && mix.childEvery > 0 && i % mix.childEvery == 0) {
        // A turret-like sphere on the ship: a local one stepped just after
        // the ship, or another owner's, stepped before every local object.
        auto* child = new MovingObject(&m_callbacks);
        child->m_hits = &m_hits;
        const bool remote = i % (2 * mix.childEvery) != 0;
        child->id = MakeObjectKey(remote ? 3 : 1, static_cast<uint16_t>(serial + 1));
        child->category = 2;
        child->shapeKind = 3;
        child->radius = 0.4f;
        child->radiusSquared = child->radius * child->radius;
        child->localInverseInertia = Matrix3::Identity();
        o->AddChild(child, {0, 1.5f, 0}, Quat{});
        child->AddToWorld(false);
        m_objects.push_back(child);
      }
    }
    for (size_t k = 0; k < steering.size(); ++k) steering[k]->target = m_objects[(k * 7 + 2) % m_objects.size()];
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

  // Turns every object round (between timed batches: the objects would
  // otherwise drift apart and thin the world out). They keep their places,
  // so the octree keeps its cells and pairs as play would; the next steps
  // take them back toward where they came from.
  void TurnRound() {
    for (Object* o : m_objects) {
      o->velocity = -o->velocity;
      o->angularVelocity = -o->angularVelocity;
    }
  }

  const std::vector<Object*>& Objects() const { return m_objects; }
  uint64_t Callbacks() const { return m_callbacks.value; }
  int Hits() const { return m_hits; }

 private:
  ObjectEngine& m_engine;
  std::vector<Object*> m_objects;
  Digest m_callbacks;
  int m_hits = 0;
};

}  // namespace movingworld
