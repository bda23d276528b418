#pragma once
// What the skeleton's test plug-in does and saw, shared with the tests
// through the plug-in's export "KesSkeletonProbe".
#include <cstdint>

class SoundCallback;

struct SkeletonProbe {
  // Behaviour, set by the test before the driver is made or started.
  int32_t valid = 1;
  bool throwInCreate = false;
  bool throwInInit = false;
  bool throwInShutdown = false;
  // What happened.
  int32_t created = 0;
  int32_t destroyed = 0;
  int32_t inits = 0;
  int32_t shutdowns = 0;
  int32_t lastMode = 0;
  int32_t lastRate = 0;
  SoundCallback* lastCallback = nullptr;
};

using SkeletonProbeFunc = SkeletonProbe* (*)();
// Writes one stamped line to the host's named log "skeleton.log".
using SkeletonLogFunc = void (*)(const char* text);
