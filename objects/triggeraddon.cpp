/*
 * Runs a lock-on beam from trigger events and simulation steps. Fire turns the events into state
 * changes and calls Start or Stop; Start takes references on the ship and its target and creates
 * the beam object, and Update then checks range and energy and ends the beam through Stop.
 * m_active tells whether a beam holds, while m_state follows the trigger, so the two change
 * separately and Stop leaves m_state to its caller.
 */
#include "objects/triggeraddon.h"

#include "objectengine/modelqueries.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objects/addonshared.h"
#include "objects/beamfence.h"
#include "objects/lightningaddon.h"
#include "objects/object.h"
#include "objects/stdobject.h"
#include "objects/stdship.h"

namespace {

// Marks a missing effect class; Fire then places no effect object.
constexpr int32_t kNoClass = 0xFFFF;
constexpr float kSearchLimit = 1e30f;

// Keeps a missing key apart from an empty text: without the key the result is nullopt, and Show
// stays silent for it.
std::optional<std::string> Text(const ParameterMap& params, const char* key) {
  const char* text = params.GetString(key, nullptr);
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// A null name, an unknown definition or a missing object manager all give kNoClass, so parameters
// read before the manager exists leave the add-on without an effect.
int32_t ClassIdOf(const char* name) {
  const ObjectDef* definition = g_object_manager && name ? g_object_manager->FindDefByName(name) : nullptr;
  return definition ? static_cast<int32_t>(definition->classId) : kNoClass;
}

// The squared distance from point to the target's collision model (its
// centre without one), and the closest point.
float DistanceToTarget(const Float3& point, Object* target, Float3& closest) {
  closest = target->position;
  if ((target->shapeKind == 1 || target->shapeKind == 2) && target->model) {
    return DistanceToObjectModel(target->model, target->position, target->GetRotationMatrix(), target->scale, point,
                                 &closest, nullptr, kSearchLimit);
  }
  return LengthSquared(point - target->position);
}

void Drop(Object*& object) {
  if (!object) return;
  // The member is cleared before Release, so code that runs during the release finds it already
  // null.
  Object* gone = object;
  object = nullptr;
  gone->Release();
}

// Out of the world when in it, then let go.
void Withdraw(Object*& object) {
  if (!object) return;
  // Leaving the world comes first, while the reference still held keeps the object alive through
  // RemoveFromWorld.
  if (object->valid) object->RemoveFromWorld();
  Drop(object);
}

void Show(const std::optional<std::string>& text) {
  if (text) ShowLocalText(text->c_str());
}

Quat TowardFrom(const Float3& from, const Float3& to) {
  Quat turn;
  Float3 dir = to - from;
  // Coincident points give no direction, so the default Quat is returned instead of normalizing a
  // zero vector.
  if (LengthSquared(dir) <= 0) return turn;
  NormalizeVector3(dir);
  QuatFromTo(turn, Float3{0, 0, 1}, dir);
  return turn;
}

}  // namespace

TriggerAddOn::TriggerAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  ReadParameters(params);
}

// The object pointers, m_active and m_state keep their member defaults, so a clone shares no
// reference with its prototype and each reference is released once.
TriggerAddOn::TriggerAddOn(const TriggerAddOn& other)
    : AddOn(other),
      m_energyUsage(other.m_energyUsage),
      m_rangeSquared(other.m_rangeSquared),
      m_effectClass(other.m_effectClass),
      m_beamEffect(other.m_beamEffect),
      m_distanceExceededStr(other.m_distanceExceededStr),
      m_distanceFailStr(other.m_distanceFailStr),
      m_targetDisappearedStr(other.m_targetDisappearedStr),
      m_targetFailStr(other.m_targetFailStr) {}

TriggerAddOn::~TriggerAddOn() {
  // Source and target are only released because they live on in the world; the effect and beam
  // were made for this add-on and leave with it.
  Drop(m_source);
  Drop(m_target);
  Withdraw(m_effect);
  Withdraw(m_beam);
}

AddOn* TriggerAddOn::Clone() { return new TriggerAddOn(*this); }

void TriggerAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadParameters(params);
}

void TriggerAddOn::ReadParameters(const ParameterMap& params) {
  m_energyUsage = params.GetFloat("EnergyUsage", 0.0f);
  // Without a range the beam holds only within 1 unit: (−1)².
  const float range = params.GetFloat("Range", -1.0f);
  // Squared once so that the range checks need no root: a Range of 200 gives 40000.
  m_rangeSquared = range * range;
  m_effectClass = ClassIdOf(params.GetString("Effect", nullptr));
  m_beamEffect = Text(params, "BeamEffect");
  m_distanceExceededStr = Text(params, "DistanceExceededStr");
  m_distanceFailStr = Text(params, "DistanceFailStr");
  m_targetDisappearedStr = Text(params, "TargetDisappearedStr");
  m_targetFailStr = Text(params, "TargetFailStr");
}

