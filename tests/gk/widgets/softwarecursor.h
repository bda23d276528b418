#pragma once
// The software cursor at a point while it lives; it can be moved.
#include "gk/widgets/gmouse.h"

namespace widgettest {

class SoftwareCursor {
 public:
  SoftwareCursor(float x, float y) : m_saved(g_mouse_cursor) {
    g_mouse_cursor = &m_mouse;
    m_mouse.SetCursorPosition(x, y);
  }
  ~SoftwareCursor() { g_mouse_cursor = m_saved; }
  SoftwareCursor(const SoftwareCursor&) = delete;
  SoftwareCursor& operator=(const SoftwareCursor&) = delete;
  void MoveTo(float x, float y) { m_mouse.SetCursorPosition(x, y); }

 private:
  static constexpr const char* kNoImages[] = {nullptr};
  GMouse m_mouse{kNoImages, nullptr};
  GMouse* m_saved;
};

}  // namespace widgettest
