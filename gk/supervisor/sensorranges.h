#pragma once
// The game session's sensor ranges and storm flag: how far the player's
// sensors reach in clear space, in a storm and in fog. The scripts set the
// ranges with the controlled ship (Game.SetControlledShip) and the flag with
// Game.Storm; the sensor outline pass, the level graphics (a new sector
// starts in the storm) and the radar range read them. It sits beside the
// outline pass so the render core and the HUD need nothing of the session's
// folder. Program-wide, game thread only.
#include <cstdint>

struct SensorRanges {
  float normal = 5000.0f;
  float storm = 500.0f;
  float fog = 500.0f;
  // Set (1) while the sector has a storm, else 0.
  int32_t stormFlag = 0;

  // The range of the current conditions: the storm range while the storm
  // flag is set, else the fog range while fog is on, else the normal range.
  float Current(bool fogOn) const { return stormFlag ? storm : fogOn ? fog : normal; }
};

inline SensorRanges g_sensor_ranges;
