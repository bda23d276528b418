#pragma once
// The system cursor as the window side of a driver moves it: the one place
// where the pointer-motion handling reaches the platform's cursor.
//
// Stand-in until the platform layer's cursor and window calls are built: a
// virtual cursor over windows placed at a settable screen origin, which tests
// read back. The platform layer's window work replaces the bodies in place.
#include <cstdint>

#include "include/gkgl.h"

namespace windowcursor {

// A client point of the window in screen coordinates.
void ClientToScreen(GKWindowHandle window, int32_t& x, int32_t& y);
// Puts the cursor at a screen point.
void SetCursorPos(int32_t x, int32_t y);

// The stand-in's virtual cursor: every window's client origin is at
// (originX, originY) on the screen.
struct StandInCursor {
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t moves = 0;  // SetCursorPos calls
};
StandInCursor& StandIn();

}  // namespace windowcursor
