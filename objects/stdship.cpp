// The ship's making, copying and reloading, its world entry and exit, its
// steps, its shield, energy and effects.
#include "objects/stdship.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/base/eventbaseclient.h"
#include "gk/fx/meshfx.h"
#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "objectengine/objectmanager.h"
#include "objects/addon.h"
#include "objects/addonmanager.h"
#include "objects/clientqueryhooks.h"
#include "objects/shipports.h"

namespace {

constexpr float kMaxShipSpeed = 230.0f;
// Below this speed a braking ship without thrust stops dead.
constexpr float kStopSpeed = 0.4f;

}  // namespace

// The order matters: ResetDamageState needs m_hitPoints and BuildShieldMesh needs
// m_shieldMaxStrength, both filled in by ReadShipParameters.
StdShip::StdShip(const ParameterMap& params) : StdObject(params) {
  speedLimited = 1;
  maxSpeed = kMaxShipSpeed;
  maxSpeedSquared = kMaxShipSpeed * kMaxShipSpeed;
  ReadShipParameters(params);
  ResetDamageState();
  BuildShipPorts(*this, params);
  BuildShieldMesh(params);
}

// The target, the turrets and the ship's own engine are not copied. They are counted references,
// and a clone must not release ones it did not take.
StdShip::StdShip(const StdShip& prototype)
    : StdObject(prototype),
      m_activePortsText(prototype.m_activePortsText),
      m_defaultRemoteEngine(prototype.m_defaultRemoteEngine),
      m_hitPoints(prototype.m_hitPoints),
      m_shieldMaxStrength(prototype.m_shieldMaxStrength),
      m_shieldRegenRate(prototype.m_shieldRegenRate),
      m_shieldRepairTime(prototype.m_shieldRepairTime),
      m_sendPreciseUpdates(prototype.m_sendPreciseUpdates),
      m_colorIndex(prototype.m_colorIndex),
      m_ports(prototype.m_ports),
      m_enginePort(prototype.m_enginePort),
      m_damageState(prototype.m_damageState),
      m_exhaustPoints(prototype.m_exhaustPoints),
      m_inactivePortNodes(prototype.m_inactivePortNodes) {
  std::copy(std::begin(prototype.m_damageModifiers), std::end(prototype.m_damageModifiers), m_damageModifiers);
  for (const DamageEffect& effect : prototype.m_damageEffects) {
    if (!effect.effect) continue;
    // Effects hang from one particular mesh, so each is cloned and marked as not attached; one
    // that fails to clone is dropped.
    OwnedNode<FXEvent> copy(dynamic_cast<FXEvent*>(effect.effect->Clone()));
    if (copy) m_damageEffects.push_back({std::move(copy), effect.index, false});
  }
  if (prototype.m_shieldMesh) {
    m_shieldMesh.reset(dynamic_cast<GKMeshObject*>(prototype.m_shieldMesh->Clone()));
    // Puts the shield at the origin of the ship's mesh, which becomes its parent when it flashes.
    if (m_shieldMesh) m_shieldMesh->m_pos = {};
  }
  if (prototype.m_scannerEffect) {
    m_scannerEffect.reset(dynamic_cast<GKScannerEffect*>(prototype.m_scannerEffect->Clone()));
  }
}

// Gives back the references the ship holds: its target, its turrets and the engine it made for
// itself.
StdShip::~StdShip() {
  SetTarget(nullptr);
  for (Object* turret : std::exchange(m_turrets, {})) turret->Release();
  ReleaseOwnEngine();
  // The effects, the shield mesh and the scanner leave the ship's mesh as
  // the members go, before the mesh object itself is deleted.
}

Object* StdShip::Clone() { return new StdShip(*this); }

void StdShip::ReadShipParameters(const ParameterMap& params) {
  m_damageModifiers[kCollisionDamage] = params.GetFloat("CollisionDamageModifier", 1.0f);
  m_damageModifiers[kPhysicalDamage] = params.GetFloat("PhysicalDamageModifier", 1.0f);
  m_damageModifiers[kEnergyDamage] = params.GetFloat("EnergyDamageModifier", 1.0f);
  m_defaultRemoteEngine = params.GetString("DefaultRemoteEngine", "Engine01");
  m_hitPoints = static_cast<int32_t>(params.GetUInt("HitPoints", 3000));
  m_shieldMaxStrength = params.GetInt("ShieldMaxStrength", 0);
  m_shieldRegenRate = params.GetInt("ShieldRegenRate", 0);
  m_shieldRepairTime = params.GetInt("ShieldRepairTime", 0);
  m_sendPreciseUpdates = params.GetInt("SendPreciseUpdates", 0);
}

