/*
 * Simulates and draws particles that are whole shapes, kept in a dense array whose first m_count
 * slots are live. AddParticle takes a slot through Reserve and sets its starting state through
 * Fill; Update ages, moves and removes particles; Render evaluates the size at each particle's age
 * and draws it under its own pushed matrix. Planes change only the drawing, while cylinders add a
 * length, a second radius and lights held in an array parallel to the slots. Removal moves the
 * last particle into the gap, so a slot index does not identify a particle for long.
 */
#include "gk/fx/fxsolidparticles.h"

#include <algorithm>
#include <cmath>

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxmaterial.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxshared.h"
#include "gk/fx/fxvalues.h"
#include "gk/fx/particles.h"
#include "gk/gkenvelope.h"
#include "gk/gkmatrix.h"
#include "gk/scene/gklight.h"
#include "include/gkgl.h"

namespace {

constexpr int32_t kSolidGrowthStep = 256;
constexpr int kLightsPerParticle = 4;

// The fallback serves only an absent key. A value with too few numbers is filled up with zeros: "1
// 2" gives (1, 2, 0).
Float3 ReadVector(const FXDefinition& definition, const char* key, const Float3& fallback) {
  const char* value = definition.Get(key);
  if (!value) return fallback;
  float v[3] = {0, 0, 0};
  FXReadFloats(value, v, 3);
  return {v[0], v[1], v[2]};
}

float NoNaN(float value) { return std::isnan(value) ? 0.0f : value; }

}  // namespace

// A higher quality or a larger size stretches the distance each level covers. For a sphere of size
// 1 at distance 40 and factor 1, quality 3 gives k = 16 and 40 / 16 = 2.5, so level 2; quality 1
// gives k = 6 and 6.67, which is capped at the coarsest level. The range is tested before the cast
// because converting an infinite or NaN float to int is undefined.
int ParticleDetailLevel(float distance, float detailFactor, float size, int quality, int perQuality) {
  const int k = quality * perQuality / 3 + 1;
  const float level = distance * detailFactor / (static_cast<float>(k) * size);
  // A size of 0 (and anything not a number) is as far as it gets.
  if (!(level < kParticleDetailLevels)) return kParticleDetailLevels - 1;
  if (level < 0) return 0;
  return static_cast<int>(level);
}

// The curve is read first because the last fallback for finalTime needs its peakTime. The envelope
// comes back as a raw pointer, which the calling constructor keeps and its destructor deletes.
void FXReadShapeKeys(const FXDefinition& definition, FXSizeCurve& size, GKEnvelope*& envelope, float& damper) {
  size.Read(definition);
  envelope = FXParticleGroup::ReadEnvelope(definition);
  if (const char* value = definition.Get("FinalTime"))
    size.finalTime = FXReadFloat(value);
  else if (envelope)
    size.finalTime = envelope->Key(envelope->KeyCount() - 1).time;
  else
    size.finalTime = size.peakTime + 1;
  damper = FXReadFloat(definition.Get("VelocityDamper"));
}

// Evaluating moves the envelope's current values to this age, so a pointer from Current() must not
// be kept across calls.
float FXEnvelopeChannel(GKEnvelope* envelope, float age, int channel) {
  if (!envelope || channel < 0 || channel >= envelope->Channels()) return 0;
  envelope->Evaluate(age);
  const float* current = envelope->Current();
  return current ? current[channel] : 0.0f;
}

// The loss is constant, not proportional to the speed left. With damper 1, FinalTime 2 and
// velocity 10 it is 5 per second, so the particle's own motion is used up just as its life ends
// and only the inherited part remains; a damper above 1 turns it back before then.
Float3 FXDamping(float damper, float finalTime, const Float3& velocity) {
  return finalTime > 0 ? (damper / finalTime) * velocity : Float3{};
}

// ---- spheres ----

