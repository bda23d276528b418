#pragma once
// The shared primitives the solid particle groups draw (spheres, open
// cylinders, tapered tubes in four levels of detail, and one quad), made
// once at start-up and freed at shutdown; and the shared vertex batch of the
// particle fields.
#include <cstdint>
#include <vector>

#include "gk/gkvector.h"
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

// The vertex batch the nebula sprites of a particle field fill while the
// field draws: up to 128 camera-facing quads in one indexed triangle list,
// drawn and emptied by the field right after, so one draw covers a field.
class ParticleFieldBatch {
 public:
  static constexpr int32_t kCapacity = 512;  // vertices: 128 quads

  ParticleFieldBatch();
  ParticleFieldBatch(const ParticleFieldBatch&) = delete;
  ParticleFieldBatch& operator=(const ParticleFieldBatch&) = delete;
  ~ParticleFieldBatch() = default;

  bool IsFull() const { return m_primitive.count >= kCapacity; }
  bool IsEmpty() const { return m_primitive.count == 0; }
  // Appends one quad (corners in order, texture coordinates (0, 1), (0, 0),
  // (1, 0), (1, 1)) of one colour; the batch's material becomes the given
  // one. Nothing when full.
  void AddQuad(const Float3 corners[4], const float colour[4], SuperMaterial* material);
  // Vertex and index counts back to 0.
  void Clear();

  int32_t m_capacity = kCapacity;
  GKPrimitive m_primitive;  // its arrays are the vectors below

 private:
  std::vector<float> m_positions;
  std::vector<float> m_colours;
  std::vector<float> m_texcoords;
  std::vector<uint16_t> m_indices;
};

// The one batch while the global engine objects live (the first particle
// field makes it when start-up has not); null otherwise.
inline ParticleFieldBatch* g_particle_field_batch = nullptr;
