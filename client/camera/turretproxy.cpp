#include "client/camera/turretproxy.h"

#include <cmath>
#include <cstring>

#include "client/camera/camerastate.h"
#include "client/camera/framerows.h"
#include "client/input/inputmanager.h"
#include "gk/gamelog.h"
#include "iuplua5/radarhud.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/shiptypes.h"

TurretProxyObject* g_turret_proxy = nullptr;

namespace {

constexpr int kShoot2Action = 12;
constexpr int kEquipmentCommand = 20;
constexpr int32_t kProxyClass = 0xffff;
// The cosine of the proxy's aim cone (1.2536 rad).
const float kAimConeCosine = std::cos(1.2536f);

// The proxy as the engine's tables see it; the published pointer is
// g_turret_proxy.
TurretProxyObject* g_proxy = nullptr;
// Holds the reference to the clone that LeaveTurret releases. Non-null is what counts as manned.
AddOn* g_turret_addon = nullptr;
int32_t g_turret_index = 0;
// Per turret index, the engine time in seconds at which it may fire again, not the time left.
std::vector<double> g_cooldowns;

// A clone of the add-on of the item type's prototype, or null (logged).
AddOn* CloneTypeAddOn(uint32_t typeId, int32_t value) {
  InventoryItemHandle prototype =
      g_inventory_item_manager ? g_inventory_item_manager->GetPrototype(typeId) : InventoryItemHandle();
  auto* item = dynamic_cast<AddonItem*>(prototype.Get());
  AddOn* source = item ? item->GetAddOn() : nullptr;
  if (!source) {
    LogPrintf(g_game_log, "EnterTurret: item type %u has no add-on to man\n", typeId);
    return nullptr;
  }
  AddOn* clone = source->Clone();
  // The prototype's own add-on was made for the clone only: its charge goes
  // back into the prototype and the add-on goes.
  item->ReleaseAddOn();
  // A negative value leaves the ammunition the clone came with.
  if (clone && value >= 0) clone->SetValue(ADDON_AMMO, &value);
  return clone;
}

}  // namespace

TurretProxyObject::TurretProxyObject() {
  category = kProxyClass;
  genericType = kProxyClass;
  classId = kProxyClass;
  // Not in the octree: nothing collides with the proxy.
  inOctree = 0;
  // The creator's own reference, given up by the Release in LeaveTurret.
  refCount = 1;
}

void TurretProxyObject::WriteState(EncodeBuffer*) {}
void TurretProxyObject::ReadState(EncodeBuffer*) {}
void TurretProxyObject::OnProximity(Object*, float) {}
void TurretProxyObject::OnCollision(Object*, const Float3*, const Float3*, const Float3*, const Float3*) {}

// Answers a few commands by copying raw bytes in or out, so the caller's buffer must have the size
// of the member copied. A null buffer still counts as answered. Command 23 stores the target that
// 25 hands back.
bool TurretProxyObject::Do(int command, void* data) {
  switch (command) {
    case 18:
      return true;
    case 23:
      if (data) std::memcpy(&m_target, data, sizeof m_target);
      return true;
    case 25:
      if (data) std::memcpy(data, &m_target, sizeof m_target);
      return true;
    case 47:
      if (data) std::memcpy(data, &m_shipOwner, sizeof m_shipOwner);
      return true;
    case 115:
      if (data) std::memcpy(data, &kAimConeCosine, sizeof kAimConeCosine);
      return true;
    default:
      return false;
  }
}

double EngineTimeSeconds() { return g_object_engine ? g_object_engine->m_TimeMs / 1000.0 : 0.0; }

bool TurretManned() { return g_turret_addon != nullptr; }
AddOn* TurretAddOn() { return g_turret_addon; }
int32_t TurretIndex() { return g_turret_index; }
const std::vector<double>& TurretCooldowns() { return g_cooldowns; }

