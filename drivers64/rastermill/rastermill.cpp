// The plug-in's entry: GetDrivers and the one descriptor it hands out.
// Nothing thrown inside the plug-in leaves it: each entry point answers its
// failure value instead.
#include <new>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "drivers64/rastermill/modelists.h"
#include "include/driverdescriptor.h"

namespace rastermill {
namespace {

constexpr int32_t kPriority = 3;

void InitDriver(DriverHostFuncs* host, int32_t) { SetHost(host); }

void* CreateDriver(GKWindowHandle window) {
  try {
    CDirectX* driver = new (std::nothrow) CDirectX(window);
    return driver ? static_cast<GKGL*>(driver) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void DestroyDriver(void* driver) {
  if (!driver) return;
  try {
    delete static_cast<GKGL*>(driver);
  } catch (...) {
  }
}

DriverDescriptor g_descriptor{kDriverName,   kGraphicsDriverVersion, 0,          kDriverTypeGraphics, kPriority,
                              &CreateDriver, &DestroyDriver,         &InitDriver};
DriverDescriptor* g_drivers[] = {&g_descriptor, nullptr};

}  // namespace
}  // namespace rastermill

extern "C" __attribute__((visibility("default"))) DriverDescriptor** GetDrivers() { return rastermill::g_drivers; }
