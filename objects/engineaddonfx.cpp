// What the engine shows and plays: its running, turbo and blow-off sounds,
// and the exhaust effects at the ship's exhaust points.
#include <algorithm>
#include <cmath>
#include <utility>

#include "gk/fx/fxemitter.h"
#include "gk/scene/gk3dobject.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/supervisor/supervisor.h"
#include "objects/engineaddon.h"
#include "objects/object.h"
#include "objects/stdobject.h"
#include "objects/stdship.h"

namespace {

constexpr float kFadeOut = 0.05f;
// Held low because the load feeds the engine pitch directly: with the default frequencies a load
// of 4 already gives 22050 + 66150 * 4 = 286650.
constexpr float kMaxLoad = 4.0f;
constexpr float kIdleExhaust = 0.1f;
// A half turn about the y axis: the effect points backward.
constexpr Quat kExhaustTurn{0, 1, 0, 0};

}  // namespace

void FadeOutSound(GK3DSoundObject*& sound) {
  // The caller's pointer is null from here on, so a second call does nothing. The sound is not
  // unposted, as StopSound does, since it still has to be heard while it fades.
  GK3DSoundObject* s = std::exchange(sound, nullptr);
  if (!s) return;
  s->SetParameter(GK3DSoundObject::kFadeOut, kFadeOut);
  s->Release();
}

void StopSound(GK3DSoundObject*& sound) {
  if (!sound) return;
  if (sound->IsPlaying()) sound->SetParameter(GK3DSoundObject::kPlayState, 0);
  sound->Unpost(0);
  sound->Release();
  sound = nullptr;
}

void EngineAddOn::ClearExhaust() {
  // Each effect leaves its parent and is deleted with its owner.
  m_exhaust.clear();
  // Lets the next Exhaust call build again; with the flag left set, the empty list would pass for
  // a finished exhaust.
  m_exhaustBuilt = 0;
}

void EngineAddOn::Update(float) {
  // The held reference keeps the ship's memory, not its validity. The effects go first, because
  // they may hang on the ship's mesh.
  if (m_ship && !m_ship->valid) {
    ClearExhaust();
    std::exchange(m_ship, nullptr)->Release();
  }
  if (!m_ship) return;
  const float speed = std::sqrt(LengthSquared(m_ship->velocity));
  // A maximum speed near zero counts as no load instead of dividing by it. At the default of 50, a
  // speed of 25 gives 0.5 and a turbo speed of 75 gives 1.5.
  float load = m_maxSpeed > 0.001f ? speed / m_maxSpeed : 0.0f;
  load = std::min(load, kMaxLoad);
  const bool turboOn = TurboOn();
  Sounds(load, turboOn, m_turboCut != 0);

  const float throttle = m_controls.value[ShipControls::kThrottle];
  float intensity = kIdleExhaust;
  if (turboOn) {
    intensity = m_controls.value[ShipControls::kTurbo];
  } else if (throttle != 0) {
    // Full throttle gives 0.5. A throttle of 0.1 would give 0.05 and is raised to the idle 0.1, as
    // is a negative one.
    intensity = std::max(0.5f * throttle, kIdleExhaust);
  }
  Exhaust(intensity);
}

void EngineAddOn::PlaceSound(GK3DSoundObject* sound) {
  if (!sound || !m_ship) return;
  sound->m_pos = m_ship->previousPosition;
  sound->m_orient = m_ship->previousOrientation;
  sound->SetVelocity(m_ship->velocity);
  sound->SetAngularVelocity(m_ship->angularVelocity);
  sound->m_lastmove = g_object_engine ? g_object_engine->m_TimeMs : 0;
}

GK3DSoundObject* EngineAddOn::StartSound(const std::string& name) {
  auto* sound = new GK3DSoundObject(name.c_str());
  PlaceSound(sound);
  sound->Post(0);
  return sound;
}

void EngineAddOn::Sounds(float load, bool turboOn, bool cut) {
  // Leaving here also leaves m_turboSoundState as it was, so a turbo change made meanwhile is
  // acted on by the next call that gets through.
  if (!g_supervisor || !g_supervisor->SoundDriver() || m_soundDisabled) return;
  if (!m_engineSound) m_engineSound = StartSound(m_sound);
  PlaceSound(m_engineSound);
  // Linear between the two frequencies: with the defaults, load 0 gives 22050, 0.5 gives 55125 and
  // 1 gives 88200.
  m_engineSound->SetParameter(GK3DSoundObject::kFrequency, m_soundIdleFreq + (m_soundWOTFreq - m_soundIdleFreq) * load);
  PlaceSound(m_turboSound);

  // In state 1 m_turboSound holds the turbo sound. In state 0 it is null or holds a blow-off,
  // which shares the pointer.
  if (m_turboSoundState == 1) {
    if (turboOn && !cut) return;
    FadeOutSound(m_turboSound);
    m_turboSoundState = 0;
    if (cut) m_turboSound = StartSound(m_soundBOV);
  }
  if (m_turboSoundState == 0 && turboOn) {
    // A blow-off still playing gives way.
    FadeOutSound(m_turboSound);
    m_turboSound = StartSound(m_soundTurbo);
    m_turboSoundState = 1;
  }
}

void EngineAddOn::Exhaust(float intensity) {
  // An empty type turns the exhaust off altogether, even for points that name an effect of their
  // own.
  if (m_exhaustType.empty() || !m_ship) return;
  if (m_exhaustBuilt) {
    for (auto& effect : m_exhaust) {
      effect->SetVelocity(m_ship->velocity);
      effect->SetIntensity(intensity);
    }
    return;
  }
  std::vector<ExhaustPoint>* points = nullptr;
  GK3DObject* mesh = nullptr;
  // Both answers come back through the pointers, which start null: without points nothing is
  // built, and without a mesh the effects get no parent.
  m_ship->Do(kShipGetExhaustPoints, &points);
  m_ship->Do(kCmdGetMeshObject, &mesh);
  if (points) {
    // The exhaust is one build: a mesh may carry any number of exhaust
    // nodes, each of which could otherwise make the most one build makes.
    const FXBuildScope build;
    for (const ExhaustPoint& point : *points) {
      const std::string& name = point.effectName.empty() ? m_exhaustType : point.effectName;
      OwnedNode<FXEvent> effect(new FXEvent(name.c_str(), point.scale, 0));
      if (mesh) mesh->AddChild(effect.get());
      effect->m_pos = point.position;
      effect->m_orient = kExhaustTurn;
      effect->SetVelocity(m_ship->velocity);
      effect->SetIntensity(intensity);
      effect->SetMode(m_exhaustVisible);
      m_exhaust.push_back(std::move(effect));
    }
  }
  // Set even when the ship gave no points, so it is asked once and not at each Update.
  m_exhaustBuilt = 1;
}
