/*
 * Keeps the global table of blip records that the radar fills and draws from; creation, switching
 * and release all go through one pointer, which is null outside the table's life.
 * CreateRadarBlipTypes has to run before a switch has any effect, and FreeRadarBlipTypes releases
 * the arrays that AppendRadarBlip allocated.
 */
#include "iuplua5/radarblips.h"

#include <algorithm>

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
  // The lower bound is 1, so record 0 keeps its visible value.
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

void AppendRadarBlip(RadarBlipType& type, const float position[3], const float colour[4]) {
  // Count and capacity both start at 0, so the first append allocates too. The ninth blip grows a
  // type from 8 to 16 entries: 48 vertex floats and 64 colour floats.
  if (type.count >= type.capacity) {
    const int32_t capacity = type.capacity + 8;
    auto* vertices = new float[static_cast<size_t>(capacity) * 3];
    auto* colours = new float[static_cast<size_t>(capacity) * 4];
    if (type.count > 0) {
      std::copy_n(type.vertices, static_cast<size_t>(type.count) * 3, vertices);
      std::copy_n(type.colours, static_cast<size_t>(type.count) * 4, colours);
    }
    delete[] type.vertices;
    delete[] type.colours;
    type.vertices = vertices;
    type.colours = colours;
    type.capacity = capacity;
  }
  std::copy_n(position, 3, type.vertices + static_cast<size_t>(type.count) * 3);
  std::copy_n(colour, 4, type.colours + static_cast<size_t>(type.count) * 4);
  ++type.count;
}