// Discards all recorded damage and fills the hull: 3000 hit points give a hull of 3000 out of
// 3000.
void StdShip::ResetDamageState() {
  m_damageState = ShipDamage{};
  m_damageState.maxHull = static_cast<uint32_t>(m_hitPoints);
  m_damageState.hull = m_damageState.maxHull;
}

void StdShip::BuildShieldMesh(const ParameterMap& params) {
  m_shieldMesh.reset();
  const char* meshName = params.GetString("MeshName", nullptr);
  // A class without shield strength gets no shield mesh, so FlashShield does nothing for it.
  if (!meshName || m_shieldMaxStrength <= 0) return;
  // For a MeshName of "scout" this asks for the mesh "scout_hull" in "gaf/scout_hull.dfs".
  const std::string name = std::string(meshName) + "_hull";
  const std::string file = "gaf/" + name + ".dfs";
  GKMeshObject* shield = NewMeshObject(GetMesh(file.c_str(), name.c_str(), 0), nullptr, nullptr);
  if (!shield) return;
  AttachMeshEffects(shield);
  m_shieldMesh.reset(shield);
}

// Everything that hangs from the old mesh object is taken off before StdObject::LoadParameters
// deletes it. The ports, the shield mesh and the energy are then rebuilt from the new parameters,
// in that order, as energy is read from add-ons in the ports.
void StdShip::LoadParameters(const ParameterMap& params) {
  m_damageEffects.clear();
  RelinkEngine();
  HideShield();
  HideScanner();
  // The nodes belong to the mesh the standard object is about to replace.
  m_inactivePortNodes.clear();
  StdObject::LoadParameters(params);

  const int32_t oldHitPoints = m_hitPoints;
  ReadShipParameters(params);
  // Damage survives a reload that leaves "HitPoints" alone: a hull of 1200 out of 3000 stays at
  // 1200, while a change to 4000 gives a full 4000.
  if (m_hitPoints != oldHitPoints) ResetDamageState();

  m_ports.clear();
  m_exhaustPoints.clear();
  BuildShipPorts(*this, params);
  // A remote ship's own engine keeps its place on the new engine port.
  if (m_ownEngine && m_enginePort >= 0 && static_cast<size_t>(m_enginePort) < m_ports.size()) {
    m_ports[m_enginePort].addOn = m_ownEngine;
    m_ownEngine->m_mountPosition = m_ports[m_enginePort].position;
  }
  BuildShieldMesh(params);
  // Dropped rather than moved; the next StartScan makes a new one at the position that then
  // applies.
  m_scannerEffect.reset();
  ResetEnergy();
}

// Checks the index as well as the add-on, so a non-null answer also proves that m_enginePort is a
// valid index into m_ports.
AddOn* StdShip::EngineAddOn() const {
  if (m_enginePort < 0 || static_cast<size_t>(m_enginePort) >= m_ports.size()) return nullptr;
  return m_ports[m_enginePort].addOn;
}

// The engine is fired with no ship first and with this ship second; in the other order it would be
// left with null.
void StdShip::RelinkEngine() {
  if (AddOn* engine = EngineAddOn()) {
    engine->Fire(0, {}, nullptr);
    engine->Fire(0, {}, this);
  }
}

void StdShip::ReleaseOwnEngine() {
  if (!m_ownEngine) return;
  // Clears the engine from the ports first, so that none keeps a pointer to an add-on that may be
  // deleted by the release.
  for (ShipPort& port : m_ports) {
    if (port.addOn == m_ownEngine) port.addOn = nullptr;
  }
  std::exchange(m_ownEngine, nullptr)->Release();
}

// The new target is referenced and stored before the old one is released, so m_target does not
// point at a dying object if the release has side effects. Setting the same target again leaves
// its count alone.
void StdShip::SetTarget(Object* target) {
  if (target == m_target) return;
  if (target) target->AddRef();
  Object* old = std::exchange(m_target, target);
  if (old) old->Release();
}