void EnterTurret(uint32_t typeId, Object* ship, int32_t index, int32_t value) {
  if (index < -1 || index >= kMaxTurretIndex) {
    LogPrintf(g_game_log, "EnterTurret: turret index %d refused\n", index);
    return;
  }
  AddOn* addOn = g_turret_addon;
  // Entering while already manned keeps the current add-on, and typeId and value go unused; only
  // the ship, mount and index change.
  if (!addOn) {
    addOn = CloneTypeAddOn(typeId, value);
    if (!addOn) return;
  }

  // The new ship is held before the old one goes: they may be the same.
  if (ship) ship->AddRef();
  if (Object* old = g_camera_anchor) old->Release();
  g_camera_anchor = ship;

  // Cleared first, so an index of -1 or one past the ship's ports leaves the mount at the ship's
  // own position.
  g_mount_offset = {};
  g_mount_orientation = Quat{};
  ShipPortList* mounts = nullptr;
  if (ship && ship->Do(kEquipmentCommand, &mounts) && mounts && index >= 0 &&
      static_cast<size_t>(index) < mounts->size()) {
    g_mount_offset = (*mounts)[index].position;
    g_mount_orientation = (*mounts)[index].orientation;
  }

  g_turret_addon = addOn;
  if (!g_proxy) {
    g_proxy = new TurretProxyObject;
    g_proxy->AddedToWorld();
    g_turret_proxy = g_proxy;
  }

  if (addOn->GetValue(ADDON_AUTO_AIM) > 0.99f) {
    float most = 0.99f;
    addOn->SetValue(ADDON_AUTO_AIM, &most);
  }

  // Index -1 has no mount but still needs a cooldown slot, so it shares slot 0.
  g_turret_index = index == -1 ? 0 : index;
  if (g_cooldowns.size() <= static_cast<size_t>(g_turret_index)) g_cooldowns.resize(g_turret_index + 1, 0.0);
  const double now = EngineTimeSeconds();
  const double until = g_cooldowns[g_turret_index];
  // A turret left at 100 s with 2.5 s to go is stored as 102.5; entered again at 101 s, it has 1.5
  // s left.
  if (until > now) {
    float remaining = static_cast<float>(until - now);
    addOn->SetValue(ADDON_REFIRE_TIME, &remaining);
  }
}

void LeaveTurret() {
  g_mount_offset = {};
  g_mount_orientation = Quat{};
  if (AddOn* addOn = g_turret_addon) {
    if (static_cast<size_t>(g_turret_index) < g_cooldowns.size())
      g_cooldowns[g_turret_index] = addOn->GetValue(ADDON_REFIRE_TIME) + EngineTimeSeconds();
    // The global is cleared before the release, so whatever the release sets off already sees the
    // turret as unmanned. The proxy below goes the same way.
    g_turret_addon = nullptr;
    addOn->Release();
  }
  if (TurretProxyObject* proxy = g_proxy) {
    g_proxy = nullptr;
    g_turret_proxy = nullptr;
    proxy->RemovedFromWorld();
    proxy->Release();
  }
}

void ResetTurret() {
  // Must come before the clearing, as it still writes a cooldown under the current index.
  LeaveTurret();
  g_turret_index = 0;
  g_cooldowns.clear();
}

void TurretFireStep() {
  AddOn* addOn = g_turret_addon;
  if (!addOn) {
    SkipInputValue(kShoot2Action);
    return;
  }
  // Read ahead of the early returns, so a tap made while the turret cannot fire is used up and not
  // fired later.
  const int trigger = GetInputValue(kShoot2Action);
  Object* ship = g_camera_anchor;
  if (ship) {
    // Combines the mount's orientation with the ship's, so the add-on's mount follows the ship as
    // it turns.
    Quat aim = g_mount_orientation;
    aim.Multiply(ship->orientation);
    addOn->m_mountOrientation = aim;
  }
  // Runs whether or not the trigger is held, so the add-on gets its time on every manned step.
  addOn->Update(g_object_engine ? g_object_engine->m_StepSeconds : 0.0f);
  if (!ship || !ship->IsValid() || !g_proxy || trigger == 0) return;
  if (EngineTimeSeconds() < g_cooldowns[g_turret_index] || addOn->GetValue(ADDON_REFIRE_TIME) > 0) return;

  TurretProxyObject* proxy = g_proxy;
  const Matrix3& r = ship->GetRotationMatrix();
  proxy->position = ship->position + g_mount_offset.x * MatrixRow(r, 0) + g_mount_offset.y * MatrixRow(r, 1) +
                    g_mount_offset.z * MatrixRow(r, 2);
  // The shot follows the camera's forward axis, not the mount's.
  QuatFromTo(proxy->orientation, Float3{0, 0, 1}, MatrixRow(TheViewCamera.orientation, 2));
  // The orientation was written directly, so a rotation matrix worked out from the old one must
  // not be used again.
  proxy->rotationValid = 0;
  // Needs the position set above: on a turning ship the mount moves differently from the centre.
  proxy->velocity = ship->GetPointVelocity(proxy->position);
  const uint16_t local = g_object_engine ? g_object_engine->GetLocalOwner() : 0;
  proxy->id = MakeObjectKey(local, proxy->Serial());
  proxy->m_shipOwner = ship->Owner();
  Object* target = g_radar_hud ? g_radar_hud->GetTargetObject() : nullptr;
  // Zeroed first, so a pointer narrower than 64 bits leaves no stray bytes; no target gives 0.
  uint64_t targetBits = 0;
  static_assert(sizeof target <= sizeof targetBits);
  std::memcpy(&targetBits, &target, sizeof target);
  proxy->Do(23, &targetBits);
  addOn->Fire(0, InventoryItemHandle(), proxy);
}
