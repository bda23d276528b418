/*
 * Gives a weapon an effect that hangs from its mesh object, a rule for what it may hit, an
 * explosion at its first impact and a compact network state. SetTrajectory creates the effect, and
 * a collision, a reload or the destructor takes it off again. WriteState and ReadState handle
 * time, position and velocity in the same field order; the orientation is not sent, and the reader
 * derives it with FacingAlong. A launcher passes its side in through Do, and AcceptCollision uses
 * that id to let the side's ships go by.
 */
#include "objects/stdmissile.h"

#include <cmath>
#include <cstring>

#include "gk/fx/fxevent.h"
#include "gk/scene/gkmeshobject.h"
#include "objectengine/objectmanager.h"
#include "objects/stdsndobject.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

// WriteState and ReadState must use the same context and bit counts for a field, so a change here
// touches both ends of the connection.
enum MissileStateContext : int {
  kMissileTimeContext = 16,
  kMissilePositionContext = 22,
  kMissileSpeedContext = 24,  // exponent; the mantissa bytes use 25
  kMissileDirectionContext = 18,
  kMissileOwnerContext = 7,
};
constexpr int kSpeedBits = 16;
constexpr int kDirectionBits = 8;
// Tested against the class id: AcceptCollision counts a class id such as 0x8003 as a ship whatever
// its category says.
constexpr uint32_t kPlayerShipBit = 0x8000;

// A null name, a missing manager and an unknown class all end as kNoExplosionClass, which
// OnCollision takes as "no explosion".
int32_t ClassIdOf(const char* name) {
  const ObjectDef* definition = g_object_manager && name ? g_object_manager->FindDefByName(name) : nullptr;
  return definition ? static_cast<int32_t>(definition->classId) : kNoExplosionClass;
}

int32_t NowMs() { return g_object_engine ? g_object_engine->m_TimeMs : 0; }

}  // namespace

Quat FacingAlong(const Float3& v) {
  Quat turn;
  if (LengthSquared(v) <= 0) return turn;
  QuatFromTo(turn, Float3{0, 0, 1}, v);
  return turn;
}

StdMissile::StdMissile(const ParameterMap& params) : StdWeapon(params) {
  ReadMissileParameters(params);
  sync = 0;
  // Makes PlaceMesh skip its random offset, so the animation starts at 0.
  fixedAnimationStart = 1;
  m_friendlyOwner = 0;
}

// m_effect is left out on purpose of ownership: the clone starts without one and SetTrajectory
// makes its own.
StdMissile::StdMissile(const StdMissile& prototype)
    : StdWeapon(prototype),
      m_friendlyOwner(prototype.m_friendlyOwner),
      m_networkExplosion(prototype.m_networkExplosion),
      m_effectName(prototype.m_effectName) {}

// Runs before the StdObject destructor deletes the mesh object, so the effect can still be taken
// off it.
StdMissile::~StdMissile() { DestroyEffect(); }

Object* StdMissile::Clone() { return new StdMissile(*this); }

void StdMissile::ReadMissileParameters(const ParameterMap& params) {
  m_effectName = params.GetString("EffectName", nullptr);
  const char* network = params.GetString("IsNetworkExplosion", nullptr);
  m_networkExplosion = network && std::strcmp(network, "true") == 0;
  // Replaces the class id StdObject read from the same key, where the default is "StdExplosion";
  // this must therefore run after the base has read its parameters.
  explosionClassId = ClassIdOf(params.GetString("Explosion", "LaserSparks"));
}

void StdMissile::CreateEffect() {
  if (!m_effectName) return;
  if (!mesh) {
    mesh = new GKMeshObject;
    // A missile already in the world shows its new mesh object at once.
    if (valid) PlaceMesh();
  }
  m_effect = new FXEvent(m_effectName, 1.0f, 0.0f);
  m_effect->m_pos = centreOfMass;
  // A half turn that maps +z to -z, against the flight direction.
  m_effect->m_orient = Quat{0, 1, 0, 0};
  m_effect->SetIntensity(1.0f);
  mesh->AddChild(m_effect);
}

void StdMissile::DestroyEffect() {
  if (!m_effect) return;
  // The mesh object must let go of its child before the child is deleted, or it would keep a
  // dangling pointer.
  if (mesh) mesh->RemoveChild(m_effect);
  delete m_effect;
  m_effect = nullptr;
}

void StdMissile::SetTrajectory(const _object* record) {
  StdWeapon::SetTrajectory(record);
  if (!m_effect) CreateEffect();
}

void StdMissile::LoadParameters(const ParameterMap& params) {
  // Only a flying missile has an effect; a class's prototype never gets one,
  // or every missile cloned from it would carry a copy.
  const bool hadEffect = m_effect != nullptr;
  // Must come before the base reload, which deletes the mesh object the effect hangs from.
  DestroyEffect();
  StdWeapon::LoadParameters(params);
  ReadMissileParameters(params);
  if (hadEffect) CreateEffect();
}

