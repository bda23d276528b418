/*
 * Holds the shapes that particles share and the batch that collects field sprites into one draw
 * call. InitParticlePrimitives builds unit-sized spheres, tubes and a quad once, and until then,
 * or after FreeParticlePrimitives, the accessors return null. Callers get pointers to the shared
 * shapes, not copies, so a change to one shows wherever it is used. The batch works separately:
 * AddQuad appends to arrays of fixed size and Clear rewinds them.
 */
#include "gk/fx/particles.h"

#include <algorithm>

#include "gk/supervisor/primshapes.h"

namespace {

// Owns the primitives; FreeParticlePrimitives has to release each slot before the struct is
// deleted, as it has no destructor of its own.
struct ParticlePrimitives {
  GKPrimitive* spheres[kParticleDetailLevels] = {};
  GKPrimitive* cylinders[kParticleDetailLevels] = {};
  GKPrimitive* tapers[kParticleDetailLevels] = {};
  // The (far, near) radii each tube was last scaled to.
  float taperRadii[kParticleDetailLevels][2] = {};
  GKPrimitive* quad = nullptr;
};

// The module's one set; null outside start-up and shutdown.
ParticlePrimitives* s_primitives = nullptr;

// Brings a level outside the range to the nearest valid one: -1 becomes 0, the finest.
int Level(int level) { return std::clamp(level, 0, kParticleDetailLevels - 1); }

void Free(GKPrimitive*& primitive) {
  if (!primitive) return;
  // The vertex data is released separately, and before the delete, while the primitive can still
  // be reached.
  primitive->FreeData();
  delete primitive;
  primitive = nullptr;
}

}  // namespace

void InitParticlePrimitives() {
  // A second call keeps the existing set, so pointers already handed out stay valid.
  if (s_primitives) return;
  s_primitives = new ParticlePrimitives;
  // Latitude bands x longitude segments of the unit spheres.
  static constexpr int kSphere[kParticleDetailLevels][2] = {{14, 18}, {10, 14}, {8, 10}, {6, 8}};
  static constexpr int kTaperSegments[kParticleDetailLevels] = {24, 18, 12, 8};
  static constexpr int kCylinderSegments[kParticleDetailLevels] = {32, 24, 16, 10};
  for (int level = 0; level < kParticleDetailLevels; ++level) {
    s_primitives->spheres[level] = new GKPrimitive;
    MakeSpherePrimitive(1, kSphere[level][0], kSphere[level][1], 0, 1, s_primitives->spheres[level]);
    s_primitives->tapers[level] = new GKPrimitive;
    MakeRingPrimitive(1, 1, 1, kTaperSegments[level], s_primitives->tapers[level]);
    // Has to equal the radii the ring was just built with, because RescaleParticleTaper multiplies
    // by the ratio of new to remembered radius.
    s_primitives->taperRadii[level][0] = s_primitives->taperRadii[level][1] = 1;
    s_primitives->cylinders[level] = new GKPrimitive;
    MakeCylinderPrimitive(1, 1, kCylinderSegments[level], s_primitives->cylinders[level]);
  }
  s_primitives->quad = new GKPrimitive;
  MakeQuadPrimitive(1, 1, s_primitives->quad);
}

void FreeParticlePrimitives() {
  if (!s_primitives) return;
  for (int level = 0; level < kParticleDetailLevels; ++level) {
    Free(s_primitives->spheres[level]);
    Free(s_primitives->tapers[level]);
    Free(s_primitives->cylinders[level]);
  }
  Free(s_primitives->quad);
  delete s_primitives;
  // Makes the accessors return null again and lets a later InitParticlePrimitives build a new set.
  // Pointers fetched earlier are dangling from here on.
  s_primitives = nullptr;
}

