#pragma once
// Stand-in for the game session's sensor ranges and storm flag, which the
// sensor outline pass reads: the flight-control and HUD work replaces this
// header with the session's own values.
#include <cstdint>

struct SensorRanges {
  float normal = 5000.0f;
  float storm = 500.0f;
  float fog = 500.0f;
};
inline SensorRanges g_sensor_ranges;
// Set while the sector has a sensor storm.
inline int32_t g_sensor_storm = 0;