FXSphereParticles::FXSphereParticles(const FXDefinition& definition) : FXParticleGroup(definition) {
  FXReadShapeKeys(definition, m_size, m_envelope, m_velocityDamper);
  const float detail = FXReadFloat(definition.Get("Detail"));
  // A larger "Detail" keeps finer shapes at a distance: 2 gives a factor of 0.5, which halves the
  // computed level.
  m_detailFactor = detail > 0 ? 1 / detail : 1.0f;
  m_minSpin = ReadVector(definition, "MinAngularVelocity", {});
  // Falling back to the minimum gives every particle the same spin when only the minimum is set.
  m_maxSpin = ReadVector(definition, "MaxAngularVelocity", m_minSpin);
  m_rotation = ReadVector(definition, "Rotation", {});
}

FXSphereParticles::~FXSphereParticles() {
  std::free(m_pinfo);
  delete m_envelope;
}

void FXSphereParticles::Grow(int32_t capacity) { FXGrowArray(m_pinfo, capacity, "m_pinfo", __LINE__); }

// Grows as soon as the count reaches the capacity, so below the cap a spare slot remains after
// each call. Growing may move m_pinfo, so pointers and references into it have to be taken
// afterwards.
int32_t FXSphereParticles::Reserve() {
  if (m_count >= kFXMaxParticlesPerGroup) return -1;
  const int32_t i = m_count++;
  if (m_count >= m_capacity && m_capacity < kFXMaxParticlesPerGroup) {
    const int32_t capacity = FXGrownCapacity(m_capacity, kSolidGrowthStep);
    // m_capacity still holds the old value during this call; the cylinder's Grow uses it to find
    // which light slots are new.
    Grow(capacity);
    m_capacity = capacity;
  }
  return i;
}

void FXSphereParticles::Fill(int32_t i, const Float3& position, const Float3& velocity, const Float3& inherited,
                             float scale, float age) {
  SolidParticleInfo& info = m_pinfo[i];
  info = SolidParticleInfo{};
  info.age = age;
  info.velocity = velocity + inherited;
  info.position = position;
  // Identity for a particle without a velocity of its own.
  QuatFromTo(info.orientation, Float3{0, 0, 1}, velocity);
  info.damping = FXDamping(m_velocityDamper, m_size.finalTime, velocity);
  // One random number serves all three components, so the spin lies on the line between the two
  // limits: from (0, 0, 0) to (0, 2, 4), u = 0.5 gives (0, 1, 2).
  const float u = static_cast<float>(FXRandom());
  const Float3 spin = m_minSpin + u * (m_maxSpin - m_minSpin);
  // Into the particle's own frame: the transpose of its orientation.
  Matrix3 m;
  QuatToMatrix3(m, info.orientation);
  info.spin = {m.m[0][0] * spin.x + m.m[1][0] * spin.y + m.m[2][0] * spin.z,
               m.m[0][1] * spin.x + m.m[1][1] * spin.y + m.m[2][1] * spin.z,
               m.m[0][2] * spin.x + m.m[1][2] * spin.y + m.m[2][2] * spin.z};
  // Applied once, and only after the spin was converted, so "Rotation" changes the starting pose
  // but not the stored spin.
  info.orientation.IntegrateAngularVelocity(m_rotation);
  info.scale = scale * m_scale;
  // Stamping it now makes an Update in the same game tick pass over the new particle, which then
  // starts ageing on a later tick.
  info.stamp = Now();
}

void FXSphereParticles::AddParticle(const Float3* position, const Float3* velocity,
                                    const Float3* inheritedVelocity, float scale, float age) {
  const int32_t i = Reserve();
  if (i >= 0) Fill(i, *position, *velocity, *inheritedVelocity, scale, age);
}

// Fills the gap from the end, so the cost is constant but the order is not kept. The index must be
// that of a live particle.
void FXSphereParticles::RemoveParticle(int32_t i) {
  --m_count;
  if (i != m_count) m_pinfo[i] = m_pinfo[m_count];
}

void FXSphereParticles::ClearParticles() { m_count = 0; }

