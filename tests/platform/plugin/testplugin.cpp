// The test plug-in: each export reads or changes the platform's state from
// inside the plug-in.
#include <cstdint>
#include <cstdlib>

#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/window.h"

#define KES_EXPORT extern "C" __attribute__((visibility("default")))

// Refuses to load while KES_TEST_PLUGIN_UNUSABLE is "1", as a layer without
// its device would.
KES_EXPORT int KesModuleUsable() {
  const char* unusable = std::getenv("KES_TEST_PLUGIN_UNUSABLE");
  return unusable && unusable[0] == '1' ? 0 : 1;
}

KES_EXPORT int PluginSeesWindow(uintptr_t window) { return plat::IsWindow(window) ? 1 : 0; }

KES_EXPORT int PluginPost(uintptr_t window, uint32_t message, uintptr_t wParam) {
  return plat::PostWindowMessage(window, message, wParam, 0) ? 1 : 0;
}

KES_EXPORT intptr_t PluginSend(uintptr_t window, uint32_t message, uintptr_t wParam) {
  return plat::SendWindowMessage(window, message, wParam, 0);
}

KES_EXPORT void PluginCursor(int32_t* x, int32_t* y) {
  plat::Point p = plat::CursorPosition();
  *x = p.x;
  *y = p.y;
}
