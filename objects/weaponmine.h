#pragma once
// A mine that carries a weapon and a power cell: instead of going off at
// the closest approach it keeps its nearest target and fires its weapon at
// it every step, paying each shot from its cell, and explodes when the cell
// cannot pay. Without a target its weapon aims at a point that wanders
// around the mine.
#include "objects/stdmine.h"

class AddOn;

class WeaponMine : public StdMine {
 public:
  explicit WeaponMine(const ParameterMap& params);
  // Releases the add-ons and deletes the aim point.
  ~WeaponMine() override;

  Object* Clone() override;
  void AddedToWorld() override;
  void RemovedFromWorld() override;
  void Simulate() override;
  void Predict() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  bool Do(int command, void* data) override;
  void LoadParameters(const ParameterMap& params) override;
  // A new nearest target goes to the other clients at once.
  void OnNearestChanged(Object* nearest, float distanceSquared) override;
  // Firing takes the place of the closest-approach detonation.
  void Detonate() override;

  AddOn* m_weapon = nullptr;     // counted
  AddOn* m_powerCell = nullptr;  // counted
  Object* m_aimPoint = nullptr;  // owned (one reference); in the world while the mine is

 protected:
  WeaponMine(const WeaponMine& prototype);

 private:
  void ReadAddOns(const ParameterMap& params);
  void ReleaseAddOns();
  void SetRangeRadius();
  // The weapon's shot and the cell's refill of one step.
  void RunEquipment();
  // Energy for a shot at the nearest target, from the power cell.
  bool PayShot(float amount);
};

enum WeaponMineCommand : int {
  kMineDrainEnergy = 18,
  kMineGetTarget = 25,
};