void StdShip::SetColor(int32_t index) {
  // The index is kept even when there is no mesh or the palette has no such colour; the mesh then
  // keeps its present colour.
  m_colorIndex = index;
  if (!mesh) return;
  const Float4* colour = ClientQueries().getShipPaletteColor(static_cast<uint32_t>(index));
  if (!colour) return;
  mesh->m_color[0] = colour->x;
  mesh->m_color[1] = colour->y;
  mesh->m_color[2] = colour->z;
  mesh->m_color[3] = colour->w;
}

void StdShip::QueueStateUpdate() {
  if (valid && g_object_engine) g_object_engine->QueueUpdate(this);
}

void StdShip::AddedToWorld() {
  m_storedFlag = 0;
  // A remote ship that arrives without an engine add-on is given its class's default one, owned
  // through m_ownEngine.
  if (!IsLocalObject(*this) && !EngineAddOn() && !m_ports.empty() && g_addon_manager) {
    if (AddOn* engine = g_addon_manager->CreateAddOn(m_defaultRemoteEngine.c_str())) {
      // Any earlier engine is given back before the pointer to it is overwritten.
      ReleaseOwnEngine();
      m_ownEngine = engine;
      engine->m_mountPosition = m_ports[m_enginePort].position;
      m_ports[m_enginePort].addOn = engine;
    }
  }
  if (AddOn* engine = EngineAddOn()) {
    int32_t on = 1;
    // This setting is switched by the pointer: RemovedFromWorld passes null for the same key.
    engine->SetValue(ADDON_SOUND_ENABLED, &on);
    engine->Fire(0, {}, this);
  }

  // An explosion below may take the world's reference.
  AddRef();
  StdObject::AddedToWorld();
  ResetEnergy();
  m_lastAttackerOwner = 0;
  // A ship that enters with an empty hull is destroyed at once, which may take it out of the world
  // again.
  if (m_damageState.hull == 0) DestroyShip();
  UpdateDamageEffects();
  // valid is tested afresh because DestroyShip may have removed the ship; turrets are made only by
  // the client that owns it.
  if (valid && IsLocalObject(*this)) CreateTurrets();
  // Must stay the last statement, as it may drop the last reference and delete the ship.
  Release();
}

void StdShip::CreateTurrets() {
  if (!g_object_manager || !g_object_engine) return;
  ObjectDef* turretClass = g_object_manager->FindDefByName(kTurretClassName);
  if (!turretClass) return;
  for (size_t i = 0; i < m_ports.size(); ++i) {
    if (m_ports[i].type != kTurretPort) continue;
    const Float3 at = m_ports[i].position;
    const Quat turn = m_ports[i].orientation;
    const uint16_t owner = g_object_engine->GetLocalOwner();
    // Only the owner half is set here; AllocateId supplies the serial.
    ObjectKey key = MakeObjectKey(owner, 0);
    g_object_engine->AllocateId(key, owner);
    _object record;
    record.id = key;
    record.classId = static_cast<int32_t>(turretClass->classId);
    // The port's pose is relative to the ship, and AddChild receives the same values as the
    // turret's offset.
    record.position = at;
    record.orientation = turn;
    Object* turret = turretClass->CreateInstance(&record);
    // A turret that can't be made is skipped, and the remaining ports still get theirs.
    if (!turret) continue;
    AddChild(turret, at, turn);
    turret->AddToWorld(true);
    // The list keeps the reference from CreateInstance; RemoveTurrets or the destructor gives it
    // back.
    m_turrets.push_back(turret);
  }
}

void StdShip::RemoveTurrets() {
  // The list is emptied before the loop, so code reached through a removal finds no turret in it
  // that is about to be released.
  for (Object* turret : std::exchange(m_turrets, {})) {
    if (turret->valid) {
      if (g_object_engine) g_object_engine->RemoveObject(turret->id, true);
    } else {
      LogPrintfLevel(g_game_log, 1, "StdShip(%d:%d): turret (%d:%d) had already left the world\n", Owner(), Serial(),
                     turret->Owner(), turret->Serial());
    }
    // Needed in both cases: the list's reference is separate from the turret's place in the world.
    turret->Release();
  }
}

