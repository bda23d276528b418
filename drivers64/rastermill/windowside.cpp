// The window side: the message pump, character filtering, the mouse capture
// at the window centre, the text clipboard, and the reactions to activation,
// size changes, painting and Alt+Enter.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "drivers64/rastermill/cdirectx.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/message.h"

namespace rastermill {
namespace {

// Messages taken in one pump at most; the rest wait for the next one, so a
// procedure that keeps posting cannot hold the thread.
constexpr int kMaxPumped = 65536;

// Where the cursor was when the capture began; one for the process.
plat::Point& SavedCursorPosition() {
  static plat::Point position;
  return position;
}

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

int32_t CDirectX::SetCursorVisible(bool visible) { return plat::ShowCursor(visible); }

// The clipboard's text as a copy of the plug-in's own, freed by
// FreeClipboardText.
char* CDirectX::GetClipboardText() {
  const std::optional<std::string> text = plat::GetClipboardText();
  if (!text) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text->size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text->c_str(), text->size() + 1);
  return copy;
}

void CDirectX::FreeClipboardText(char* text) { std::free(text); }

// A length of 0 leaves the clipboard empty. The text ends at the length or
// at a zero byte before it, so nothing past a short text is read. 0 when the
// clipboard could not be taken: it is then left as it was.
int32_t CDirectX::SetClipboardText(const char* text, uint32_t length) {
  const size_t bytes = text ? strnlen(text, length) : 0;
  return plat::SetClipboardText(text, bytes) ? 1 : 0;
}

// The cursor is held at the centre of the client area while captured and
// goes back where it was afterwards. An inactive program only notes the
// state; the cursor is not moved then.
int32_t CDirectX::SetMouseCapture(int32_t on) {
  if ((on != 0) == (m_mouseCaptured != 0)) return on;
  m_mouseCaptured = on;
  if (!m_active) return on;
  plat::Point& saved = SavedCursorPosition();
  if (on) {
    saved = plat::CursorPosition();
    plat::Point centre{m_width / 2, m_height / 2};
    plat::ClientToScreen(m_hwnd, &centre);
    plat::SetCursorPosition(centre.x, centre.y);
  } else {
    plat::SetCursorPosition(saved.x, saved.y);
  }
  return on;
}

// Switched off, the characters already queued go too.
int32_t CDirectX::EnableCharEvents(int32_t on) {
  if (on == m_charEvents) return on;
  m_charEvents = on;
  if (!on) {
    plat::Message message;
    for (int i = 0; i < kMaxPumped && plat::PeekWindowMessage(message, 0, plat::WM_CHAR, plat::WM_CHAR, true); ++i) {
    }
  }
  return on;
}

// In full screen the window gives way when the program is left and takes
// the screen again when it comes back.
void CDirectX::OnActivateApp(int32_t active) {
  m_active = active;
  if (m_settings.windowMode == 1 || !m_hwnd) return;
  if (!active) {
    plat::ShowWindow(m_hwnd, plat::SW_MINIMIZE);
    return;
  }
  plat::ShowWindow(m_hwnd, plat::SW_RESTORE);
  if (m_pSwapChain) {
    m_fullscreenTransition = true;
    m_pSwapChain->SetFullscreenState(TRUE, nullptr);
    m_fullscreenTransition = false;
  }
}

// While the device is being made the window shows the last frame.
void CDirectX::OnPaint() {
  if (m_settings.windowMode == 1 && m_d3dDevice && !m_ready) Present();
}

}  // namespace rastermill