void FXSphereParticles::Update(float dt) {
  const int32_t now = Now();
  int32_t i = 0;
  while (i < m_count) {
    SolidParticleInfo& info = m_pinfo[i];
    // The stamp makes repeated calls within one game time harmless: a particle is advanced by dt
    // once, however often the group is updated.
    if (info.stamp == now) {
      ++i;
      continue;
    }
    info.age += dt;
    if (info.age >= m_size.finalTime) {
      // Slot i now holds the former last particle: look at it again.
      RemoveParticle(i);
      continue;
    }
    info.stamp = now;
    info.position = info.position + dt * info.velocity;
    info.velocity = info.velocity - dt * info.damping;
    info.orientation.IntegrateAngularVelocity(dt * info.spin);
    ++i;
  }
}

// An envelope, where there is one, replaces the size curve entirely; its channel 0 is the size
// before scaling.
float FXSphereParticles::SizeAt(float age, float scale) {
  if (m_envelope) return NoNaN(FXEnvelopeChannel(m_envelope, age, 0) * scale);
  return NoNaN(m_size.Size(age, scale));
}

// Passing this test guarantees what the drawing code relies on: a material that is not null and a
// quality of 1 to 3. The shared quad has to exist even for kinds that draw another shape.
bool FXSphereParticles::CanDraw(int pass) const {
  return m_material && m_count > 0 && pass != 0 && EffectsQuality() != 0 && ParticleQuad();
}

// The age is set on the group's one material before each particle's draw, which is why these
// shapes are not batched. EndPass is called only for passes that BeginPass accepted; the first
// refusal ends the loop.
void FXSphereParticles::DrawPasses(GKGL* gl, GKPrimitive* prim, float age, int32_t kind) {
  m_material->SetAge(age * m_ageScale);
  prim->material = m_material->GetSuperMaterial();
  for (int32_t n = 0; m_material->BeginPass(gl, n, kind, 0); ++n) {
    gl->DrawPrimitive(prim, 1);
    m_material->EndPass(gl, kind);
  }
}

void FXSphereParticles::Render(GKGL* gl, int pass) {
  if (!CanDraw(pass)) return;
  const int32_t kind = gl->GetOption(kOptionScenePass);
  const int quality = EffectsQuality();
  Float3 eye, target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  for (int32_t i = 0; i < m_count; ++i) {
    const SolidParticleInfo& info = m_pinfo[i];
    const float size = SizeAt(info.age, info.scale);
    gl->PushMatrix();
    gl->Translate(&info.position);
    const Float3 scale{size, size, size};
    gl->Scale(&scale);
    // Spheres are drawn without their orientation.
    const float distance = std::sqrt(LengthSquared(eye - info.position));
    // Uses the size as drawn, so a shrinking particle gets coarser even when the eye stays still.
    const int level = ParticleDetailLevel(distance, m_detailFactor, size, quality, 15);
    DrawPasses(gl, ParticleSphere(level), info.age, kind);
    gl->PopMatrix();
  }
}

// ---- planes ----

void FXPlaneParticles::Render(GKGL* gl, int pass) {
  if (!CanDraw(pass)) return;
  const int32_t kind = gl->GetOption(kOptionScenePass);
  for (int32_t i = 0; i < m_count; ++i) {
    const SolidParticleInfo& info = m_pinfo[i];
    const float size = SizeAt(info.age, info.scale);
    gl->PushMatrix();
    gl->Translate(&info.position);
    gl->RotateQuaternion(&info.orientation);
    const Float3 scale{size, size, size};
    gl->Scale(&scale);
    DrawPasses(gl, ParticleQuad(), info.age, kind);
    gl->PopMatrix();
  }
}

// ---- cylinders ----

