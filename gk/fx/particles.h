#pragma once
// The shared primitives the solid particle groups draw (spheres, open
// cylinders, tapered tubes in four levels of detail, and one quad), made
// once at start-up and freed at shutdown; and the shared vertex batch of the
// particle fields.
#include "gk/standins.h"
#include "include/gkprimitive.h"

// Levels of detail of the shared shapes: 0 finest to 3 coarsest.
constexpr int kParticleDetailLevels = 4;

// Makes the shared shapes; a second call while they exist does nothing.
void InitParticlePrimitives();
// Frees them; the accessors answer null afterwards.
void FreeParticlePrimitives();

// The shape of a level (held to 0..3), or null while none are made.
GKPrimitive* ParticleSphere(int level);
GKPrimitive* ParticleCylinder(int level);
GKPrimitive* ParticleTaper(int level);
GKPrimitive* ParticleQuad();
// Rescales the tapered tube of a level in place so that its far ring (z = 1)
// has the first radius and its near ring (z = 0) the second; each is at
// least 0.01. The tube remembers the pair it was last given.
void RescaleParticleTaper(int level, float radius, float secondRadius);

// Stand-in until the particle fields are built: the shared vertex batch of
// the particle fields holds nothing. The particle fields replace it.
class ParticleFieldBatch {
 public:
  ParticleFieldBatch() { NoteStandInCall("ParticleFieldBatch::ParticleFieldBatch"); }
  ParticleFieldBatch(const ParticleFieldBatch&) = delete;
  ParticleFieldBatch& operator=(const ParticleFieldBatch&) = delete;
  // Frees the batch's arrays.
  ~ParticleFieldBatch() { NoteStandInCall("ParticleFieldBatch::~ParticleFieldBatch"); }
};

// The one batch while the global engine objects live; null otherwise.
inline ParticleFieldBatch* g_particle_field_batch = nullptr;
