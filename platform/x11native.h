#pragma once
// The X display and X window behind a platform window, for code that draws
// into it directly (an EGL window surface). Only the X11 back end has them.
//
// The display is the X11 back end's own connection: use it only on the
// thread that opened it, the one that owns the windows, and never close it.
#include "platform/window.h"

struct _XDisplay;  // Xlib's Display

namespace plat {

struct X11NativeWindow {
  struct _XDisplay* display = nullptr;
  unsigned long window = 0;  // an X Window id
};

// False (and out untouched) when the X11 back end is not in use or the
// window has no X window.
bool GetX11NativeWindow(WindowHandle window, X11NativeWindow* out);
// The X11 back end's display, null when another back end is in use.
struct _XDisplay* X11NativeDisplay();
// Whether drawing to the display must stop: the connection to it was lost
// (the back end found it so, or the server has hung up and Xlib has not
// read that yet), or it is not the X11 back end's display any more. A lost
// connection is never used again: drawing through it may wait for ever.
// Any thread.
bool X11DisplayLost(struct _XDisplay* display);
// The rectangle of the output full-screen windows cover (the primary one)
// in screen coordinates; false when the X11 back end is not in use. Any
// thread.
bool GetX11PrimaryOutput(Rect* out);

}  // namespace plat