FXCylinderParticles::FXCylinderParticles(const FXDefinition& definition) : FXSphereParticles(definition) {
  // Copying the whole curve gives the length the same timing and scale type as the radius; only
  // the three values are then replaced. Each missing value repeats the stage before it, so
  // "LengthInitial" 5 alone gives a constant 5.
  m_length = m_size;
  const char* value = definition.Get("LengthInitial");
  m_length.initial = value ? FXReadFloat(value) : 1.0f;
  value = definition.Get("LengthPeak");
  m_length.peak = value ? FXReadFloat(value) : m_length.initial;
  value = definition.Get("LengthFinal");
  m_length.final = value ? FXReadFloat(value) : m_length.peak;

  // The near radius follows the far one stage by stage unless it is given.
  m_radius2 = m_size;
  value = definition.Get("Radius2Initial");
  m_radius2.initial = value ? FXReadFloat(value) : m_size.initial;
  value = definition.Get("Radius2Peak");
  // Following stops once the radii differ. With sizes 1, 2, 3 and no Radius2 keys the near radius
  // is also 1, 2, 3; with only "Radius2Initial" 0.5 it stays 0.5 throughout.
  m_radius2.peak = value ? FXReadFloat(value) : m_radius2.initial == m_size.initial ? m_size.peak : m_radius2.initial;
  value = definition.Get("Radius2Final");
  m_radius2.final = value ? FXReadFloat(value) : m_radius2.peak == m_size.peak ? m_size.final : m_radius2.peak;

  // Has to come after the near radius has copied the curve. With an envelope these values no
  // longer shape the particle; they serve as the largest radius when AddParticle sizes the lights.
  if (m_envelope) m_size.initial = m_size.peak = m_size.final = m_envelope->GetMaxValue(1);
  m_tapered = m_envelope || m_radius2.initial != m_size.initial || m_radius2.peak != m_size.peak ||
              m_radius2.final != m_size.final;
  // Two channels give only length and radius, so both ends share the radius and the plain cylinder
  // will do.
  if (m_envelope && m_envelope->Channels() == 2) m_tapered = false;
}

FXCylinderParticles::~FXCylinderParticles() {
  if (m_lights) {
    // Runs over the capacity, not the count, because Grow creates lights for unused slots too.
    for (int32_t i = 0; i < kLightsPerParticle * m_capacity; ++i) delete m_lights[i];
    std::free(m_lights);
  }
}

void FXCylinderParticles::Grow(int32_t capacity) {
  FXSphereParticles::Grow(capacity);
  if (!HasLights()) return;
  FXGrowArray(m_lights, kLightsPerParticle * capacity, "m_lights", __LINE__);
  // Creates lights only for the added slots: going from 256 to 512 particles fills entries 1024 to
  // 2047 and leaves the earlier lights alone.
  for (int32_t i = kLightsPerParticle * m_capacity; i < kLightsPerParticle * capacity; ++i) {
    auto* light = new GKLight(1);
    for (int c = 0; c < 3; ++c) light->m_lightcolor[c] = m_lightColor[c];
    m_lights[i] = light;
  }
}

// Envelope channels are length, far radius and near radius, in that order. The result excludes the
// particle's scale, which callers multiply in.
FXCylinderParticles::Shape FXCylinderParticles::EvalShape(float age) {
  Shape shape;
  if (m_envelope) {
    shape.length = FXEnvelopeChannel(m_envelope, age, 0);
    shape.radius = FXEnvelopeChannel(m_envelope, age, 1);
    shape.second = m_tapered ? FXEnvelopeChannel(m_envelope, age, 2) : shape.radius;
  } else {
    shape.length = m_length.Size(age, 1);
    shape.radius = m_size.Size(age, 1);
    shape.second = m_radius2.Size(age, 1);
  }
  shape.length = NoNaN(shape.length);
  shape.radius = NoNaN(shape.radius);
  shape.second = NoNaN(shape.second);
  return shape;
}

void FXCylinderParticles::AddParticle(const Float3* position, const Float3* velocity,
                                      const Float3* inheritedVelocity, float scale, float age) {
  const int32_t i = Reserve();
  if (i < 0) return;
  // Only the radius is set here; position, range and falloff are written by Update, which does so
  // for all live particles whatever their stamp.
  if (HasLights()) {
    const float radius = std::max({m_size.initial, m_size.peak, m_size.final}) * scale * m_lightScale * 6;
    for (int k = 0; k < kLightsPerParticle; ++k) {
      GKLight* light = m_lights[kLightsPerParticle * i + k];
      light->SetRadius(radius);
      light->Post(kSceneList);
    }
  }
  Fill(i, *position, *velocity, *inheritedVelocity, scale, age);
}

