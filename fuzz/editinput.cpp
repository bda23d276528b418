// Input sequences reaching an edit field as a player, a paste or a script
// could give them: typed characters, keys with modifiers, pastes of any
// bytes, texts set, inserted and appended, caret and maximum-length
// properties, mode switches, pointer presses, scroll commands and resizes.
// After every step the edit's invariants must hold: length within the
// maximum, caret within the text, the terminating NUL at the length, the
// scroll position within its range.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkedit.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

kestest::RecordingGKGL* g_driver = nullptr;

// Keys an edit handles or passes on.
constexpr int32_t kKeys[] = {
    KEY_BACKSPACE, KEY_TAB,   KEY_ENTER,  KEY_ESCAPE, KEY_PAGEUP, KEY_PAGEDOWN, KEY_END,   KEY_HOME,
    KEY_LEFT,      KEY_UP,    KEY_RIGHT,  KEY_DOWN,   KEY_DELETE, KEY_INSERT,   KEY_F1,    KEY_PAD_UP,
    KEY_PAD_DOWN,  KEY_PAD_A, KEY_PAD_R1, 'a',        'z',        ' ',          KEY_SPACE, 0,
};

// The input as a byte stream; reads past its end give 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int16_t Short() {
    const auto lo = static_cast<uint16_t>(Byte());
    return static_cast<int16_t>(lo | static_cast<uint16_t>(Byte() << 8));
  }
  // A length byte, then that many bytes (NULs end the text early).
  std::string Text() {
    const size_t n = Byte();
    std::string s;
    for (size_t i = 0; i < n && More(); ++i) s.push_back(static_cast<char>(Byte()));
    return s;
  }
};

void CheckInvariants(GKEdit& edit) {
  const size_t length = edit.Length();
  if (length > edit.MaxLength()) std::abort();
  if (edit.Caret() < 0 || static_cast<size_t>(edit.Caret()) > length) std::abort();
  if (edit.Text()[length] != '\0' || std::strlen(edit.Text()) != length) std::abort();
  if (edit.FirstVisible() < 0 || static_cast<size_t>(edit.FirstVisible()) > length) std::abort();
  if (edit.ScrollRange() < 0 || edit.ScrollPosition() < 0 || edit.ScrollPosition() > edit.ScrollRange())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_driver = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_driver);
  g_supervisor = supervisor;
  kesfuzz::InstallDefaultTestFont();
  return 0;
}

// Input: steps of an operation byte (its value modulo 12) and its operands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetSize(1920, 1080);
  {
    GKEdit edit(nullptr, &parent);
    edit.SetPosition(100, 100);
    edit.SetSize(200, 40);
    edit.SetFocus();
    for (int steps = 0; in.More() && steps < 256; ++steps) {
      const uint8_t op = in.Byte();
      switch (op % 12) {
        case 0:
          edit.HandleChar(in.Byte());
          break;
        case 1: {
          const uint8_t k = in.Byte();
          const int32_t key = kKeys[k % (sizeof kKeys / sizeof kKeys[0])];
          edit.HandleKey(key, (k & 0x80) ? 0 : 1, (k & 0x40) ? KEYMOD_CTRL : 0);
          break;
        }
        case 2: {
          const std::string clip = in.Text();
          g_driver->SetClipboardText(clip.data(), static_cast<uint32_t>(clip.size()));
          edit.HandleChar(22);
          break;
        }
        case 3: {
          const std::string text = in.Text();
          const char* value = text.c_str();
          edit.SetProperty(WNDPROP_TEXT, &value);
          break;
        }
        case 4: {
          const int32_t caret = in.Short();
          edit.SetProperty(WNDPROP_CARET, &caret);
          break;
        }
        case 5: {
          // Mostly small maxima, sometimes huge or negative ones.
          const int16_t v = in.Short();
          const int32_t maximum = (v & 0x4000) ? static_cast<int32_t>(v) * 4096 : v % 300;
          edit.SetProperty(WNDPROP_MAXCHARS, &maximum);
          break;
        }
        case 6: {
          const uint8_t m = in.Byte();
          if (m & 1) edit.SetMultiline((m & 2) != 0);
          const int32_t password = (m >> 2) & 1, readOnly = (m >> 3) & 1, wantTab = (m >> 4) & 1;
          edit.SetProperty(WNDPROP_PASSWORD, &password);
          edit.SetProperty(WNDPROP_READONLY, &readOnly);
          edit.SetProperty(WNDPROP_WANTTAB, &wantTab);
          break;
        }
        case 7: {
          const std::string text = in.Text();
          if (op & 0x80)
            edit.AppendText(text.c_str());
          else
            edit.InsertText(text.c_str());
          break;
        }
        case 8: {
          const int32_t code = in.Byte();
          const float px = 80.0f + static_cast<float>(in.Byte()) * 1.2f;
          const float py = 90.0f + static_cast<float>(in.Byte()) / 4.0f;
          edit.HandleMouseButton(code, px, py, 0);
          if (FocusTarget != &edit) edit.SetFocus();
          break;
        }
        case 9: {
          const float w = static_cast<float>(in.Byte()) * 2.0f, h = static_cast<float>(in.Byte());
          edit.SetSize(w, h);
          break;
        }
        case 10: {
          const std::string label = in.Text();
          edit.SetLabel(label.empty() ? nullptr : label.c_str());
          break;
        }
        default: {
          CmdData d;
          d.SetFloat(0, static_cast<float>(in.Short()));
          d.SetFloat(1, static_cast<float>(in.Short()));
          d.SetFloat(3, static_cast<float>(in.Short()) / 16.0f);
          edit.HandleCommand(0, WNDCMD_LINEUP + in.Byte() % 11, &d);
          break;
        }
      }
      CheckInvariants(edit);
      edit.Draw(g_driver);
    }
  }
  FocusTarget = nullptr;
  CaptureTarget = nullptr;
  g_driver->ClearCalls();
  return 0;
}