// With a target caught, press, release, press, release runs through kPressed, kHolding, kStopping
// and back to kIdle.
void TriggerAddOn::Fire(int trigger, InventoryItemHandle item, Object* ship) {
  switch (trigger) {
    case 0:
      // In kPressed or kStopping a further press does nothing, so repeated press events cannot
      // toggle the beam.
      if (m_active || m_state != kIdle) {
        if (m_state == kHolding) {
          m_state = kStopping;
          Stop();
        }
      } else {
        m_state = kPressed;
        Start(item, ship);
      }
      break;
    case 1:
      if (m_state == kPressed) {
        // m_target is set when Start succeeds and dropped by Stop, so a press that caught nothing
        // goes back to idle here.
        m_state = m_target ? kHolding : kIdle;
      } else if (m_state == kStopping) {
        m_state = kIdle;
      }
      break;
    case 2:
      if (m_active) {
        // When cancelled before the release, the state waits in kStopping for it, so a press in
        // between starts nothing.
        m_state = m_state == kPressed ? kStopping : kIdle;
        Stop();
      }
      break;
    case 3:
      // PlaceEffect reads the beam's position without a check of its own, so the beam must exist
      // here.
      if (m_active && m_effectClass != kNoClass && m_beam) PlaceEffect();
      break;
    default:
      break;
  }
}

void TriggerAddOn::Start(InventoryItemHandle /*item*/, Object* ship) {
  if (m_active || m_itemId == 0) return;
  Object* target = nullptr;
  // A false answer discards whatever the query wrote into target.
  if (ship && !ship->Do(kShipGetTarget, &target)) target = nullptr;
  const bool present = target && target->valid;
  // This also proves that ship is not null, since a target can only come from a ship.
  if (present) {
    Float3 closest;
    const float d2 = DistanceToTarget(ship->position, target, closest);
    // Strictly less here but less or equal in Update: with a range of 10, a squared distance of
    // exactly 100 cannot start the beam but does keep it.
    if (d2 < m_rangeSquared) {
      // The new reference is taken before the old one is dropped, so the ship survives when both
      // are the same object.
      ship->AddRef();
      Drop(m_source);
      m_source = ship;
      m_active = 1;
      SendBeamEvent(m_itemId, true, target);
      target->AddRef();
      Drop(m_target);
      m_target = target;
      if (m_beamEffect) {
        Withdraw(m_beam);
        m_beam = CreateBeamObject(m_beamEffect->c_str(), closest, m_mountPosition, ship, nullptr);
      }
      return;
    }
  }
  Show(present ? m_distanceFailStr : m_targetFailStr);
}

Float3 TriggerAddOn::Muzzle() const {
  if (!m_source) return m_mountPosition;
  return m_source->position + TransposeTransform(m_source->GetRotationMatrix(), m_mountPosition);
}

void TriggerAddOn::Update(float seconds) {
  if (!m_active || !m_source) return;
  if (m_source->valid && m_target && m_target->valid) {
    Float3 closest;
    if (DistanceToTarget(m_source->position, m_target, closest) <= m_rangeSquared) {
      if (m_effect) {
        const Float3 muzzle = Muzzle();
        m_effect->position = muzzle;
        if (m_beam) m_effect->orientation = TowardFrom(muzzle, m_beam->position);
        // Both flags mark values derived from the old orientation as stale.
        m_effect->rotationValid = 0;
        m_effect->inertiaValid = 0;
      }
      // The drain scales with the step: a usage of 20 over 0.05 seconds asks for 1.
      float amount = seconds * m_energyUsage;
      if (!m_source->Do(kShipDrainEnergy, &amount)) {
        m_state = kIdle;
        Stop();
      }
      return;
    }
  }
  // The text is chosen before Stop, which drops the two pointers read here. A source that has left
  // the world itself gets no message.
  if (m_source->valid) Show(m_target && m_target->valid ? m_distanceExceededStr : m_targetDisappearedStr);
  m_state = kIdle;
  Stop();
}

void TriggerAddOn::Stop() {
  if (!m_active) return;
  // Cleared before the releases, so a nested or repeated call returns at once and no second stop
  // event goes out.
  m_active = 0;
  Drop(m_source);
  Drop(m_target);
  Withdraw(m_effect);
  Withdraw(m_beam);
  if (m_itemId != 0) SendBeamEvent(m_itemId, false, nullptr);
}

void TriggerAddOn::PlaceEffect() {
  if (!g_object_engine || !g_object_manager) return;
  // A second placing replaces the first effect rather than leaving it in
  // the world with no holder.
  Withdraw(m_effect);
  ObjectKey key = 0;
  g_object_engine->AllocateId(key, m_source ? m_source->Owner() : g_object_engine->m_LocalOwner);
  const Float3 muzzle = Muzzle();
  _object record;
  record.id = key;
  record.position = muzzle;
  record.orientation = TowardFrom(muzzle, m_beam->position);
  record.time = 0;
  record.classId = m_effectClass;
  m_effect = g_object_manager->CreateObject(&record);
  if (!m_effect) return;
  int32_t shown = 1;
  m_effect->Do(kCmdShow, &shown);
  m_effect->AddToWorld(true);
  m_effect->dynamic = 1;
}

float TriggerAddOn::GetValue(int code) {
  switch (code) {
    case ADDON_AMMO:
      return -1;
    case ADDON_GRID_POWER:
      return static_cast<float>(m_gridPower);
    case ADDON_GRID_USAGE:
      return static_cast<float>(m_gridUsage);
    case ADDON_ACTIVE:
      return static_cast<float>(m_active);
    default:
      return 0;
  }
}

void TriggerAddOn::SetValue(int code, void* /*data*/) {
  // Going through Stop means that a reset also reports the end of a held beam.
  if (code == ADDON_RESET) Stop();
}