void FXCylinderParticles::ClearParticles() {
  // Must run before the count is cleared, since the count tells which lights are posted. The
  // lights themselves stay allocated for reuse.
  if (HasLights())
    for (int32_t i = 0; i < kLightsPerParticle * m_count; ++i) m_lights[i]->Unpost(kSceneList);
  m_count = 0;
}

void FXCylinderParticles::Update(float dt) {
  // The base Update moves particles between slots but not their lights. That works because every
  // live slot's lights are placed afresh below, and the slots given up at the end are unposted:
  // from 5 particles to 3, lights 12 to 19.
  const int32_t before = m_count;
  FXSphereParticles::Update(dt);
  if (!HasLights()) return;
  for (int32_t i = 0; i < m_count; ++i) {
    const SolidParticleInfo& info = m_pinfo[i];
    const float r = EvalShape(info.age).radius * info.scale;
    Matrix3 m;
    QuatToMatrix3(m, info.orientation);
    const Float3 x{m.m[0][0], m.m[0][1], m.m[0][2]};
    const Float3 y{m.m[1][0], m.m[1][1], m.m[1][2]};
    const Float3 at[kLightsPerParticle] = {info.position + r * x, info.position - r * x, info.position + r * y,
                                           info.position - r * y};
    // The falloff terms below are those of (1 + d / range) squared: a range of 4 gives 1, 0.5 and
    // 0.0625.
    const float range = r * m_lightScale * 6;
    for (int k = 0; k < kLightsPerParticle; ++k) {
      GKLight* light = m_lights[kLightsPerParticle * i + k];
      light->m_pos = at[k];
      light->m_range = range;
      light->m_falloff[0] = 1;
      // A light of no range reaches nothing; its terms stay finite.
      light->m_falloff[1] = range > 0 ? 2 / range : 0.0f;
      light->m_falloff[2] = range > 0 ? 1 / (range * range) : 0.0f;
    }
  }
  for (int32_t i = kLightsPerParticle * m_count; i < kLightsPerParticle * before; ++i)
    m_lights[i]->Unpost(kSceneList);
}

void FXCylinderParticles::Render(GKGL* gl, int pass) {
  if (!CanDraw(pass)) return;
  const int32_t kind = gl->GetOption(kOptionScenePass);
  const int quality = EffectsQuality();
  Float3 eye, target, up;
  gl->GetLookAt(2, &eye, &target, &up);
  for (int32_t i = 0; i < m_count; ++i) {
    const SolidParticleInfo& info = m_pinfo[i];
    const Shape shape = EvalShape(info.age);
    const float length = shape.length * info.scale;
    const float radius = shape.radius * info.scale;
    const float second = shape.second * info.scale;
    const float distance = std::sqrt(LengthSquared(eye - info.position));
    // The wider end decides the detail; the length plays no part.
    const int level = ParticleDetailLevel(distance, m_detailFactor, std::max(radius, second), quality, 10);
    gl->PushMatrix();
    gl->Translate(&info.position);
    gl->RotateQuaternion(&info.orientation);
    GKPrimitive* prim;
    if (m_tapered) {
      const Float3 scale{1, 1, length};
      gl->Scale(&scale);
      // The radii are written into the shared taper of this level, so this must directly precede
      // the draw, and x and y stay unscaled. A plain cylinder gets its radius from the matrix
      // instead.
      RescaleParticleTaper(level, radius, second);
      prim = ParticleTaper(level);
    } else {
      const Float3 scale{radius, radius, length};
      gl->Scale(&scale);
      prim = ParticleCylinder(level);
    }
    DrawPasses(gl, prim, info.age, kind);
    gl->PopMatrix();
  }
}
