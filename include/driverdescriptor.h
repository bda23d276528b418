#pragma once
// What a driver plug-in offers through its export GetDrivers, and the host
// services the program hands to every admitted driver.
#include <cstdint>

#include "include/gkgl.h"

class GKIniFuncsIF;
class GKLogFuncsIF;
class GKvfslibFuncsIF;

// One record for the whole run; plug-ins keep the pointer and never free it.
struct DriverHostFuncs {
  GKIniFuncsIF* ini = nullptr;
  GKLogFuncsIF* log = nullptr;
  GKvfslibFuncsIF* vfs = nullptr;
};

constexpr int32_t kDriverTypeSound = 1;
constexpr int32_t kDriverTypeGraphics = 5;
constexpr int32_t kGraphicsDriverVersion = 140;
constexpr int32_t kSoundDriverVersion = 10;

struct DriverDescriptor {
  const char* name;      // also the "VideoDriver" / "AudioDriver" value
  int32_t versionMajor;  // 140 graphics, 10 sound
  int32_t versionMinor;
  int32_t type;      // 1 sound, 5 graphics
  int32_t priority;  // higher wins when no name is configured
  // A GKGL* for graphics, a GKSoundDriver* for sound; null on failure.
  void* (*Create)(GKWindowHandle window);
  void (*Destroy)(void* driver);
  // Once, when the descriptor is admitted; kind is type - 1.
  void (*Init)(DriverHostFuncs* host, int32_t kind);
};

// The one export of a plug-in: a null-terminated array, owned by the plug-in.
using GetDriversFunc = DriverDescriptor** (*)();
