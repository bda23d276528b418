/*
 * Implements the three kinds of object a particle field holds. The mesh and effect kinds wrap an
 * object of their own and pass it their position in Update, so a position set on the wrapper shows
 * only after the next Update. The nebula kind has no inner object: its Render works out a fade and
 * sends quads through AddFieldQuad to the shared batch, which the field draws later. Clone uses
 * the private copy constructors, which duplicate a wrapped object but share the nebula material by
 * counting a reference.
 */
#include "gk/fx/particlefieldobjects.h"

#include <cmath>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxvalues.h"
#include "gk/fx/meshfx.h"
#include "gk/fx/particles.h"
#include "gk/fx/spacejunk.h"
#include "gk/gkmatrix.h"
#include "gk/scene/gafman.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

constexpr float kNebulaTurn = 6.2831855f;
constexpr int32_t kNebulaTextureFlags = 257;
constexpr uint32_t kNebulaMaterialFlags = 7;

Float3 FieldCamera() { return g_supervisor ? g_supervisor->m_camerapos : Float3{}; }

}  // namespace

// ---- Meshes.

MeshParticleObject::MeshParticleObject(const char* meshName, const char* file) {
  // Without a file only a mesh already registered under the name is found.
  const bool hasFile = file && *file;
  m_meshObject = NewMeshObject(GetMesh(hasFile ? file : nullptr, meshName), nullptr, nullptr);
  // Runs even when no mesh object was made, as AttachMeshEffects does nothing for null.
  AttachMeshEffects(m_meshObject);
}

MeshParticleObject::MeshParticleObject(const MeshParticleObject& other) : ParticleFieldObject(other) {
  if (other.m_meshObject) m_meshObject = static_cast<GKMeshObject*>(other.m_meshObject->Clone());
}

MeshParticleObject::~MeshParticleObject() { delete m_meshObject; }

GKObject* MeshParticleObject::Clone() { return new MeshParticleObject(*this); }

void MeshParticleObject::Update(float dt) {
  if (SpaceJunkHidden() || !m_meshObject) return;
  // Below density 3 the mesh neither tumbles nor takes over m_orient, but it still follows the
  // position.
  if (g_fx_settings.rDoSpaceJunk >= 3) {
    m_orient.IntegrateAngularVelocity(m_angvelocity * dt);
    m_meshObject->m_orient = m_orient;
  }
  m_meshObject->m_pos = m_pos;
  m_meshObject->Update(dt);
}

void MeshParticleObject::Render(GKGL* gl, int pass) {
  if (SpaceJunkHidden() || !m_meshObject || !gl) return;
  m_meshObject->RenderMesh(gl, pass, false);
}

// ---- Effects.

FXEventParticleObject::FXEventParticleObject(const char* effectName, float fadeDistance)
    : m_event(new FXEvent(effectName, 1.0f, 0.0f)), m_fadeDistance(fadeDistance) {}

FXEventParticleObject::FXEventParticleObject(const FXEventParticleObject& other)
    : ParticleFieldObject(other),
      m_event(static_cast<FXEvent*>(other.m_event->Clone())),
      m_fadeDistance(other.m_fadeDistance) {}

FXEventParticleObject::~FXEventParticleObject() { delete m_event; }

GKObject* FXEventParticleObject::Clone() { return new FXEventParticleObject(*this); }

void FXEventParticleObject::Update(float dt) {
  // Effects grow stronger with distance: with a fade distance of 500, one 250 away gets intensity
  // 0.5 and one at the camera gets 0. Without a fade distance the intensity is left untouched.
  if (m_fadeDistance > 0) m_event->SetIntensity(std::sqrt(LengthSquared(m_pos - FieldCamera())) / m_fadeDistance);
  m_event->m_pos = m_pos;
  m_event->Update(dt);
}

// ---- Nebula sprites.

FXNebulaParticleObject::FXNebulaParticleObject(const FXDefinition& definition)
    : m_inner(FXFloatOr(definition, "Inner", 0)),
      m_outer(FXFloatOr(definition, "Outer", 100)),
      m_nebulaRadius(FXFloatOr(definition, "Radius", 100)),
      m_maxSpin(FXFloatOr(definition, "Rotation", 0) * 3.1416f / 180.0f) {
  // Without a supervisor the material stays null, and Render then draws nothing.
  if (g_supervisor) {
    m_material = g_supervisor->GetMaterial("nebulamat");
    SuperTexture* previous = m_material->textures[kTextureBase];
    // The new texture is fetched before the old one is released, so a texture that stays the same
    // keeps a holder in between.
    m_material->textures[kTextureBase] = g_supervisor->GetTexture(definition.Get("Texture"), kNebulaTextureFlags);
    if (previous) g_supervisor->ReleaseTexture(previous);
    m_material->flags = kNebulaMaterialFlags;
    for (float& c : m_material->diffuse) c = 1;
  }
  DrawSpinRate();
}

FXNebulaParticleObject::FXNebulaParticleObject(const FXNebulaParticleObject& other)
    : ParticleFieldObject(other),
      m_inner(other.m_inner),
      m_outer(other.m_outer),
      m_nebulaRadius(other.m_nebulaRadius),
      m_angle(other.m_angle),
      m_maxSpin(other.m_maxSpin),
      m_colour(other.m_colour),
      m_material(other.m_material) {
  // The pointer was copied by hand, so the reference is counted here; the destructor's
  // ReleaseMaterial gives it back.
  if (m_material) ++m_material->references;
  DrawSpinRate();
}

