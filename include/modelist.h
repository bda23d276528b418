#pragma once
// The driver's description and display-mode table (GKGL::GetModeList). The
// record layout is shared by the program and the graphics plug-ins.
#include <cstdint>

struct ModeRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint8_t flags = 0;  // a driver's own marks; rastermill sets 2
  uint32_t reserved = 0;
};
static_assert(sizeof(ModeRecord) == 20, "mode records are 20 bytes in the shared table");

struct ModeList {
  const char* description = nullptr;
  char** labels = nullptr;  // one "%dx%d" text per mode
  int32_t reserved = 0;
  ModeRecord* modes = nullptr;
  int32_t count = 0;  // the mode number of SetMode and GetMode indexes modes
};
