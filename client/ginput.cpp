// Stand-in for the joystick driver (see ginput.h).
#include "client/ginput.h"

#include "gk/standins.h"

namespace {
GDInput g_driver;
}  // namespace

GInput* g_joystick_driver = &g_driver;

int GDInput::Enumerate() {
  NoteStandInCall("GInput::Enumerate");
  return 1;
}

int GDInput::Release() {
  NoteStandInCall("GInput::Release");
  return 1;
}