FXNebulaParticleObject::~FXNebulaParticleObject() {
  if (m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
}

GKObject* FXNebulaParticleObject::Clone() { return new FXNebulaParticleObject(*this); }

// Uniform in [-m_maxSpin, m_maxSpin): a "Rotation" of 90 gives about 1.57 radians per second at
// most, and a draw of 0.75 then gives about 0.785.
void FXNebulaParticleObject::DrawSpinRate() { m_spinRate = m_maxSpin * 2 * (static_cast<float>(FXRandom()) - 0.5f); }

void FXNebulaParticleObject::Update(float dt) {
  // The angle is corrected by one turn at most, which keeps it in range as long as a single step
  // stays below a full turn.
  m_angle += dt * m_spinRate;
  if (m_angle >= kNebulaTurn)
    m_angle -= kNebulaTurn;
  else if (m_angle < 0)
    m_angle += kNebulaTurn;
}

// With Radius 100, Inner 50 and Outer 150 the result rises from 0 at distance 25 to 0.5 at 50,
// then falls through 0.25 at 100 to 0 at 150. Nearer than 25 it is negative, which Render
// discards. The second division cannot be by 0: getting there needs Inner < d <= Outer.
float FXNebulaParticleObject::Fade(float d) const {
  const float quarter = m_nebulaRadius / 4;
  if (d <= m_inner) return (d - quarter) * 0.5f / (m_inner - quarter);
  if (d <= m_outer) return (m_outer - d) * 0.5f / (m_outer - m_inner);
  return 0;
}

void FXNebulaParticleObject::Render(GKGL* gl, int pass) {
  if (pass == 0 || !gl || !g_supervisor || !m_material) return;
  const Float3 D = m_pos - g_supervisor->m_camerapos;
  // Drops sprites behind the camera plane before the square root and the face loop.
  if (Dot(D, g_supervisor->m_views[0].forward) < 0) return;
  const float d = std::sqrt(LengthSquared(D));
  const float f = Fade(d) * m_colour.w;
  // Also stops a NaN fade (a sprite at the eye, or Inner at Radius / 4).
  if (!(f > 0) || !(d > 0)) return;
  const Float3 n = D * (1 / d);
  struct Face {
    Float3 axis;
    Float3 up;
  };
  // Six view directions, each with an up vector at right angles to it. The sprite is drawn once
  // for each direction it lies near enough to, so its orientation blends from one to the next
  // instead of jumping.
  static const Face kFaces[6] = {{{0, 0, 1}, {0, 1, 0}},  {{1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
                                 {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}}};
  for (const Face& face : kFaces) {
    // With f = 0.5 a sprite straight along z gets w = 0.5 from one face, and one midway between x
    // and z gets about 0.21 from each of two. At f = 0.25 or less nothing passes. Opposite faces
    // have opposite signs, so at most three pass at once.
    const float w = Dot(n, face.axis) * 2 * f - 0.5f;
    if (!(w > 0)) continue;
    const float colour[4] = {m_colour.x, m_colour.y, m_colour.z, w};
    AddFieldQuad(gl, m_material, m_pos, m_nebulaRadius, colour, m_angle, face.up);
  }
}

// The size is half the quad's edge: a size of 100 gives a quad 200 wide. The caller's up must not
// run along the line from the camera to the position, or the cross product below has no direction.
void AddFieldQuad(GKGL* gl, SuperMaterial* material, const Float3& position, float size, const float colour[4],
                  float angle, const Float3& up) {
  ParticleFieldBatch* batch = g_particle_field_batch;
  if (!batch || batch->IsFull() || !gl || !g_supervisor) return;
  Matrix4 projection, view, pv;
  gl->GetProjectionMatrix(2, &projection);
  gl->GetViewMatrix(2, &view);
  Matrix4Multiply(projection, view, pv);
  // This row times the position gives the clip-space depth before the perspective division; points
  // below 0.01 are dropped whole.
  const float* row = pv.m[2];
  if (row[0] * position.x + row[1] * position.y + row[2] * position.z + row[3] < 0.01f) return;
  Float3 v = position - g_supervisor->m_camerapos;
  NormalizeVector3(v);
  Matrix4 r;
  Matrix4FromAxisAngle(r, v.x, v.y, v.z, angle);
  // Turning the up vector about the view direction spins the quad in its own plane, so it keeps
  // facing the camera.
  const Float3 turnedUp{r.m[0][0] * up.x + r.m[0][1] * up.y + r.m[0][2] * up.z,
                        r.m[1][0] * up.x + r.m[1][1] * up.y + r.m[1][2] * up.z,
                        r.m[2][0] * up.x + r.m[2][1] * up.y + r.m[2][2] * up.z};
  Float3 s = Cross(v, turnedUp);
  NormalizeVector3(s);
  // v and s are unit vectors at right angles, so their cross product needs no normalizing.
  const Float3 t = Cross(v, s) * size;
  s = s * size;
  // The order has to match the texture corners in ParticleFieldBatch::AddQuad: -s is the texture's
  // left edge (u = 0) and +t its v = 0 edge.
  const Float3 corners[4] = {position - s - t, position - s + t, position + s + t, position + s - t};
  batch->AddQuad(corners, colour, material);
}