// With m_friendlyOwner 5, a ship owned by 5 is passed through, but a mine owned by 5 is hit. With
// 0 the missile's own owner is compared instead, and the class id bit counts as well as the
// category.
bool StdMissile::AcceptCollision(Object* other) {
  if (!other) return true;
  if (m_friendlyOwner != 0) {
    return !(other->Owner() == m_friendlyOwner && other->category == kCategoryShip);
  }
  const bool ownSide = (static_cast<uint32_t>(other->classId) & kPlayerShipBit) || other->category == kCategoryShip;
  return !(other->Owner() == Owner() && ownSide);
}

void StdMissile::ExplodeHere(const Float3& at, const Float3& facing) {
  if (!g_object_engine || !g_object_manager) return;
  _object record;
  ObjectKey key = id;
  g_object_engine->AllocateId(key, Owner());
  record.id = key;
  record.classId = explosionClassId;
  record.position = at;
  record.orientation = FacingAlong(facing);
  record.time = NowMs();
  Object* blast = g_object_manager->CreateObject(&record);
  if (!blast) return;
  blast->AddToWorld(false);
  // Gives back the reference CreateObject returned; the blast is left to the world.
  blast->Release();
}

void StdMissile::OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                             const Float3* point) {
  m_timeOut = m_deathTimeOut;
  DestroyEffect();
  if (explosionClassId != kNoExplosionClass) {
    if (m_networkExplosion) {
      SpawnExplosion(0);
    } else {
      const Float3 n = normal ? *normal : Float3{0, 0, 1};
      // Without a contact point the blast sits at the missile's position. The normal is reversed
      // for a missile of this client, so with no normal given it faces -z here and +z for a remote
      // missile.
      ExplodeHere(point ? *point : position, IsLocalObject(*this) ? -n : n);
    }
  }
  StdWeapon::OnCollision(other, impact, second, normal, point);
}

void StdMissile::WriteState(EncodeBuffer* buffer) {
  if (!buffer) {
    ResetDeadReckoning();
    return;
  }
  const int32_t now = NowMs();
  FieldWriter out(*buffer);
  out.Int(static_cast<uint32_t>(now), kMissileTimeContext);
  out.Float(position.x, kMissilePositionContext);
  out.Float(position.y, kMissilePositionContext);
  out.Float(position.z, kMissilePositionContext);
  Float3 sent;
  out.Vector(velocity.x, velocity.y, velocity.z, kMissileSpeedContext, kMissileDirectionContext, kSpeedBits,
                    kDirectionBits, &sent.x, &sent.y, &sent.z);
  // Keeps the rounded velocity the receiver will decode, so both sides fly on with the same value.
  velocity = sent;
  // ReadState makes the same category test; the two must agree, or the reader would expect a field
  // that was not written.
  if (category == kCategoryTorpedo)
    out.Short(static_cast<uint32_t>(m_friendlyOwner) & 0xFFFF, kMissileOwnerContext);
  out.Done();

  deadReckoned.time = now;
  deadReckoned.position = parent ? localOffset : position;
  deadReckoned.orientation = parent ? localOrientation : FacingAlong(sent);
  deadReckoned.velocity = sent;
  deadReckoned.angularVelocity = {};
}

void StdMissile::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  FieldReader in(*buffer);
  _object_position record = ReadFlightRecord(in, {kMissileTimeContext, kMissilePositionContext, kMissileSpeedContext,
                                                  kMissileDirectionContext, kSpeedBits, kDirectionBits});
  if (category == kCategoryTorpedo) {
    uint16_t owner = 0;
    // A failed read leaves the earlier owner in place.
    if (in.Short(owner, kMissileOwnerContext)) m_friendlyOwner = owner;
  }
  in.Done();
  record.orientation = FacingAlong(record.velocity);
  record.angularVelocity = {};

  const int32_t now = NowMs();
  // Subtracting as unsigned survives a wrap of the millisecond clock: 0x80000002 minus 0x7FFFFFFE
  // gives 4 ms.
  const int32_t ageMs = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(record.time));
  const float age = static_cast<float>(ageMs) / 1000.0f;
  // Carries the missile on to the present: 250 ms at 100 units a second adds 25 units. A time
  // stamp ahead of the local clock moves nothing.
  if (age > 0) record.position = record.position + record.velocity * age;
  rotationValid = 0;
  inertiaValid = 0;
  // The position now belongs to this moment; keeping the sent time would count the age twice.
  record.time = now;
  ApplyState(record);
  // The first state has no predecessor, so it becomes its own; PlaceMesh and UpdateLineShape read
  // the previous pose.
  if (!previousValid) {
    KeepPreviousState();
    previousValid = 1;
  }
}

bool StdMissile::Do(int command, void* data) {
  switch (command) {
    case kMissileSetLauncher: {
      Object* launcher = data ? *static_cast<Object**>(data) : nullptr;
      m_friendlyOwner = 0;
      if (launcher) {
        int32_t answer = 0;
        // A launcher that doesn't know the command, or answers 0, is represented by its own owner
        // id.
        if (!launcher->Do(kLauncherGetFriendlyOwner, &answer) || answer == 0) answer = launcher->Owner();
        m_friendlyOwner = answer;
      }
      return true;
    }
    case kMissileGetFriendlyOwner:
      if (data) *static_cast<int32_t*>(data) = m_friendlyOwner;
      return true;
    default:
      return StdWeapon::Do(command, data);
  }
}