void StdShip::RemovedFromWorld() {
  const bool local = IsLocalObject(*this);
  if (local) RemoveTurrets();
  // Effects, shield and scanner come off the ship's mesh while the ship still has everything in
  // place; the base class detaches the mesh itself at the end.
  DetachDamageEffects();
  RelinkEngine();
  HideShield();
  HideScanner();
  SetTarget(nullptr);
  if (AddOn* engine = EngineAddOn()) {
    engine->SetValue(ADDON_SOUND_ENABLED, nullptr);
    engine->SetValue(ADDON_EXHAUST_VISIBLE, nullptr);
  }
  if (!local) {
    // The port is cleared whichever engine it holds, so a remote ship gets a new default engine
    // when it next enters. A local ship keeps its engine.
    if (EngineAddOn()) m_ports[m_enginePort].addOn = nullptr;
    ReleaseOwnEngine();
  }
  StdObject::RemovedFromWorld();
}

void StdShip::Simulate() {
  // A mass below baseMass is replaced by twice baseMass: with baseMass 100 and mass 90, SetMass
  // receives 200.
  if (baseMass > mass) SetMass(2.0f * baseMass);
  StdObject::Simulate();
  const float step = EngineStepSeconds();
  // The last step may take the time a little below 0, so it should be tested with "> 0" rather
  // than against 0.
  if (m_invulnerableTime > 0) m_invulnerableTime -= step;
  if (!exploded) {
    // Holding on to a target that has left the world would keep that object alive.
    if (m_target && !m_target->valid) SetTarget(nullptr);
    // An add-on's step may change the ports: index them afresh each time.
    for (size_t i = 0; i < m_ports.size(); ++i) {
      if (AddOn* addOn = m_ports[i].addOn) addOn->Update(step);
    }
    RegenerateShield(step);
    RegenerateEnergy(step);
  }
  // Measured after the base step, so the stop test below uses this step's velocity.
  m_speed = std::sqrt(LengthSquared(velocity));
  const float* c = m_controls.value;
  const bool thrust = c[ShipControls::kThrustX] != 0 || c[ShipControls::kThrustY] != 0 ||
                      c[ShipControls::kThrottle] != 0 || c[ShipControls::kTurbo] != 0;
  if (c[ShipControls::kBrake] > 0 && !thrust && m_speed < kStopSpeed) {
    velocity = {};
    m_speed = 0;
  }
  // Comes after the stop test, so attached effects also get the zero velocity of a ship that has
  // just stopped.
  UpdateEffectMotion();
}

// A lighter step than Simulate: of the add-ons only the engine runs, and neither energy nor the
// target is touched.
void StdShip::Predict() {
  StdObject::Predict();
  if (!exploded) {
    const float step = EngineStepSeconds();
    if (AddOn* engine = EngineAddOn()) {
      // The engine needs the current controls before its update, or it would run on those of an
      // earlier step.
      engine->SetValue(ADDON_CONTROLS, &m_controls);
      engine->Update(step);
    }
    RegenerateShield(step);
  }
  UpdateEffectMotion();
}

void StdShip::UpdateEffectMotion() {
  for (DamageEffect& effect : m_damageEffects) {
    if (effect.attached && effect.effect) effect.effect->SetVelocity(velocity);
  }
  if (m_shieldMesh && m_shieldMesh->m_displaytime > kShieldFlashSeconds) {
    HideShield();
    // Starts the time again, so a hidden shield isn't hidden anew on each following step.
    m_shieldMesh->m_displaytime = 0;
  }
}

void StdShip::FlashShield() {
  if (!m_shieldMesh || !mesh) return;
  // A shield already on show stays attached; a further hit only restarts its display time below.
  if (m_shieldMesh->m_parent != mesh) {
    if (m_shieldMesh->m_parent) m_shieldMesh->m_parent->RemoveChild(m_shieldMesh.get());
    mesh->AddChild(m_shieldMesh.get());
  }
  m_shieldMesh->m_displaytime = 0;
}

void StdShip::HideShield() {
  if (m_shieldMesh && m_shieldMesh->m_parent) m_shieldMesh->m_parent->RemoveChild(m_shieldMesh.get());
}

// Undoes both things StartScan does, since the scanner is a child of the mesh and posted as well.
void StdShip::HideScanner() {
  if (!m_scannerEffect) return;
  if (m_scannerEffect->m_parent) m_scannerEffect->m_parent->RemoveChild(m_scannerEffect.get());
  if (m_scannerEffect->m_post != -1) m_scannerEffect->Unpost(m_scannerEffect->m_post);
}

