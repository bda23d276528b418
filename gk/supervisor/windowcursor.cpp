/*
 * Keeps one virtual cursor, created on first use, whose origin offsets conversions and whose
 * position records each move.
 */
#include "gk/supervisor/windowcursor.h"

namespace windowcursor {

StandInCursor& StandIn() {
  static StandInCursor cursor;
  return cursor;
}

void ClientToScreen(GKWindowHandle, int32_t& x, int32_t& y) {
  x += StandIn().originX;
  y += StandIn().originY;
}

void SetCursorPos(int32_t x, int32_t y) {
  StandInCursor& c = StandIn();
  c.x = x;
  c.y = y;
  ++c.moves;
}

}  // namespace windowcursor
