/*
 * Gives a world object its sounds: one-shots for entering, leaving and colliding, and a loop that
 * moves with it. An empty name means that sound stays silent. The world hooks start and stop the
 * loop, and each simulated or predicted step copies the object's motion into it. Timing uses
 * engine milliseconds compared by signed difference, so it holds across the clock's wrap.
 */
#include "objects/stdsndobject.h"

#include "gk/sound/gk3dsoundobject.h"

int32_t EngineNowMs() { return g_object_engine ? g_object_engine->m_TimeMs : 0; }

bool IsLocalObject(const Object& object) { return g_object_engine && g_object_engine->IsLocalOwner(object.Owner()); }

namespace {

// a − b in ms across the wrap of the engine time.
int32_t Elapsed(int32_t a, int32_t b) {
  // Unsigned subtraction wraps where signed would overflow: a = -2147483647, just past the wrap,
  // and b = 2147483647, just before it, give 2.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

StdSndObject::StdSndObject(const ParameterMap& params) { ReadSoundNames(params); }

// The loop sound and the collision timer are not copied, so a clone starts with no loop and no
// quiet period.
StdSndObject::StdSndObject(const StdSndObject& prototype)
    : OEObject(prototype),
      soundBegin(prototype.soundBegin),
      soundEnd(prototype.soundEnd),
      soundLoop(prototype.soundLoop),
      soundCollision(prototype.soundCollision) {
  EnterRegistry(static_cast<uint32_t>(classId));
}

StdSndObject::~StdSndObject() { StopLoopSound(); }

Object* StdSndObject::Clone() { return new StdSndObject(*this); }

void StdSndObject::ReadSoundNames(const ParameterMap& params) {
  soundBegin = params.GetString("SoundBegin", "");
  soundEnd = params.GetString("SoundEnd", "");
  soundLoop = params.GetString("SoundLoop", "");
  soundCollision = params.GetString("SoundCollision", "");
}

GK3DSoundObject* StdSndObject::StartSound(const std::string& name, const Float3& at, const Quat& turn,
                                          bool withMotion) {
  auto* sound = new GK3DSoundObject(name.c_str());
  sound->m_pos = at;
  sound->m_orient = turn;
  if (withMotion) {
    sound->SetVelocity(velocity);
    sound->SetAngularVelocity(angularVelocity);
  }
  sound->m_lastmove = EngineNowMs();
  sound->Post(0);
  return sound;
}

void StdSndObject::StopLoopSound() {
  if (!loopSound) return;
  if (loopSound->IsPlaying()) loopSound->SetParameter(GK3DSoundObject::kPlayState, 0);
  loopSound->Unpost(0);
  loopSound->Release();
  // Clearing the pointer makes a second call harmless; the world hooks, a reload and the
  // destructor may all come here in turn.
  loopSound = nullptr;
}

// Overwrites loopSound without releasing it, so callers run StopLoopSound first.
void StdSndObject::StartLoopSound() {
  if (soundLoop.empty()) return;
  loopSound = StartSound(soundLoop, position, orientation, true);
}

void StdSndObject::LoadParameters(const ParameterMap& params) {
  OEObject::LoadParameters(params);
  ReadSoundNames(params);
  StopLoopSound();
  // Only an object in the world sounds: a prototype or an object still on
  // its way in starts its loop when it enters.
  if (valid) StartLoopSound();
}

void StdSndObject::AddedToWorld() {
  OEObject::AddedToWorld();
  // A state 399 ms old still sounds and one 400 ms old does not; a state time ahead of the clock
  // gives a negative age and sounds too.
  if (!soundBegin.empty() && Elapsed(EngineNowMs(), time) < kFreshStateMs) {
    StartSound(soundBegin, position, orientation, true)->Release();
  }
  StopLoopSound();
  StartLoopSound();
}

void StdSndObject::RemovedFromWorld() {
  OEObject::RemovedFromWorld();
  StopLoopSound();
  if (!soundEnd.empty()) StartSound(soundEnd, position, orientation, false)->Release();
}

void StdSndObject::Simulate() {
  OEObject::Simulate();
  SyncSound();
}

void StdSndObject::Predict() {
  OEObject::Predict();
  SyncSound();
}

void StdSndObject::SyncSound() {
  if (!loopSound) return;
  // Runs after the base step, so the previous values are those the step started from.
  loopSound->m_pos = previousPosition;
  loopSound->m_orient = previousOrientation;
  loopSound->SetVelocity(previousVelocity);
  loopSound->SetAngularVelocity(previousAngularVelocity);
  loopSound->m_lastmove = EngineNowMs();
}

void StdSndObject::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                               const Float3* point) {
  OEObject::OnCollision(other, impact, second, normal, point);
  if (soundCollision.empty()) return;
  const int32_t now = EngineNowMs();
  // The flag is needed because collisionQuietUntil starts at 0, which is itself a valid clock
  // time. After a sound at 10000 the quiet ends at 10500: a hit at 10499 gives -1 and is dropped,
  // one at 10500 gives 0 and sounds.
  if (collisionSounded && Elapsed(now, collisionQuietUntil) < 0) return;
  StartSound(soundCollision, point ? *point : position, orientation, false)->Release();
  collisionSounded = 1;
  collisionQuietUntil =
      static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(kCollisionSoundInterval * 1000.0f));
}

float StdSndObject::CollisionCooldown() const {
  if (!collisionSounded) return 0;
  const int32_t left = -Elapsed(EngineNowMs(), collisionQuietUntil);
  return left > 0 ? static_cast<float>(left) / 1000.0f : 0.0f;
}