bool StdShip::ScannerAttached() const { return m_scannerEffect && mesh && m_scannerEffect->m_parent == mesh; }

void StdShip::StartScan(const Float3* at) {
  if (!m_scannerEffect) {
    m_scannerEffect.reset(new GKScannerEffect(kScannerRadius, kScannerArc, kScannerNod));
    // The place is chosen only when the effect is first made: the given point, else the third
    // port, else the origin. Later calls do not move it.
    m_scannerEffect->m_pos = at ? *at : m_ports.size() >= 3 ? m_ports[2].position : Float3{};
  }
  // A scan that is already attached to this mesh runs on without a restart.
  if (!mesh || m_scannerEffect->m_parent == mesh) return;
  GKScannerEffect* scanner = m_scannerEffect.get();
  if (scanner->m_parent) scanner->m_parent->RemoveChild(scanner);
  if (scanner->m_post != -1) scanner->Unpost(scanner->m_post);
  mesh->AddChild(scanner);
  scanner->Post(0);
  scanner->Restart();
}

void StdShip::RegenerateShield(float seconds) {
  // A shield at 0 does not grow back here, and a full one is left alone. Written as a negated
  // test, so a NaN step also returns.
  if (!(m_shieldStrength > 0 && m_shieldStrength < m_shieldMaxStrength && seconds > 0)) return;
  // A positive rate adds at least a point each step.
  const double added = std::ceil(static_cast<double>(static_cast<float>(m_shieldRegenRate) * seconds));
  const double grown = static_cast<double>(m_shieldStrength) + added;
  // With a rate of 20 and a step of 0.02 s, 0.4 is rounded up to 1, so 99 out of 100 becomes 100.
  // Working in double keeps a large sum from overflowing the integer before it is clamped.
  m_shieldStrength = static_cast<int32_t>(std::clamp(grown, 0.0, static_cast<double>(m_shieldMaxStrength)));
  if (TheEventClient) SendStatusEvent(m_reportedHullPercent);
}

// Takes the best rate and the best capacity separately, without adding cells up: cells of 5 and
// 100 and of 8 and 60 give an increase of 8 and a maximum of 100. Without a power cell both are 0.
void StdShip::PowerCellLimits(float& increase, float& maximum) const {
  bool found = false;
  increase = 0;
  maximum = 0;
  for (const ShipPort& port : m_ports) {
    if (port.type != kPowerCellPort || !port.addOn) continue;
    const float rate = port.addOn->GetValue(ADDON_POWER_INCREASE);
    const float capacity = port.addOn->GetValue(ADDON_POWER_MAXIMUM);
    increase = found ? std::max(increase, rate) : rate;
    maximum = found ? std::max(maximum, capacity) : capacity;
    found = true;
  }
}

void StdShip::RegenerateEnergy(float seconds) {
  float increase = 0, maximum = 0;
  PowerCellLimits(increase, maximum);
  const float energy = m_energy + increase * seconds;
  // Written so that NaN ends as 0.
  m_energy = energy > maximum ? std::max(maximum, 0.0f) : energy >= 0 ? energy : 0.0f;
}

void StdShip::ResetEnergy() {
  if (!valid) {
    m_energy = 0;
    return;
  }
  AddOn* fullest = nullptr;
  float fullestMaximum = 0;
  for (const ShipPort& port : m_ports) {
    if (port.type != kPowerCellPort || !port.addOn) continue;
    const float capacity = port.addOn->GetValue(ADDON_POWER_MAXIMUM);
    // Compares capacities, not charge, and a tie keeps the earlier port: of cells with maxima 60
    // and 100, the second one's present power becomes the ship's energy, however little it holds.
    if (!fullest || capacity > fullestMaximum) {
      fullest = port.addOn;
      fullestMaximum = capacity;
    }
  }
  m_energy = fullest ? fullest->GetValue(ADDON_POWER) : 0;
}

void StdShip::SendStatusEvent(int32_t percent) {
  if (!TheEventClient) return;
  // The listener reads these by position: owner, serial, hull percentage, then the shield in
  // points rather than per cent.
  int32_t record[4] = {Owner(), Serial(), percent, m_shieldStrength};
  TheEventClient->LocalEvent(kShipStatusEvent, record);
}
