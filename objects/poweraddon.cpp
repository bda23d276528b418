/*
 * Holds a store of energy that time refills and SetValue changes, with GetValue reporting it by
 * code. Construction and reloading both go through ReadPowerParameters, which fills the store
 * again.
 */
#include "objects/poweraddon.h"

#include <algorithm>

namespace {

float Read(void* data) { return *static_cast<const float*>(data); }

}  // namespace

PowerAddOn::PowerAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {
  ReadPowerParameters(params);
}

AddOn* PowerAddOn::Clone() { return new PowerAddOn(*this); }

void PowerAddOn::LoadParameters(const ParameterMap& params) {
  AddOn::LoadParameters(params);
  ReadPowerParameters(params);
}

void PowerAddOn::ReadPowerParameters(const ParameterMap& params) {
  m_powerIncrease = params.GetFloat("PowerIncrease", 0.0f);
  m_powerMaximum = params.GetFloat("PowerMaximum", 0.0f);
  // A reload therefore refills the cell: one holding 20 of 100 that reloads with a maximum of 50
  // ends at 50.
  m_power = m_powerMaximum;
}

void PowerAddOn::Fire(int, InventoryItemHandle, Object*) {}

// The cap applies after the gain: 95 stored, a rate of 10 and a step of 1 second give 105, kept as
// 100 when that is the maximum.
void PowerAddOn::Update(float seconds) { m_power = std::min(m_power + seconds * m_powerIncrease, m_powerMaximum); }

float PowerAddOn::GetValue(int code) {
  switch (code) {
    case ADDON_AMMO:
      return -1;
    case ADDON_POWER:
      return m_power;
    case ADDON_POWER_FRACTION:
      // An empty cell of no capacity is not a division.
      return m_powerMaximum != 0 ? m_power / m_powerMaximum : 0;
    case ADDON_POWER_MAXIMUM:
      return m_powerMaximum;
    case ADDON_POWER_INCREASE:
      return m_powerIncrease;
    case ADDON_GRID_POWER:
      return static_cast<float>(m_gridPower);
    case ADDON_GRID_USAGE:
      return static_cast<float>(m_gridUsage);
    default:
      return 0;
  }
}

// Null data leaves the stored values alone, but the limits at the end run for every code, unknown
// ones included.
void PowerAddOn::SetValue(int code, void* data) {
  switch (code) {
    case ADDON_POWER:
      if (data) m_power = Read(data);
      break;
    case ADDON_POWER_INCREASE:
      if (data) m_powerIncrease = Read(data);
      break;
    case ADDON_POWER_ADD:
      if (data) m_power += Read(data);
      break;
    case ADDON_POWER_SUB:
      // Taking more than is stored reports no shortfall: 20 less 30 is -10, which ends as 0.
      if (data) m_power -= Read(data);
      break;
    case ADDON_RESET:
      m_power = m_powerMaximum;
      break;
    default:
      break;
  }
  // Written so that NaN ends as 0 too.
  if (!(m_power >= 0)) m_power = 0;
  // The inner max covers a negative maximum: with -5, the energy becomes 0 and not -5.
  if (m_power > m_powerMaximum) m_power = std::max(m_powerMaximum, 0.0f);
}
