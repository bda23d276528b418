/*
 * Runs particles that each own an emitter cloned from a named definition. AddParticle builds the
 * emitter under a scope on the shared budget m_builds, and Update ages and moves the particle,
 * hands its position to the emitter and runs it. Live particles fill m_pinfo from 0 to m_count - 1
 * without gaps; RemoveParticle keeps it so, deletes the emitter and returns its share of the
 * budget.
 */
#include "gk/fx/fxemitterparticles.h"

#include "gk/fx/fxdefinition.h"
#include "gk/fx/fxemitter.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsolidparticles.h"
#include "gk/fx/fxvalues.h"
#include "gk/random.h"

namespace {

constexpr int32_t kEmitterGrowthStep = 256;

}  // namespace

FXEmitterParticles::FXEmitterParticles(const FXDefinition& definition) : FXParticleGroup(definition) {
  m_velocityDamper = FXReadFloat(definition.Get("VelocityDamper"));
  const char* value = definition.Get("FinalTime");
  m_finalTime = value ? FXReadFloat(value) : 1.0f;
  const char* name = definition.Get("EmitterName");
  if (!name || !g_fxinfo) return;
  // A definition wins over a list of the same name. A name that is neither leaves both members
  // empty, and AddParticle then adds nothing.
  if (g_fxinfo->FindDefinition(name)) {
    m_emitterName = name;
  } else if (FXInfoList* list = g_fxinfo->FindList(name)) {
    for (int row = 0; row < list->Count(); ++row)
      if (const char* word = list->GetRow(row)->Word(0)) m_emitterList.emplace_back(word);
  }
}

FXEmitterParticles::~FXEmitterParticles() {
  ClearParticles();
  std::free(m_pinfo);
}

void FXEmitterParticles::AddParticle(const Float3* position, const Float3* velocity,
                                     const Float3* inheritedVelocity, float scale, float age) {
  if (m_adding || !g_fxinfo || !g_fxfactory || m_count >= kFXMaxParticlesPerGroup) return;
  if (!m_emitterList.empty()) {
    // The two lowest bits of the draw are dropped before the modulo: with 3 names, a draw of 14
    // gives 14 / 4 = 3, and 3 % 3 picks entry 0.
    m_current = m_emitterList[(RandomU32() / 4) % m_emitterList.size()];
  } else {
    m_current = m_emitterName;
  }
  const FXDefinition* definition = m_current.empty() ? nullptr : g_fxinfo->FindDefinition(m_current.c_str());
  if (!definition) return;
  m_adding = true;
  const float particleScale = scale * m_scale;
  // Read before the build so that the difference afterwards is this particle's own part: 10 before
  // and 13 after give built = 3. The inner block must end first, because the share gets its new
  // count only when the scope is destroyed.
  const size_t held = m_builds->Emitters();
  FXEmitter* emitter = nullptr;
  {
    // Each particle's emitter is built anew, as an event is: at most what
    // one build makes, from what the particles of every group carry.
    const FXBuildScope build(*m_builds, kFXMaxBuiltEmitters);
    if (!FXBuildSpent()) emitter = g_fxfactory->CloneEmitter(definition);
    if (emitter) emitter->SetScale(particleScale);
  }
  if (!emitter) {
    m_adding = false;
    return;
  }
  const int32_t i = m_count++;
  // m_count already includes the new particle, so a capacity of 256 grows at index 255, one
  // particle early. The reference into the array is taken after this, as growing may move it.
  if (m_count >= m_capacity && m_capacity < kFXMaxParticlesPerGroup) {
    const int32_t capacity = FXGrownCapacity(m_capacity, kEmitterGrowthStep);
    FXGrowArray(m_pinfo, capacity, "m_pinfo", __LINE__);
    m_capacity = capacity;
  }
  EmitterParticleInfo& info = m_pinfo[i];
  info = EmitterParticleInfo{};
  info.age = age;
  info.velocity = *velocity + *inheritedVelocity;
  info.damping = FXDamping(m_velocityDamper, m_finalTime, *velocity);
  info.position = *position;
  info.scale = particleScale;
  info.emitter = emitter;
  // Marks the particle as done for the current time, so an Update loop that reaches it in the same
  // frame does not age or move it.
  info.stamp = Now();
  info.built = m_builds->Emitters() - held;
  emitter->SetVelocity(info.velocity);
  emitter->m_position = *position;
  // Without a velocity of its own the emitter keeps the identity.
  QuatFromTo(emitter->m_orientation, Float3{0, 0, 1}, *velocity);
  emitter->Update(0);
  m_adding = false;
}

// The last particle fills the gap, so order is not kept and slot i may now hold another particle:
// a loop must look at i again before going on.
void FXEmitterParticles::RemoveParticle(int32_t i) {
  delete m_pinfo[i].emitter;
  m_builds->GiveBack(m_pinfo[i].built);
  --m_count;
  if (i != m_count) m_pinfo[i] = m_pinfo[m_count];
}

void FXEmitterParticles::ClearParticles() {
  for (int32_t i = 0; i < m_count; ++i) {
    delete m_pinfo[i].emitter;
    m_builds->GiveBack(m_pinfo[i].built);
  }
  m_count = 0;
}

void FXEmitterParticles::Update(float dt) {
  const int32_t now = Now();
  int32_t i = 0;
  while (i < m_count) {
    EmitterParticleInfo& info = m_pinfo[i];
    if (info.stamp == now) {
      ++i;
      continue;
    }
    info.age += dt;
    // Checked before the move: with m_finalTime 1, an age of 0.98 and dt of 0.03 the particle goes
    // at 1.01 without running its emitter again.
    if (info.age >= m_finalTime) {
      RemoveParticle(i);
      continue;
    }
    info.stamp = now;
    // The move uses the velocity from before damping: velocity 10, damping 2 and dt 0.5 move it by
    // 5 and leave 9.
    info.position = info.position + dt * info.velocity;
    info.velocity = info.velocity - dt * info.damping;
    info.emitter->m_position = info.position;
    // The emitter may feed this very group, which may move the array: look
    // the particle up again afterwards.
    const int finished = info.emitter->Update(dt) == 0;
    if (finished) {
      RemoveParticle(i);
      continue;
    }
    ++i;
  }
}
