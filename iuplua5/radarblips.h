#pragma once
// The HUD's blip-type table: one record per radar blip type (0, the target,
// to 23). The HUD's blip pass fills the arrays each frame and the radar
// control draws the visible types; console commands switch types 1 to 23 on
// and off. The table lives from the engine objects' creation to the game's
// shutdown.
#include <cstdint>

struct RadarBlipType {
  float* vertices = nullptr;  // three floats per blip
  float* colours = nullptr;   // four floats per blip
  int32_t visible = 1;
  int32_t capacity = 0;
  int32_t count = 0;
};

constexpr int32_t kRadarBlipTypeCount = 24;

struct RadarBlipTable {
  int32_t count = 0;
  RadarBlipType* types = nullptr;
};

// The table while it exists; null before and after.
extern RadarBlipTable* g_radar_blip_types;

// Makes the table (24 records, every type visible, no arrays); nothing when
// it exists already.
void CreateRadarBlipTypes();
// Frees every record's arrays and the table; safe to call again.
void FreeRadarBlipTypes();

// Appends one blip's position (three floats) and colour (four), growing the
// type's arrays by 8 entries when they are full.
void AppendRadarBlip(RadarBlipType& type, const float position[3], const float colour[4]);

enum class RadarBlipSwitch { kToggle, kHide, kShow };
// Switches one type; type 0 (the target) and values outside 1 to 23 are
// ignored, as is a missing table.
void SwitchRadarBlipType(int32_t type, RadarBlipSwitch how);
