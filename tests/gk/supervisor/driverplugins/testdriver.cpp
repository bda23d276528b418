// A driver plug-in for the loader's tests, built once per configuration:
// each build offers one or two descriptors whose name, type, version,
// priority and behaviour come from its compile definitions:
//   TD_NAME, TD_TYPE, TD_VERSION, TD_PRIORITY, TD_BEHAVIOUR (0 valid,
//   1 invalid, 2 Create answers null, 3 Create throws), optionally the same
//   with TD2_ for a second descriptor, and TD_EXPORT (1 GetDrivers, 0 none,
//   2 GetDrivers answering null).
#include <stdexcept>

#include "include/driverdescriptor.h"
#include "tests/gk/supervisor/driverplugins/stubdrivers.h"
#include "tests/gk/supervisor/driverplugins/testdriverprobe.h"

#define KES_EXPORT extern "C" __attribute__((visibility("default")))
#define TD_TEXT2(x) #x
#define TD_TEXT(x) TD_TEXT2(x)

namespace {

TestDriverProbe g_probe;

void Init(DriverHostFuncs* host, int32_t kind) {
  ++g_probe.initCalls;
  g_probe.lastKind = kind;
  g_probe.lastHost = host;
}

template <int32_t Type, int32_t Behaviour>
void* Create(GKWindowHandle window) {
  g_probe.lastWindow = window;
  // Breaks the rule that nothing crosses the plug-in boundary, on purpose.
  if constexpr (Behaviour == 3) throw std::runtime_error("driver creation failed");
  if constexpr (Behaviour == 2) return nullptr;
  ++g_probe.created;
  if constexpr (Type == kDriverTypeSound)
    return static_cast<GKSoundDriver*>(new testdriver::StubSoundDriver(Behaviour == 0));
  else
    return static_cast<GKGL*>(new testdriver::StubGKGL(Behaviour == 0));
}

template <int32_t Type>
void Destroy(void* driver) {
  if (!driver) return;
  ++g_probe.destroyed;
  if constexpr (Type == kDriverTypeSound)
    delete static_cast<testdriver::StubSoundDriver*>(static_cast<GKSoundDriver*>(driver));
  else
    delete static_cast<testdriver::StubGKGL*>(static_cast<GKGL*>(driver));
}

DriverDescriptor g_first{TD_TEXT(TD_NAME),  TD_VERSION, 1, TD_TYPE, TD_PRIORITY, &Create<TD_TYPE, TD_BEHAVIOUR>,
                         &Destroy<TD_TYPE>, &Init};
#ifdef TD2_NAME
DriverDescriptor g_second{TD_TEXT(TD2_NAME),  TD2_VERSION, 0, TD2_TYPE, TD2_PRIORITY, &Create<TD2_TYPE, TD2_BEHAVIOUR>,
                          &Destroy<TD2_TYPE>, &Init};
[[maybe_unused]] DriverDescriptor* g_drivers[] = {&g_first, &g_second, nullptr};
#else
[[maybe_unused]] DriverDescriptor* g_drivers[] = {&g_first, nullptr};
#endif

}  // namespace

#if TD_EXPORT == 1
KES_EXPORT DriverDescriptor** GetDrivers() { return g_drivers; }
#elif TD_EXPORT == 2
KES_EXPORT DriverDescriptor** GetDrivers() { return nullptr; }
#endif

KES_EXPORT TestDriverProbe* KesTestDriverProbe() { return &g_probe; }
