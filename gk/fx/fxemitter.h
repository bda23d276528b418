#pragma once
// The emitter interface: the working parts of a placed effect. The factory
// keeps one prototype emitter per definition and hands out copies; a placed
// effect writes each copy's world position and orientation (and, with a
// parent, its velocity) before it updates it once per frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"

class FXDefinition;
class FXParticleGroup;

class FXEmitter {
 public:
  FXEmitter() = default;
  FXEmitter& operator=(const FXEmitter&) = delete;
  virtual ~FXEmitter() = default;

  // Sets the effective scale and what the kind scales with it.
  virtual void SetScale(float scale) = 0;
  // A new emitter of the same kind and definition values with a fresh
  // run-time state; the caller owns it.
  virtual FXEmitter* Clone() = 0;
  // One frame of dt seconds; 0 when the emitter has finished for good.
  virtual int Update(float dt) = 0;
  virtual void SetMode(int mode) { m_mode = mode; }
  virtual void SetIntensity(float intensity) { m_intensity = intensity; }
  virtual void SetDelay(float /*delay*/) {}
  // Kept as the parent velocity only when the kind inherits it.
  virtual void SetVelocity(const Float3& velocity) {
    if (m_useParentVelocity) m_parentVelocity = velocity;
  }

  Quat m_orientation;
  Float3 m_position;
  Float3 m_parentVelocity;
  float m_scale = 1.0f;
  float m_intensity = 1.0f;
  int32_t m_mode = 1;
  bool m_useParentVelocity = false;
  // How many emitters' inner effects this one runs inside (0: placed
  // directly). Definitions can name themselves, so the compound kinds stop
  // building inner parts at kFXMaxNesting.
  int32_t m_nesting = 0;

 protected:
  // Reads "UseParentVelocity".
  explicit FXEmitter(const FXDefinition& definition);
  // A copy keeps intensity, mode and the flag; it starts at the identity
  // orientation without a parent velocity.
  FXEmitter(const FXEmitter& other)
      : m_scale(other.m_scale),
        m_intensity(other.m_intensity),
        m_mode(other.m_mode),
        m_useParentVelocity(other.m_useParentVelocity) {}
};

// The prototype groups a "PGroup" value names (blank-separated definition
// names), in order; names that build no group are skipped.
std::vector<FXParticleGroup*> FXReadParticleGroups(const FXDefinition& definition);

// A fresh draw of the program's random source in [0, 1).
double FXRandom();

// How many particles one emitter spawns in one update at most, whatever its
// rates: rates from data can ask for more than any frame can hold, or loop
// forever (a negative or vanishing interval).
constexpr int32_t kFXMaxParticlesPerUpdate = 4096;

// When the particles of one update are due: the emission schedule of the
// particle-spawning emitters, with its rates given per update.
struct FXEmissionSchedule {
  // What one update asks for.
  struct Due {
    int32_t count = 0;
    float first = 0;  // frame fraction of the oldest particle (frames back)
    float last = 0;   // and of the newest
  };
  enum Result { kWaiting, kFinished, kEmit };

  // Starts from the definition's "Delay" and "Duration".
  void Reset(float delay, float duration) {
    remainingDelay = delay;
    remainingDuration = duration;
    accumulator = 0;
  }
  // The particles due in a frame of dt seconds at the rates lo and hi, at
  // most limit of them. kWaiting while the delay runs, kFinished once the
  // duration is over. A limit of 0 (no group takes particles) drops what
  // falls due in the frame instead of owing it to later frames.
  Result Run(float lo, float hi, float dt, Due& due, int32_t limit = kFXMaxParticlesPerUpdate);

  float remainingDelay = 0;
  float remainingDuration = 0;
  float accumulator = 0;
};

// The deepest an emitter may run inside other emitters' inner parts.
constexpr int32_t kFXMaxNesting = 4;

// The emitters one build may make, its nested events' and inner parts'
// included. A build is an event made or copied, or a compound emitter's
// inner part made anew: the depth bound alone lets an effect whose emitters
// name it many times make millions of emitters for every event placed. Far
// above any real effect.
constexpr size_t kFXMaxBuiltEmitters = 4096;
// The most emitters the live particles of all particle groups carry at
// once, a few builds' worth.
constexpr size_t kFXMaxCarriedEmitters = 4 * kFXMaxBuiltEmitters;

// One budget that many builds draw on, one after another: the builds of a
// group's particles (each particle would otherwise be a build of its own,
// and a group holds 65,536 of them), of a field's particles, of a copy
// (never more than its original made). What a build made while the share
// counted it stays counted until it is given back.
class FXBuildShare {
 public:
  explicit FXBuildShare(size_t limit = kFXMaxBuiltEmitters) : m_limit(limit) {}
  FXBuildShare(const FXBuildShare&) = delete;
  FXBuildShare& operator=(const FXBuildShare&) = delete;

  // The emitters counted and not given back.
  size_t Emitters() const { return m_emitters; }
  // Gives back what a build made once all of it is gone.
  void GiveBack(size_t emitters) { m_emitters -= emitters < m_emitters ? emitters : m_emitters; }

 private:
  friend class FXBuildScope;
  size_t m_limit;
  size_t m_emitters = 0;
  bool m_told = false;  // one notice for all its builds
};

// Held while a build runs; the outermost one starts its count, and a build
// inside another is part of it.
class FXBuildScope {
 public:
  FXBuildScope();
  // A build counted on the share, wherever it runs: it counts on from what
  // the share holds, against its limit (and makes no more than `most`
  // itself), and leaves the count there; the build it runs inside goes on
  // afterwards as it was.
  explicit FXBuildScope(FXBuildShare& share, size_t most = SIZE_MAX);
  ~FXBuildScope();
  FXBuildScope(const FXBuildScope&) = delete;
  FXBuildScope& operator=(const FXBuildScope&) = delete;

 private:
  FXBuildShare* m_share = nullptr;
  // The count of the build this one runs inside.
  size_t m_outerLimit = 0;
  size_t m_outerEmitters = 0;
  bool m_outerTold = false;
};
// Counts one more emitter of the build under way (of effect `name`, for the
// notice); false once the build has made its limit (kFXMaxBuiltEmitters, or
// its share's), with one notice a build.
bool FXTakeEmitter(const char* name);
// Whether the build under way has made all it may.
bool FXBuildSpent();
// The emitters the last outermost build on this thread made (with a share:
// all the share holds); inside a build, what it has made so far.
size_t FXLastBuildEmitters();
