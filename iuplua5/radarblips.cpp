#include "iuplua5/radarblips.h"

RadarBlipTable* g_radar_blip_types = nullptr;

void CreateRadarBlipTypes() {
  if (g_radar_blip_types) return;
  auto* table = new RadarBlipTable;
  table->count = kRadarBlipTypeCount;
  table->types = new RadarBlipType[kRadarBlipTypeCount];
  g_radar_blip_types = table;
}

void FreeRadarBlipTypes() {
  RadarBlipTable* table = g_radar_blip_types;
  if (!table) return;
  g_radar_blip_types = nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    delete[] table->types[i].vertices;
    delete[] table->types[i].colours;
  }
  delete[] table->types;
  delete table;
}

void SwitchRadarBlipType(int32_t type, RadarBlipSwitch how) {
  RadarBlipTable* table = g_radar_blip_types;
  if (!table || type < 1 || type >= table->count) return;
  int32_t& visible = table->types[type].visible;
  switch (how) {
    case RadarBlipSwitch::kToggle:
      visible = !visible;
      break;
    case RadarBlipSwitch::kHide:
      visible = 0;
      break;
    case RadarBlipSwitch::kShow:
      visible = 1;
      break;
  }
}