GKPrimitive* ParticleSphere(int level) { return s_primitives ? s_primitives->spheres[Level(level)] : nullptr; }
GKPrimitive* ParticleCylinder(int level) { return s_primitives ? s_primitives->cylinders[Level(level)] : nullptr; }
GKPrimitive* ParticleTaper(int level) { return s_primitives ? s_primitives->tapers[Level(level)] : nullptr; }
GKPrimitive* ParticleQuad() { return s_primitives ? s_primitives->quad : nullptr; }

// Reshapes the shared tube of a level in place, so a caller has to set its radii right before
// using the tube; another caller at the same level may have changed them.
void RescaleParticleTaper(int level, float radius, float secondRadius) {
  if (!s_primitives) return;
  level = Level(level);
  GKPrimitive* tube = s_primitives->tapers[level];
  float* remembered = s_primitives->taperRadii[level];
  // Never 0 (nor NaN): the ratio to the remembered radius has to work next
  // time too.
  if (!(radius >= 0.01f)) radius = 0.01f;
  if (!(secondRadius >= 0.01f)) secondRadius = 0.01f;
  // The factors are relative to the last scaling: going from 1 to 2 multiplies by 2, and then
  // going to 0.5 multiplies by 0.25.
  const float far = radius / remembered[0], near = secondRadius / remembered[1];
  // The vertices alternate: far ring, near ring.
  for (int32_t v = 0; v < tube->count; ++v) {
    const float f = (v % 2 == 0) ? far : near;
    // Only x and y are scaled; z, and with it the tube's length, stays as built.
    tube->positions[3 * v] *= f;
    tube->positions[3 * v + 1] *= f;
  }
  // The clamped values are stored, since they are what the vertices now have.
  remembered[0] = radius;
  remembered[1] = secondRadius;
}

// Room for kCapacity vertices, with 3 / 2 indices for each because a quad takes 4 vertices and 6
// indices.
ParticleFieldBatch::ParticleFieldBatch()
    : m_positions(3 * kCapacity), m_colours(4 * kCapacity), m_texcoords(2 * kCapacity), m_indices(3 * kCapacity / 2) {
  m_primitive.type = kPrimIndexedTriangleList;
  // The primitive points into the vectors' storage, so they must not be resized after this.
  m_primitive.positions = m_positions.data();
  m_primitive.colours = m_colours.data();
  m_primitive.texcoords = m_texcoords.data();
  m_primitive.indices = m_indices.data();
  Clear();
}

// Only the counts go back to 0; old vertices stay in the arrays until new quads overwrite them.
void ParticleFieldBatch::Clear() {
  m_primitive.count = 0;
  m_primitive.indexCount = 0;
}

void ParticleFieldBatch::AddQuad(const Float3 corners[4], const float colour[4], SuperMaterial* material) {
  // A quad that finds the batch full is dropped without notice.
  if (IsFull()) return;
  static constexpr float kCornerUV[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  // The first new vertex, which the quad's indices are offset by: the second quad has base 4 and
  // gets 4, 5, 6 and 4, 6, 7. Indices have 16 bits, so the capacity must not exceed 65536
  // vertices.
  const int32_t base = m_primitive.count;
  for (int k = 0; k < 4; ++k) {
    const size_t v = static_cast<size_t>(base + k);
    m_positions[3 * v] = corners[k].x;
    m_positions[3 * v + 1] = corners[k].y;
    m_positions[3 * v + 2] = corners[k].z;
    for (int c = 0; c < 4; ++c) m_colours[4 * v + c] = colour[c];
    m_texcoords[2 * v] = kCornerUV[k][0];
    m_texcoords[2 * v + 1] = kCornerUV[k][1];
  }
  static constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i)
    m_indices[static_cast<size_t>(m_primitive.indexCount + i)] = static_cast<uint16_t>(base + kQuadIndices[i]);
  m_primitive.count += 4;
  m_primitive.indexCount += 6;
  // The batch has a single material, so the last quad added decides it for the quads before it
  // too.
  m_primitive.material = material;
}
