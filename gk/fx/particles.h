#pragma once
// Stand-in for the particle machinery the global engine objects create and
// free: the shared primitives of the solid particle groups and the shared
// vertex batch of the particle fields. Nothing is drawn yet. The particle
// group kinds and the particle fields replace this header.
#include "gk/standins.h"

// Creates and frees the shared primitives of the particle groups.
inline void InitParticlePrimitives() { NoteStandInCall("InitParticlePrimitives"); }
inline void FreeParticlePrimitives() { NoteStandInCall("FreeParticlePrimitives"); }

// The shared vertex batch of the particle fields.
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
