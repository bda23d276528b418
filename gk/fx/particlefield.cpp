/*
 * Keeps a box of small objects around the camera so that a limited number of them looks endless.
 * Both constructors go through Place, which reseeds the random source, draws a position and spin
 * per object and has a callback make or copy it. Update then shifts objects that left the box to
 * its other side and advances them, and Render draws them. Nebula sprites only queue quads in the
 * shared batch while they render, so Render has to draw and empty that batch afterwards. InUse
 * limits both steps to the first part of the list.
 */
#include "gk/fx/particlefield.h"

#include <algorithm>
#include <cmath>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/particles.h"
#include "gk/gameclock.h"
#include "gk/random.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

// The seed every field build starts from, so equal fields place alike.
constexpr uint32_t kFieldSeed = 31337;

// One uniform draw in [0, 1).
float Draw01() { return static_cast<float>(FXRandom()); }

// l brought back into [-e, e] by whole box widths (2e); unchanged inside.
float WrapAxis(float l, float e) {
  // A box without size on this axis (or a NaN size) leaves the offset alone and avoids dividing by
  // 0.
  if (!(e > 0)) return l;
  const float width = 2 * e;
  // With e = 10 an offset of -25 gives floor(35 / 20) = 1 box width, so it lands on -5; several
  // widths are made up in one step.
  if (l < -e) return l + width * std::floor(std::fabs(l - e) / width);
  if (l > e) return l - width * std::floor(std::fabs(l + e) / width);
  return l;
}

}  // namespace

// The lookups run in order and stop at the first hit, so a list hides an effect or definition of
// the same name. An unknown name or an empty list sets the count to 0, and Place then makes
// nothing.
ParticleField::ParticleField(const char* name, int32_t count, const Float3* extent, float wrapInterval, bool grid,
                             bool noFade)
    : m_extent(extent ? *extent : Float3{}),
      m_wrapInterval(wrapInterval),
      m_grid(grid),
      m_name(name ? name : ""),
      m_noFade(noFade) {
  // The batch is shared between fields: the first field built creates it, and this class does not
  // delete it.
  if (!g_particle_field_batch) g_particle_field_batch = new ParticleFieldBatch;
  count = std::clamp(count, 0, kMaxParticles);
  FXInfoList* list = g_fxinfo && name ? g_fxinfo->FindList(name) : nullptr;
  const FXEffectInfo* effect = !list && g_fxinfo && name ? g_fxinfo->FindEffect(name) : nullptr;
  const FXDefinition* nebula = !list && !effect && g_fxinfo && name ? g_fxinfo->FindDefinition(name) : nullptr;
  // A list without rows has nothing to pick from.
  if ((!list || list->Count() == 0) && !effect && !nebula) count = 0;
  // A minimum of 3 makes InUse return the full count, whatever the space junk setting.
  if (effect) m_minDensity = 3;
  if (nebula) m_nebula = true;
  // The fade distance is the length from the box's centre to a corner: half-sizes of 300, 400 and
  // 0 give 500. 0 turns the fade off.
  const float fade = noFade ? 0.0f : std::sqrt(LengthSquared(m_extent));
  Place(count, [&](int32_t, const float spin[3]) -> ParticleFieldObject* {
    if (list) {
      // The modulo needs a list with rows; an empty one has already set the count to 0, so this
      // callback never runs for it.
      const FXStringList* row = list->GetRow(static_cast<int>(RandomU32() % static_cast<uint32_t>(list->Count())));
      auto* object = new MeshParticleObject(row->Word(0), row->Word(1));
      StartTumbling(object, spin);
      return object;
    }
    if (nebula) return new FXNebulaParticleObject(*nebula);
    return new FXEventParticleObject(name, fade);
  });
}

ParticleField::ParticleField(const ParticleField& other)
    : GKObject(other),
      m_minDensity(other.m_minDensity),
      m_extent(other.m_extent),
      m_wrapInterval(other.m_wrapInterval),
      m_grid(other.m_grid),
      m_nebula(other.m_nebula),
      m_name(other.m_name),
      m_noFade(other.m_noFade) {
  // The wrap timer is not copied, so the new field starts a full interval. Place stores no null
  // objects, so each index below Count() can be cloned without a check.
  Place(other.Count(), [&](int32_t j, const float spin[3]) -> ParticleFieldObject* {
    auto* object = static_cast<ParticleFieldObject*>(other.m_objects[static_cast<size_t>(j)]->Clone());
    if (object) StartTumbling(object, spin);
    return object;
  });
}

ParticleField::~ParticleField() = default;

GKObject* ParticleField::Clone() { return new ParticleField(*this); }

