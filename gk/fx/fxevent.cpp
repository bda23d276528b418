/*
 * Builds the emitters of one named effect, runs them together each frame and finishes once none of
 * them reports itself alive. Both constructors count their emitters in a build scope, record the
 * number in m_built and pass each emitter through Append. Mode and intensity are stored here as
 * well as passed on, so that Update can restore them after a quality shutoff.
 */
#include "gk/fx/fxevent.h"

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/fxvalues.h"

FXEvent::FXEvent(const char* effectName, float scale, float delay, int32_t nesting)
    : m_effectName(effectName ? effectName : ""), m_delay(delay), m_scale(scale), m_nesting(nesting) {
  const FXBuildScope build;
  // The event may be built inside another build whose count is already above 0, so only the
  // difference is its own: 7 before and 10 after give m_built = 3.
  const size_t before = FXLastBuildEmitters();
  // The event draws nothing itself.
  m_visible = 0;
  const FXEffectInfo* effect = g_fxinfo && effectName ? g_fxinfo->FindEffect(effectName) : nullptr;
  if (!effect) {
    m_finished = true;
    return;
  }
  for (int i = 0; i < effect->Count(); ++i) {
    FXEmitter* emitter = g_fxfactory ? g_fxfactory->CloneEffectEmitter(effect, i) : nullptr;
    if (emitter) {
      // Counted only once the part has proved to be an emitter; a refused one is not owned by the
      // event yet and must be deleted here.
      if (!FXTakeEmitter(effectName)) {
        delete emitter;
        break;
      }
      Append(emitter);
      continue;
    }
    // A settings definition sets the quality level below which the effect
    // stays off; the last one given holds.
    const FXDefinition* definition = effect->Definition(i);
    if (definition && definition->Type() == kFXMat) {
      const char* shutoff = definition->Get("QualityShutoff");
      if (shutoff && *shutoff) m_qualityShutoff = FXReadInt(shutoff);
    }
  }
  m_built = FXLastBuildEmitters() - before;
}

FXEvent::FXEvent(const FXEvent& other)
    : GK3DObject(other),
      m_effectName(other.m_effectName),
      m_delay(other.m_delay),
      m_scale(other.m_scale),
      m_qualityShutoff(other.m_qualityShutoff),
      m_nesting(other.m_nesting) {
  // The copy is built again from the definitions, which would make it whole
  // where a shared budget cut the original short: it makes no more than
  // the original holds.
  FXBuildShare original(other.m_built);
  // Counts from 0 on its own share, so the copy uses nothing of a build around it. The share is
  // declared first because the scope writes back to it when destroyed.
  const FXBuildScope build(original);
  const size_t before = FXLastBuildEmitters();
  for (const std::unique_ptr<FXEmitter>& emitter : other.m_emitters) {
    if (!FXTakeEmitter(m_effectName.c_str())) break;
    if (FXEmitter* copy = emitter->Clone()) Append(copy);
  }
  m_built = FXLastBuildEmitters() - before;
}

FXEvent::~FXEvent() { m_emitters.clear(); }

void FXEvent::Append(FXEmitter* emitter) {
  // Set before the other calls, so the depth is known if one of them builds inner parts.
  emitter->m_nesting = m_nesting;
  emitter->SetScale(m_scale);
  emitter->SetDelay(m_delay);
  m_emitters.emplace_back(emitter);
}

GKObject* FXEvent::Clone() { return new FXEvent(*this); }

void FXEvent::Post(int list) {
  SetMode(1);
  GKObject::Post(list);
}

// Only the mode changes: Update does not test m_mode, so the emitters still run when it is called
// and can still finish.
void FXEvent::Unpost(int list) {
  SetMode(-1);
  GKObject::Unpost(list);
}

void FXEvent::SetMode(int mode) {
  m_mode = mode;
  for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) emitter->SetMode(mode);
}

void FXEvent::SetIntensity(float intensity) {
  m_intensity = intensity;
  for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) emitter->SetIntensity(intensity);
}

void FXEvent::SetVelocity(const Float3& velocity) {
  for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) emitter->SetVelocity(velocity);
}

void FXEvent::Update(float dt) {
  if (m_finished) return;
  Float3 position;
  Quat orientation;
  GetWorldTransform(&position, &orientation);
  if (m_qualityShutoff > 0) {
    // The level itself counts as off: with a shutoff of 2, quality 2 is off and 3 is on. The
    // default of 0 skips the test.
    if (m_qualityShutoff >= EffectsQuality()) {
      // The emitters are silenced once, on the first frame below the limit. While off they are not
      // updated, so their time stands still and the event cannot finish.
      if (m_switchedOff) return;
      // Silenced, but the mode and intensity to come back to are kept.
      m_switchedOff = true;
      for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) {
        emitter->SetMode(-1);
        emitter->SetIntensity(0);
      }
      return;
    }
    if (m_switchedOff) {
      m_switchedOff = false;
      for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) {
        emitter->SetMode(m_mode);
        emitter->SetIntensity(m_intensity);
      }
    }
  }
  // Every emitter is updated even after one has reported itself alive. An event without emitters
  // finishes on its first full update.
  bool alive = false;
  for (const std::unique_ptr<FXEmitter>& emitter : m_emitters) {
    emitter->m_position = position;
    emitter->m_orientation = orientation;
    // With a parent, its velocity replaces each frame what SetVelocity passed on; without one,
    // that value stands.
    if (m_parent) emitter->SetVelocity(m_parent->m_velocity);
    if (emitter->Update(dt) != 0) alive = true;
  }
  if (!alive) m_finished = true;
}
