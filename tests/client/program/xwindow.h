#pragma once
// The program's window seen from a second X client, as a player sees it:
// found by its caption and read back pixel by pixel.
#include <cstring>

// Last: Xlib's macros would clash with names included before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The window's pixel as 0xRRGGBB; ~0 when it cannot be read.
inline unsigned long PixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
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

}  // namespace programtest
