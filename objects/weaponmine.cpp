/*
 * Makes a mine that shoots: on each step it fires a weapon add-on and updates the power cell that
 * pays for the shots. Do answers the requests for a target and for energy, and an unpaid shot
 * explodes the mine, so firing can end it in the middle of a step. m_nearest is the target that
 * payment and network state share, and m_aimPoint is a private object to aim at without one.
 */
#include "objects/weaponmine.h"

#include <cmath>

#include "gk/gkgeometry.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/addonmanager.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

enum WeaponMineContext : int {
  kCharIdContext = 0,
  kTargetOwnerContext = 7,
  kTargetSerialContext = 8,
};
// How far from the mine its weapon aims without a target.
constexpr float kAimDistance = 1.5f;

// Null when the key or the manager is missing, so every user of an add-on tests it first.
AddOn* NewAddOn(const ParameterMap& params, const char* key) {
  const char* name = params.GetString(key, nullptr);
  return name && g_addon_manager ? g_addon_manager->CreateAddOn(name) : nullptr;
}

AddOn* CloneAddOn(AddOn* addOn) { return addOn ? addOn->Clone() : nullptr; }

}  // namespace

WeaponMine::WeaponMine(const ParameterMap& params) : StdMine(params), m_aimPoint(new Object) {
  // The mine's own reference keeps the aim point alive while it enters and leaves the world.
  m_aimPoint->AddRef();
  ReadAddOns(params);
  SetRangeRadius();
}

// Each mine gets its own add-ons and aim point, so clones do not share charge or aim.
WeaponMine::WeaponMine(const WeaponMine& prototype)
    : StdMine(prototype),
      m_weapon(CloneAddOn(prototype.m_weapon)),
      m_powerCell(CloneAddOn(prototype.m_powerCell)),
      m_aimPoint(new Object) {
  m_aimPoint->AddRef();
}

WeaponMine::~WeaponMine() {
  ReleaseAddOns();
  if (m_aimPoint->IsValid()) m_aimPoint->RemoveFromWorld();
  m_aimPoint->Release();
}

Object* WeaponMine::Clone() { return new WeaponMine(*this); }

void WeaponMine::ReleaseAddOns() {
  if (m_weapon) m_weapon->Release();
  if (m_powerCell) m_powerCell->Release();
  m_weapon = nullptr;
  m_powerCell = nullptr;
}

void WeaponMine::ReadAddOns(const ParameterMap& params) {
  // Releasing first keeps a reload from leaking the old add-ons; the old cell goes with its
  // charge.
  ReleaseAddOns();
  m_weapon = NewAddOn(params, "weapon");
  m_powerCell = NewAddOn(params, "powercell");
}

void WeaponMine::SetRangeRadius() {
  // The range is stored squared: 2500 gives a radius of 50. Zero or less leaves the radius as it
  // was.
  if (m_proximity2 <= 0) return;
  radius = std::sqrt(m_proximity2);
  radiusSquared = m_proximity2;
}

void WeaponMine::LoadParameters(const ParameterMap& params) {
  StdMine::LoadParameters(params);
  SetRangeRadius();
  // An object already in the octree must be filed again once its radius has changed.
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
  ReadAddOns(params);
}

void WeaponMine::AddedToWorld() {
  StdMine::AddedToWorld();
  // The check keeps an aim point that is already in the world from being added twice.
  if (!g_object_engine || m_aimPoint->IsValid()) return;
  ObjectKey key = id;
  g_object_engine->AllocateId(key, Owner());
  m_aimPoint->id = key;
  m_aimPoint->position = position;
  m_aimPoint->AddToWorld(false);
}

void WeaponMine::RemovedFromWorld() {
  if (m_aimPoint->IsValid()) m_aimPoint->RemoveFromWorld();
  StdMine::RemovedFromWorld();
}

void WeaponMine::RunEquipment() {
  if (m_weapon) m_weapon->Fire(0, InventoryItemHandle(), this);
  if (m_powerCell) m_powerCell->Update(EngineStepSeconds());
}

