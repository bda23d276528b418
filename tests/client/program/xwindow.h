#pragma once
// The program's window seen from a second X client, as a player sees it:
// found by its caption, read back pixel by pixel or whole, clicked and
// typed into through the X server, and asked to close.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Last: Xlib's macros would clash with names included before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace programtest {

// The caption the program gives its window.
constexpr const char* kWindowCaption = "KessaranMark 2018";

// The window with the caption below parent; 0 when there is none.
inline Window FindWindowNamed(Display* display, Window parent, const char* name) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title) {
      if (std::strcmp(title, name) == 0) found = children[i];
      XFree(title);
    }
    if (!found) found = FindWindowNamed(display, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

// An error of the test's own X requests (a read of a window the program is
// changing at that moment) is not fatal: the request answers nothing, and
// the caller looks again. Install with XSetErrorHandler.
inline int NotFatal(Display*, XErrorEvent*) { return 0; }

// The window's pixel as 0xRRGGBB; ~0 when it cannot be read.
inline unsigned long PixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
}

// The whole window read back at once, each pixel as 0xRRGGBB; empty when it
// cannot be read.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<unsigned long> rgb;
  unsigned long At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};
inline WindowPixels ReadWindow(Display* display, Window window) {
  WindowPixels pixels;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return pixels;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.width = attributes.width;
  pixels.height = attributes.height;
  pixels.rgb.reserve(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height));
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
      image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
    // The usual true-colour form, read a row at a time: a pixel fetched one
    // call at a time makes a whole window's read take seconds.
    for (int y = 0; y < pixels.height; ++y) {
      const char* row = image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line;
      for (int x = 0; x < pixels.width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, 4);
        pixels.rgb.push_back(pixel & 0xFFFFFFu);
      }
    }
  } else {
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < pixels.width; ++x) pixels.rgb.push_back(XGetPixel(image, x, y) & 0xFFFFFFu);
  }
  XDestroyImage(image);
  return pixels;
}

// A left click at the window's pixel, as a player's mouse makes it: the
// pointer moves there, the button goes down and up, all through the X
// server (XTest); false when the server cannot fake input. The server has
// taken the events when this returns.
inline bool ClickAt(Display* display, Window window, int x, int y) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) return false;
  XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);
  return true;
}

// A key of the keyboard (its X key symbol, XK_a, XK_Return, ...) pressed
// or released through the X server (XTest), as a player's keyboard does;
// false when the server cannot fake input or has no key for the symbol.
// The server has taken the event when this returns.
inline bool KeyEvent(Display* display, KeySym symbol, bool down) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, down ? True : False, 0);
  XSync(display, False);
  return true;
}

// Each character of text (lower-case letters, digits and blanks) typed as a
// key pressed and released.
inline bool TypeText(Display* display, const char* text) {
  for (const char* c = text; *c; ++c) {
    const KeySym symbol = *c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(*c));
    if (!KeyEvent(display, symbol, true) || !KeyEvent(display, symbol, false)) return false;
  }
  return true;
}

// Asks the window to close, as a window manager's close button does.
inline void AskToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

// Where the 16:9 frame shows in a window of that size (the frame's width
// fills a window taller than 16:9, its height a wider one).
struct Letterbox {
  int x, y, width, height;
};
inline Letterbox LetterboxOf(int w, int h) {
  if (h * 16 > w * 9) return {0, (h - w * 9 / 16) / 2, w, w * 9 / 16};
  if (h * 16 < w * 9) return {(w - h * 16 / 9) / 2, 0, h * 16 / 9, h};
  return {0, 0, w, h};
}

// Where a point of the virtual screen the toolkit lays out on (1920 x 1080)
// shows in the window's letterbox.
struct WindowPoint {
  int x, y;
};
inline WindowPoint FromVirtual(const Letterbox& box, double x, double y) {
  return {box.x + static_cast<int>(x * box.width / 1920.0), box.y + static_cast<int>(y * box.height / 1080.0)};
}

}  // namespace programtest
