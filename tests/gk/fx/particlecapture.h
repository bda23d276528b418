#pragma once
// What the emitter tests see of the particles: a group that keeps every
// particle handed to it, and a stepped game clock published for a scope.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/gameclock.h"

namespace fxtest {

struct CapturedParticle {
  Float3 position;
  Float3 velocity;
  Float3 inherited;
  float scale = 0;
  float age = 0;
};

class CaptureGroup : public FXParticleGroup {
 public:
  CaptureGroup() : FXParticleGroup(FXDefinition(kFXPGroupSprite, nullptr)) {}
  void Update(float) override {}
  void AddParticle(const Float3* position, const Float3* velocity, const Float3* inherited, float scale,
                   float age) override {
    particles.push_back({*position, *velocity, *inherited, scale, age});
  }
  void ClearParticles() override { particles.clear(); }
  std::vector<CapturedParticle> particles;
};

// A definition of a type with the keys given.
inline FXDefinition Definition(int32_t type, std::initializer_list<std::pair<const char*, const char*>> keys,
                               const char* name = nullptr) {
  FXDefinition d(type, name);
  for (const auto& [key, value] : keys) d.SetParameter(key, value);
  return d;
}

// The session's clock for a scope, at a time the test steps.
class SteppedClock {
 public:
  explicit SteppedClock(int32_t time = 1000) : m_previous(g_game_clock) {
    clock.time = time;
    g_game_clock = &clock;
  }
  ~SteppedClock() { g_game_clock = m_previous; }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  void Advance(int32_t ms) { clock.time += ms; }

  GameClock clock;

 private:
  GameClock* m_previous;
};

// Within 1e-5 of the larger of 1 and the expected value's size.
inline bool Near(float got, double want) {
  return std::fabs(static_cast<double>(got) - want) <= 1e-5 * std::fmax(1.0, std::fabs(want));
}

}  // namespace fxtest