void WeaponMine::Simulate() {
  // Firing can explode the mine and drop its last other reference; this one keeps the members
  // usable until the end.
  AddRef();
  // Remembered so that only a mine taken out by its own shot skips the base step, not one that was
  // invalid before.
  const int32_t wasValid = valid;
  RunEquipment();
  // A shot the cell could not pay blew the mine up and took it out.
  if (!wasValid || valid) StdMine::Simulate();
  Release();
}

void WeaponMine::Predict() {
  AddRef();
  RunEquipment();
  StdMine::Predict();
  Release();
}

// A changed target is queued for sending at once, so other copies aim at the same object.
void WeaponMine::OnNearestChanged(Object*, float) {
  if (valid && g_object_engine) g_object_engine->QueueUpdate(this);
}

// Left empty so that a call has no effect; PayShot explodes the mine through ExplodeAsMine
// instead.
void WeaponMine::Detonate() {}

// Shots without a target are free. Otherwise a charge of 10 pays for a shot of 10 and leaves 0,
// while a charge of 9, or no cell, explodes the mine.
bool WeaponMine::PayShot(float amount) {
  if (!m_nearest) return true;
  if (m_powerCell && m_powerCell->GetValue(ADDON_POWER) - amount >= 0) {
    m_powerCell->SetValue(ADDON_POWER_SUB, &amount);
    return true;
  }
  ReleaseNearest();
  ExplodeAsMine();
  return false;
}

bool WeaponMine::Do(int command, void* data) {
  switch (command) {
    case kMineDrainEnergy:
      return data && PayShot(*static_cast<float*>(data));
    case kMineGetTarget: {
      if (!data) return true;
      Object* target = m_nearest;
      if (!target) {
        Float3 offset;
        // The zone from −1 to 1 spans the whole sphere, so the idle weapon may point in any
        // direction.
        RandomPointOnSphereZone(offset, kAimDistance, -1.0f, 1.0f);
        m_aimPoint->position = position + offset;
        target = m_aimPoint;
      }
      *static_cast<Object**>(data) = target;
      return true;
    }
    default:
      return StdMine::Do(command, data);
  }
}

void WeaponMine::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdMine::WriteState(buffer);
  FieldWriter out(*buffer);
  out.Short(m_nearest ? m_nearest->Owner() : 0u, kTargetOwnerContext);
  out.Short(m_nearest ? m_nearest->Serial() : 0u, kTargetSerialContext);
  // Written last and only when not 0, so the field may be absent and nothing can follow it.
  if (m_owner_charid != 0) out.Int(static_cast<uint32_t>(m_owner_charid), kCharIdContext);
}

void WeaponMine::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  StdMine::ReadState(buffer);
  FieldReader in(*buffer);
  uint16_t owner = 0;
  uint16_t serial = 0;
  // A failed read counts as 0, which means no target.
  if (!in.Short(owner, kTargetOwnerContext)) owner = 0;
  if (!in.Short(serial, kTargetSerialContext)) serial = 0;
  // As for guided missiles: a key that differs in either half names a new
  // target, so a retarget to another ship of the same owner is taken too.
  const bool differs =
      m_nearest ? (m_nearest->Owner() != owner || m_nearest->Serial() != serial) : (owner != 0 && serial != 0);
  if (differs) {
    ReleaseNearest();
    Object* found = owner != 0 && serial != 0 && g_object_engine
                        ? g_object_engine->GetObjectByID(MakeObjectKey(owner, serial))
                        : nullptr;
    // Neither the mine nor its own aim point may become the target. The reference taken here is
    // the one ReleaseNearest gives back.
    if (found && found != this && found != m_aimPoint) {
      found->AddRef();
      m_nearest = found;
    }
  }
  // Must stay the last read, matching the order in WriteState.
  ReadCharacterId(in);
  m_ignoredOwner = 0;
}
