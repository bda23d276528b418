#pragma once
// Every Xlib header the X11 back end uses, for its own source files only:
// included through here, so that what Xlib defines against this layer's
// names is undone once.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

// X.h names a query class CursorShape, which is the window layer's cursor
// shape here.
#undef CursorShape
