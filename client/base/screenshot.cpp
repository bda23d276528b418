#include "client/base/screenshot.h"

#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"
#include "include/gkgl.h"

namespace {

// The OpenGL drivers hand their frames over bottom row first.
bool DriverFramesBottomUp() {
  const DriverDescriptor* descriptor = g_supervisor ? g_supervisor->GraphicsDescriptor() : nullptr;
  return descriptor && descriptor->name && descriptor->name[0] == 'O';
}

}  // namespace

int TakeScreenshot(const char* fileName) {
  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  if (!gl || !fileName) return 0;
  int32_t pitch = 0;
  const void* pixels = gl->LockFrame(&pitch);
  if (!pixels) return 0;
  int result = 0;
  // A frame whose rows do not fit its pitch is not written.
  if (gl->m_width > 0 && gl->m_height > 0 && pitch >= gl->m_width * 4) {
    result = GImage::SavePNG(fileName, gl->m_width, gl->m_height, pitch, pixels, DriverFramesBottomUp() ? 1 : 0);
  }
  gl->UnlockFrame();
  return result;
}
