// The window side: the message pump, size changes, Alt+Enter and the
// cursor on WM_SETCURSOR.
#include <cstdlib>

#include "drivers64/rastermill/cdirectx.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/message.h"

namespace rastermill {
namespace {

// Messages taken in one pump at most; the rest wait for the next one, so a
// procedure that keeps posting cannot hold the thread.
constexpr int kMaxPumped = 65536;

}  // namespace

int32_t CDirectX::PumpWindowMessages(int32_t wait) {
  plat::Message message;
  if (wait) {
    const int got = plat::GetWindowMessage(message);
    if (got == 0) return 0;
    if (got > 0) {
      if (m_charEvents) {
        plat::TranslateKeyMessage(message);
        plat::DispatchWindowMessage(message);
      } else if (message.message == plat::WM_CHAR) {
        return 1;
      } else {
        plat::DispatchWindowMessage(message);
      }
    }
  }
  for (int i = 0; i < kMaxPumped && plat::PeekWindowMessage(message, 0, 0, 0, true); ++i) {
    if (message.message == plat::WM_QUIT) return 0;
    if (m_charEvents) {
      plat::TranslateKeyMessage(message);
      plat::DispatchWindowMessage(message);
    } else if (message.message != plat::WM_CHAR) {
      // Without character delivery no key is translated, and characters
      // already queued are dropped.
      plat::DispatchWindowMessage(message);
    }
  }
  return 1;
}

int32_t CDirectX::PumpMessages(int32_t wait) {
  const int32_t result = PumpWindowMessages(wait);
  if (!m_d3dDevice) {
    m_ready = 0;
    plat::SleepMs(10);
    return 0;
  }
  return result;
}

void CDirectX::OnSize(int32_t, int32_t width, int32_t height) {
  if (width <= 100 || height <= 100 || !m_pSwapChain || m_mode < 0 || m_fullscreenTransition) return;
  // The buffers keep the swap chain's size (the last mode's); the views and
  // the depth buffer are made anew.
  m_context->OMSetRenderTargets(0, nullptr, nullptr);
  ReleaseTargetViews();
  InitSizeDependentDeviceObjects();
}

int32_t CDirectX::ToggleWindowMode() {
  // DXGI's own Alt+Enter switches the swap chain; the setting follows it.
  m_settings.windowMode = 1 - m_settings.windowMode;
  return m_settings.windowMode;
}

int32_t CDirectX::HideCursor() {
  plat::SetCursorShape(plat::CursorShape::kInvisible);
  return 1;
}

// Until the window side is complete: the flags are kept, the clipboard is
// empty and the cursor is not moved.
char* CDirectX::GetClipboardText() { return nullptr; }
void CDirectX::FreeClipboardText(char* text) { std::free(text); }
int32_t CDirectX::SetClipboardText(const char*, uint32_t) { return 0; }
int32_t CDirectX::SetCursorVisible(bool visible) { return plat::ShowCursor(visible); }
int32_t CDirectX::SetMouseCapture(int32_t on) {
  m_mouseCaptured = on;
  return on;
}
int32_t CDirectX::EnableCharEvents(int32_t on) {
  m_charEvents = on;
  return on;
}
void CDirectX::OnActivateApp(int32_t active) { m_active = active; }
void CDirectX::OnPaint() {}

}  // namespace rastermill
