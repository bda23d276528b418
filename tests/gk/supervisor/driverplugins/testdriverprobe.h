#pragma once
// What a test plug-in saw of the program, read by the tests through the
// plug-in's export "KesTestDriverProbe".
#include <cstdint>

struct DriverHostFuncs;

struct TestDriverProbe {
  int32_t initCalls = 0;
  int32_t lastKind = -1;
  DriverHostFuncs* lastHost = nullptr;
  int32_t created = 0;    // driver objects made
  int32_t destroyed = 0;  // driver objects destroyed
  uintptr_t lastWindow = 0;
};

using TestDriverProbeFunc = TestDriverProbe* (*)();
