#pragma once
// The window side of a real graphics driver: the handlers the program's
// window procedure calls on the driver registered for a window, and the
// members it reads directly. The proxy has no window and no such side.
#include <cstdint>

#include "include/gkgl.h"

// Registration messages a driver sends to its window.
constexpr uint32_t kMsgUnregisterDriver = 0x1410;
constexpr uint32_t kMsgRegisterDriver = 0x1411;  // lParam: the driver

class CWinDisplay : public GKGL {
 public:
  explicit CWinDisplay(GKWindowHandle window) : m_hwnd(window) {}

  // 139. WM_ACTIVATEAPP: 1 when the application becomes (or is forced) active.
  virtual void OnActivateApp(int32_t active) = 0;
  // 140. Closes the display and forgets the window; the program never calls it.
  virtual void DetachWindow() = 0;
  // 141. WM_SIZE: size type (wParam), client width and height (lParam).
  virtual void OnSize(int32_t type, int32_t width, int32_t height) = 0;
  // 142. WM_PAINT, between the begin and the end of painting.
  virtual void OnPaint() = 0;
  // 143. WM_MOVE.
  virtual void OnMove() = 0;
  // 144. WM_QUERYNEWPALETTE; the answer is the message result.
  virtual int32_t OnQueryNewPalette() = 0;
  // 145. WM_PALETTECHANGED with its wParam.
  virtual int32_t OnPaletteChanged(uintptr_t wParam) = 0;
  // 146. WM_SYSKEYDOWN with VK_RETURN: window and full screen swap.
  virtual int32_t ToggleWindowMode() = 0;

  // WM_MOUSEMOVE on the registered driver, with the client position and the
  // modifier bits. Uncaptured, the motion callback gets the position. While
  // captured the first motion only sets the reference and motion back at the
  // centre is swallowed; any other motion is reported relative to the last
  // position (kMotionRelative set) and the cursor is put back at the centre.
  void HandleMouseMove(float x, float y, int32_t flags);

  // Read directly by the window procedure and the motion handling.
  GKWindowHandle m_hwnd = 0;
  int32_t m_mouseCaptured = 0;  // nonzero while SetMouseCapture is on
  int32_t m_charEvents = 0;     // nonzero while EnableCharEvents is on
  int32_t m_active = 1;         // the WM_ACTIVATEAPP state

 private:
  // The last pointer position while captured, and whether it is known.
  int32_t m_lastX = 0;
  int32_t m_lastY = 0;
  bool m_lastKnown = false;
};
