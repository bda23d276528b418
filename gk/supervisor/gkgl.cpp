// The code the GKGL base class shares with every driver.
#include "include/gkgl.h"

#include <cstdio>

// Holds the behaviour a driver inherits unless it overrides it. Colour packing follows the depth
// in m_bits, while unpacking takes its depth from the caller. Each setter stores a callback beside
// the user pointer registered with it, replacing the previous pair. Flush does nothing and
// DriverCommand answers 0.
void GKGL::Flush() {}

// Channels lose their low bits without rounding: at 16 bits 0xFF8040 becomes 31, 32 and 8, packed
// as 0xFC08. An unlisted depth gives all ones.
uint32_t GKGL::PackColor(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (m_bits) {
    case 8:
      return 255;
    case 15:
      return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 16:
      return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 24:
      return rgb & 0xFFFFFF;
    case 32:
      return rgb;
    default:
      return 0xFFFFFFFF;
  }
}

// Low bits dropped by PackColor come back as zeros, so 0xFC08 at 16 bits gives 0xF88040, not
// 0xFF8040.
uint32_t GKGL::UnpackColor(uint32_t pixel, int32_t bits) {
  switch (bits) {
    case 8:
      std::printf("uhh, yeah.\n");
      return 0xFFFFFF;
    case 15:
      return (((pixel >> 10) & 0x1F) << 19) | (((pixel >> 5) & 0x1F) << 11) | ((pixel & 0x1F) << 3);
    case 16:
      return (((pixel >> 11) & 0x1F) << 19) | (((pixel >> 5) & 0x3F) << 10) | ((pixel & 0x1F) << 3);
    case 24:
    case 32:
      return pixel;
    default:
      return 0xFFFFFFFF;
  }
}

void GKGL::SetCharCallback(GKCharCallback callback, void* user) {
  m_charCallback = callback;
  m_charUser = user;
}

void GKGL::SetKeyCallback(GKKeyCallback callback, void* user) {
  m_keyCallback = callback;
  m_keyUser = user;
}

void GKGL::SetMotionCallback(GKMotionCallback callback, void* user) {
  m_motionCallback = callback;
  m_motionUser = user;
}

void GKGL::SetMouseCallback(GKMouseCallback callback, void* user) {
  m_mouseCallback = callback;
  m_mouseUser = user;
}

void GKGL::SetDeviceResetCallback(GKDeviceResetCallback callback, void* user) {
  m_deviceResetCallback = callback;
  m_deviceResetUser = user;
}

void GKGL::SetResourcesReloadedCallback(GKReloadedCallback callback, void* user) {
  m_reloadedCallback = callback;
  m_reloadedUser = user;
}

int32_t GKGL::DriverCommand(int32_t, void*, void*) { return 0; }
