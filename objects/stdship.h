#pragma once
// The ship: a standard object whose equipment sits on ports (the engine,
// the power cells, weapon and turret mounts), with hit points spread over
// six sides, a shield whose mesh flashes when hit, energy drawn from its
// power cells, a target, turrets on turret mounts, damage effects that show
// as the hull weakens, a scanner sweep and a compact network state.
//
// A ship of this client takes damage, explodes and reports its damage to
// the server; a remote ship only shows what its received states say.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/gkscannereffect.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/ownednode.h"
#include "objects/shiptypes.h"
#include "objects/stdobject.h"

struct MeshAttachment;

class StdShip : public StdObject {
 public:
  explicit StdShip(const ParameterMap& params);
  // Releases the target, the turrets and an engine the ship made itself;
  // its effects and shield mesh leave the scene.
  ~StdShip() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool Do(int command, void* data) override;
  float PredictionError() override;
  void LoadParameters(const ParameterMap& params) override;

  // Damage or repair of a ship of this client; remote ships ignore it.
  void ApplyDamage(const DamageRecord& record);
  // A ship of this client in the world explodes (once).
  void DestroyShip();
  // Attaches the damage effects the hull level shows, detaches the others.
  void UpdateDamageEffects();
  // Starts the scanner sweep (made at the point on first use); a sweep
  // already running goes on.
  void StartScan(const Float3* at);
  void RegenerateShield(float seconds);
  void RegenerateEnergy(float seconds);
  // The energy of the fullest power cell's kind: that of the cell with the
  // largest maximum; 0 out of the world.
  void ResetEnergy();
  // A received status byte and shield value take effect.
  void ApplyStatus(uint8_t status, int32_t shield);
  // Damage effects follow the ship; the shield mesh goes after its flash.
  void UpdateEffectMotion();

  // The add-on at the engine port, or null.
  AddOn* EngineAddOn() const;
  // The hull level of the status byte: 31 full, 0 gone, else 1 to 30.
  uint32_t HullLevel() const;
  // Whether the scanner sweep hangs on the ship's mesh.
  bool ScannerAttached() const;
  // The largest "PowerIncrease" and "PowerMaximum" of the power cells.
  void PowerCellLimits(float& increase, float& maximum) const;

  // The ship's own copy of "ActivePorts", cut in place: the port names
  // point into it. Copies of the ship share it, so their names stay valid
  // when this ship rebuilds its ports.
  std::shared_ptr<char[]> m_activePortsText;
  std::string m_defaultRemoteEngine = "Engine01";
  int32_t m_hitPoints = 3000;
  int32_t m_shieldMaxStrength = 0;
  int32_t m_shieldRegenRate = 0;  // points per second
  int32_t m_shieldRepairTime = 0;
  float m_speed = 0;
  float m_invulnerableTime = 0;  // seconds
  int32_t m_sendPreciseUpdates = 0;
  int32_t m_shieldStrength = 0;
  int32_t m_scanning = 0;
  int32_t m_reportedHullPercent = -1;
  float m_damageModifiers[3] = {1, 1, 1};  // collision, physical, energy
  uint16_t m_lastAttackerOwner = 0;
  int32_t m_lastAttackerClass = 0;
  int32_t m_colorIndex = 0;
  int32_t m_storedKey = 0;
  int32_t m_storedFlag = 0;
  ShipPortList m_ports;
  int32_t m_enginePort = 0;
  float m_energy = 0;
  Object* m_target = nullptr;  // one reference
  OwnedNode<GKMeshObject> m_shieldMesh;
  OwnedNode<GKScannerEffect> m_scannerEffect;
  std::vector<Object*> m_turrets;  // one reference each
  ShipDamage m_damageState;
  ShipControls m_controls;
  std::vector<ExhaustPoint> m_exhaustPoints;
  std::vector<DamageEffect> m_damageEffects;
  std::vector<const MeshAttachment*> m_inactivePortNodes;  // the mesh's nodes
  // The engine add-on a remote ship made for itself (one reference).
  AddOn* m_ownEngine = nullptr;

 protected:
  StdShip(const StdShip& prototype);

 private:
  void ReadShipParameters(const ParameterMap& params);
  // A new shield mesh of the class, or none.
  void BuildShieldMesh(const ParameterMap& params);
  void ResetDamageState();
  // The shield mesh flashes: it hangs on the ship's mesh, its time at 0.
  void FlashShield();
  void HideShield();
  void HideScanner();
  void DetachDamageEffects();
  void SetTarget(Object* target);
  void SetColor(int32_t index);
  void QueueStateUpdate();
  // The engine follows this ship again from scratch.
  void RelinkEngine();
  void CreateTurrets();
  void RemoveTurrets();
  void ReleaseOwnEngine();
  void SendDamageEvent(const float vector[3], bool damage, uint32_t points, Object* source);
  void SendStatusEvent(int32_t percent);
};

// The class of the turrets made on turret mounts.
constexpr const char* kTurretClassName = "addon_generic_turret_02";
// Seconds a flashed shield mesh stays shown.
constexpr float kShieldFlashSeconds = 2.0f;
// The scanner sweep's reach, arc and nod.
constexpr float kScannerRadius = 300.0f;
constexpr float kScannerArc = 80.0f;
constexpr float kScannerNod = 20.0f;

// Object commands of the ship.
enum ShipCommand : int {
  kShipShow = 1,
  kShipGetControls = 2,
  kShipSetControls = 3,
  kShipGetHitPoints = 6,
  kShipGetDamage = 7,
  kShipGetDamageModifiers = 8,
  kShipApplyDamage = 10,
  kShipGetSpeed = 11,
  kShipDestroy = 14,
  kShipGetEnergyInfo = 17,
  kShipDrainEnergy = 18,
  kShipGetMaxSpeed = 19,
  kShipGetPorts = 20,
  kShipGetExhaustPoints = 21,
  kShipGetInactivePortNodes = 22,
  kShipSetTarget = 23,
  kShipGetTarget = 25,
  kShipGetLastAttackerOwner = 30,
  kShipSetLastAttacker = 31,
  kShipGetLastAttackerClass = 32,
  kShipSetDamage = 58,
  kShipSetInvulnerable = 76,
  kShipGetInvulnerable = 77,
  kShipSetColor = 79,
  kShipGetColor = 80,
  kShipStartScan = 92,
  kShipStopScan = 93,
  kShipSetShield = 94,
  kShipGetShield = 95,
  kShipSetShieldMax = 96,
  kShipGetShieldMax = 97,
  kShipSetShieldRate = 98,
  kShipGetShieldRate = 99,
  kShipIsShip = 100,
  kShipGetStoredKey = 105,
  kShipSetStoredKey = 106,
  kShipGetTurbo = 118,
  kShipGetStoredFlag = 122,
  kShipSetStoredFlag = 123,
  kShipEngineOff = 124,
};

// Local events of the ship, and the damage game event.
constexpr int32_t kShipStatusEvent = 9;
constexpr int32_t kShipAttackedEvent = 10;
constexpr uint8_t kShipDamageEventCode = 7;