template <class MakeObject>
void ParticleField::Place(int32_t count, MakeObject&& make) {
  // Has to come before the first draw, or the layout would depend on what used the random source
  // earlier.
  RandomSeed(kFieldSeed);
  m_objects.clear();
  if (count <= 0) return;
  m_objects.reserve(static_cast<size_t>(count));
  // The particles' effects share one build: each on its own could make the
  // most one build makes. A field larger than that may still give each
  // particle an emitter.
  FXBuildShare builds(std::max(kFXMaxBuiltEmitters, static_cast<size_t>(count)));
  const FXBuildScope build(builds);
  // Cells along one edge, the cube root rounded down: 100 objects give 4 cells, so a layer holds
  // 16 and the last object (j = 99) sits in layer 6.
  const int32_t cells = std::max(1, static_cast<int32_t>(std::floor(std::pow(static_cast<float>(count), 1.0f / 3.0f))));
  // The cell edge comes from the x half-size and serves the three axes. A half-size of 200 with 4
  // cells gives 100, so the first cell's centre is at 50 - 200 = -150.
  const float c = 2 * m_extent.x / static_cast<float>(cells);
  for (int32_t j = 0; j < count; ++j) {
    // The order of the draws is part of the layout: the first goes to z and the last to x.
    // Swapping them moves the objects of existing fields.
    const float u1 = Draw01(), u2 = Draw01(), u3 = Draw01();
    Float3 p;
    if (m_grid) {
      // x counts fastest, then y; z keeps counting past the box.
      const int32_t ix = j % cells, iy = (j / cells) % cells, iz = j / (cells * cells);
      p.x = c / 2 - m_extent.x + c * static_cast<float>(ix) + (u3 - 0.5f) * 2;
      p.y = c / 2 - m_extent.y + c * static_cast<float>(iy) + (u2 - 0.5f) * 2;
      p.z = c / 2 - m_extent.z + c * static_cast<float>(iz) + (u1 - 0.5f) * 2;
    } else {
      p = {m_extent.x * (2 * u3 - 1), m_extent.y * (2 * u2 - 1), m_extent.z * (2 * u1 - 1)};
    }
    const float e1 = Draw01(), e2 = Draw01(), e3 = Draw01();
    // Each spin component lies in [-0.5, 0.5), so objects turn either way.
    const float spin[3] = {e3 - 0.5f, e2 - 0.5f, e1 - 0.5f};
    ParticleFieldObject* object = make(j, spin);
    if (!object) continue;
    // Set after the callback, so it replaces the position a copied object brought along.
    object->m_pos = p;
    m_objects.emplace_back(object);
  }
}

void ParticleField::StartTumbling(ParticleFieldObject* object, const float spin[3]) {
  const Float3 w{spin[0], spin[1], spin[2]};
  object->SetAngularVelocity(w);
  // Turns the object by up to 4 time units of its own spin, so that objects do not start out
  // aligned.
  object->m_orient.IntegrateAngularVelocity(w * (4 * Draw01()));
  const int32_t now = g_game_clock ? g_game_clock->time : 0;
  // Sets the last move 0 to 999 clock units back. The subtraction is unsigned so that a small
  // clock value wraps instead of overflowing a signed integer.
  object->m_lastmove = static_cast<int32_t>(static_cast<uint32_t>(now) - RandomU32() % 1000u);
  object->Update(0);
}

// The level counts in thirds: 100 objects at setting 1 give 33, at 2 give 66 and at 3 give 100.
// The clamp holds higher settings to the count, and 64 bits keep the product from overflowing.
int32_t ParticleField::InUse() const {
  const int64_t count = Count();
  const int64_t level = std::max<int64_t>(m_minDensity, m_nebula ? 3 : g_fx_settings.rDoSpaceJunk);
  return static_cast<int32_t>(std::clamp<int64_t>(count * level / 3, 0, count));
}

void ParticleField::SetColor(const Float4& rgba) {
  for (const std::unique_ptr<ParticleFieldObject>& object : m_objects) object->SetColor(&rgba);
}

void ParticleField::Update(float dt) {
  if (m_objects.empty()) return;
  m_wrapTimer += dt;
  const int32_t inUse = InUse();
  // When the camera check below returns, the timer keeps its value, so the wrap is tried again on
  // the next call; until it succeeds the objects are neither moved nor updated.
  if (m_wrapTimer >= m_wrapInterval) {
    const Float3 camera = g_supervisor ? g_supervisor->m_camerapos : Float3{};
    // Far outside the world (or not a place at all) the field waits.
    for (float axis : {camera.x, camera.y, camera.z})
      if (!(std::fabs(axis) <= kWorldLimit)) return;
    for (int32_t i = 0; i < inUse; ++i) {
      ParticleFieldObject* object = m_objects[static_cast<size_t>(i)].get();
      const Float3 l = object->m_pos - camera;
      const Float3 wrapped{WrapAxis(l.x, m_extent.x), WrapAxis(l.y, m_extent.y), WrapAxis(l.z, m_extent.z)};
      // Written only on a change, since adding the camera back to an unchanged offset could shift
      // the object by a rounding error.
      if (wrapped.x != l.x || wrapped.y != l.y || wrapped.z != l.z) object->m_pos = camera + wrapped;
    }
    m_wrapTimer = 0;
  }
  for (int32_t i = 0; i < inUse; ++i) {
    ParticleFieldObject* object = m_objects[static_cast<size_t>(i)].get();
    // Move comes first because the objects' Update hands m_pos on to the mesh or effect they hold.
    object->Move(dt);
    object->Update(dt);
  }
}

void ParticleField::Render(GKGL* gl, int pass) {
  if (!gl || gl->GetOption(kOptionPassKind) == kPassGlow) return;
  const int32_t inUse = InUse();
  for (int32_t i = 0; i < inUse; ++i) m_objects[static_cast<size_t>(i)]->Render(gl, pass);
  ParticleFieldBatch* batch = g_particle_field_batch;
  // Sprites add nothing in pass 0, so the batch is left for a later pass.
  if (pass == 0 || !batch || batch->IsEmpty()) return;
  if (SuperMaterial* material = batch->m_primitive.material) {
    material->LoadTextures();
    gl->SetMaterial(material);
  }
  gl->DrawPrimitive(&batch->m_primitive, 1);
  // Without this the same quads would be drawn again by the next field or frame, and the batch
  // would fill up.
  batch->Clear();
}
