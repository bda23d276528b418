#pragma once
// Stations and other large fixed structures that can be damaged: a fixed
// object with hit points, damage effects from its mesh that appear as the
// hull weakens, and a colour set by the server. A station without
// "HitPoints" ignores damage, has no effects and sends no hull byte.
//
// Its state adds the colour's red, green and blue (context 20, as sRGB) and,
// with hit points, the hull as a share of 255 (one byte, context 0) to the
// networked object's.
#include <vector>

#include "objects/fixedobject.h"
#include "objects/shiptypes.h"

class StationObject : public FixedObject {
 public:
  explicit StationObject(const ParameterMap& params);
  // Detaches and destroys the damage effects.
  ~StationObject() override;

  Object* Clone() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  // Commands 6, 7, 10 and 58 act, then go on to the standard object, whose
  // answer (false) is the result.
  bool Do(int command, void* data) override;
  // A hull above the new maximum is lowered to it.
  void LoadParameters(const ParameterMap& params) override;

  // Effects of index L and above are shown, L the hull's tenths (7 from
  // 70 % on).
  void UpdateStationEffects();

  ShipDamage m_hullRecord;  // only maxHull and hull are used
  std::vector<DamageEffect> m_damageEffects;

 protected:
  StationObject(const StationObject& prototype);

 private:
  void ReadHitPoints(const ParameterMap& params);
  void BuildStationEffects();
  void DestroyEffects();
  // The mesh object's colour from sRGB red, green and blue, alpha 1.
  void SetColour(const float rgba[4]);
};

enum StationCommand : int {
  kStationGetMaxHull = 6,
  kStationGetHullRecord = 7,
  kStationDamage = 10,
  kStationSetHull = 58,
  kStationSetColor = 79,
  kStationGetColor = 80,
};
