#pragma once
// A particle group: every live particle of one particle definition, fed by
// every emitter that names it. The factory makes one per definition (the
// prototype), posts it on the scene list and keeps it for the run; groups
// are shared, never copied. Live particles fill the first count slots of
// the kind's arrays without holes; a removal moves the last one into the gap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gk/fx/fxemitter.h"
#include "gk/gkvector.h"
#include "gk/scene/gkobject.h"

class FXDefinition;
class FXMaterial;
class GKEnvelope;

// The size over a particle's life: from SizeInitial to SizePeak by
// PeakTime, then to SizeFinal by FinalTime, each half shaped by ScaleType
// (1 square, 2 square root, otherwise linear).
struct FXSizeCurve {
  float initial = 1;
  float peak = 1;
  float final = 1;
  float peakTime = 0;
  float finalTime = 1;
  int32_t scaleType = 2;

  // The size at an age for a particle of that scale. Sprites also know the
  // falling shapes 3 to 5 (exponential in the whole age, with decay k) and
  // never fall below 0 after the peak.
  float Size(float age, float scale, bool sprite = false, float k = 0) const;
  // Reads "SizeInitial", "SizePeak", "SizeFinal", "PeakTime", "ScaleType";
  // FinalTime is the caller's, since its default depends on the envelope.
  void Read(const FXDefinition& definition);
};

class FXParticleGroup : public GKObject {
 public:
  // Reads the keys every kind has: "Material", "MatAgeScale", "Scale",
  // "LightColor" and "LightScale".
  explicit FXParticleGroup(const FXDefinition& definition);
  FXParticleGroup(const FXParticleGroup&) = delete;
  FXParticleGroup& operator=(const FXParticleGroup&) = delete;

  // Groups are shared: the copy of a group is the group.
  GKObject* Clone() override { return this; }
  void Move(float /*dt*/) override {}
  void Draw(GKGL* /*gl*/) override {}
  // Once, right after the factory built the group.
  virtual void Prepare() {}
  // One new particle from an emitter: where it starts, its own velocity, the
  // velocity inherited from the emitter, the emitter's scale and the age it
  // already has.
  virtual void AddParticle(const Float3* position, const Float3* velocity, const Float3* inheritedVelocity,
                           float scale, float age) = 0;
  // Forgets every live particle; the group stays.
  virtual void ClearParticles() = 0;

  // The live particles.
  int32_t Count() const { return m_count; }
  // Whether the group still takes particles in this frame. An emitter asks
  // before each particle it hands over (Offer counts it), so that data whose
  // groups feed emitters feeding them again cannot make the work of a frame
  // grow past what the groups could hold: a group takes no particle once
  // full, and no more offers in one frame than it holds particles at most
  // (some kinds refuse particles without filling up).
  bool IsOpen() const;
  bool Offer();
  // An envelope file named by "Envelope" (the caller owns it): null when
  // there is none, it cannot be opened or it holds no keys.
  static GKEnvelope* ReadEnvelope(const FXDefinition& definition);
  // The budget what the particles carry (emitters, meshes' effects) is
  // built from: the factory's, shared by all its groups, once it keeps the
  // group; until then the group's own.
  void ShareBuilds(FXBuildShare* share) { m_builds = share ? share : &m_ownBuilds; }

  FXMaterial* m_material = nullptr;  // shared; the factory's
  float m_lightColor[3] = {1, 1, 1};
  float m_lightScale = -1;
  float m_ageScale = 1;  // particle age to material age
  float m_scale = 1;
  bool m_transparent = false;  // never drawn; its lights still shine

 protected:
  // The game clock's time in milliseconds that stamps particles.
  static int32_t Now();
  // The colour of the material at a particle age (white without one); a
  // component that is no number is 0.
  void MaterialColour(float out[4], float age) const;

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  FXBuildShare* m_builds = &m_ownBuilds;

 private:
  FXBuildShare m_ownBuilds;
  // The offers made at the game time m_offerStamp.
  int32_t m_offers = 0;
  int32_t m_offerStamp = 0;
};

// The most particles one group holds (as many as a particle field): data
// asking for more loses the particles past it rather than the memory of the
// machine. Emitters hand a group no more than that in one frame either, so
// this also bounds what one frame's update of all effects can cost: groups
// can feed emitters that feed them again.
constexpr int32_t kFXMaxParticlesPerGroup = 1 << 16;

// The capacity a full group grows to: by the kind's step while it is small,
// by half beyond that. Each growth copies the whole array (a sanitizer's
// allocator always does, and so may the C library's), so fixed steps alone
// would make filling a group to its cap cost the square of its size.
constexpr int32_t FXGrownCapacity(int32_t capacity, int32_t step) {
  const int32_t grown = capacity + (capacity / 2 > step ? capacity / 2 : step);
  return grown < kFXMaxParticlesPerGroup ? grown : kFXMaxParticlesPerGroup;
}

// Reports the array of a group that could not grow and throws the
// out-of-memory code.
[[noreturn]] void FXArrayGrowthFailed(const char* name, unsigned line);

// Grows an array of a group to count elements, keeping its contents.
template <class T>
void FXGrowArray(T*& array, int32_t count, const char* name, unsigned line) {
  void* grown = std::realloc(array, sizeof(T) * static_cast<size_t>(count));
  if (!grown) FXArrayGrowthFailed(name, line);
  array = static_cast<T*>(grown);
}
