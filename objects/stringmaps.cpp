/*
 * Keeps one heap-allocated map pair behind a global pointer that doubles as its exists flag.
 */
#include "objects/stringmaps.h"

ObjectStringMaps* g_object_string_maps = nullptr;

void InitStringMaps() {
  if (!g_object_string_maps) g_object_string_maps = new ObjectStringMaps;
}

void FreeStringMaps() {
  delete g_object_string_maps;
  g_object_string_maps = nullptr;
}
