#pragma once
// Helpers for the window toolkit's tests: a command target that records
// what reaches it, a window class that records its input, and a fixture that
// puts the toolkit's globals back to their start state around each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/gkassert.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"

namespace widgettest {

// Lines of "<name> <what>" shared by every recorder of a test, so the order
// across targets shows.
using Trace = std::vector<std::string>;

// A command target that logs each command as "<name> cmd <code> <word 0>
// from <sender name>", and its focus loss as "<name> killfocus".
class RecordingTarget : public CmdTarget {
 public:
  RecordingTarget(std::string name, Trace* trace) : m_name(std::move(name)), m_trace(trace) {}
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override {
    commands.push_back({sender, code, data ? *data : CmdData{}});
    if (m_trace) m_trace->push_back(m_name + " cmd " + std::to_string(code) + " " + std::to_string(data ? data->words[0] : 0));
  }
  void OnKillFocus() override {
    if (m_trace) m_trace->push_back(m_name + " killfocus");
  }
  struct Command {
    CmdId sender;
    int32_t code;
    CmdData data;
  };
  std::vector<Command> commands;
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
  Trace* m_trace;
};

// A plain window that logs the input reaching it ("<name> key <key> <pressed>",
// "<name> button <code>", "<name> move", "<name> char <code>", "<name>
// killfocus", "<name> draw") and answers with the value given.
class RecordingWindow : public GKWnd {
 public:
  RecordingWindow(std::string name, Trace* trace, GKWnd* parent, uint8_t kind = WNDKIND_WINDOW,
                  uint32_t flags = WNDFLAG_SHOWN, CmdTarget* owner = nullptr)
      : GKWnd(owner, parent, kind, flags), m_name(std::move(name)), m_trace(trace) {}
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override {
    Note("key " + std::to_string(key) + " " + std::to_string(pressed));
    return keyAnswer ? keyAnswer : GKWnd::HandleKey(key, pressed, mods);
  }
  int HandleMouseButton(int32_t code, float, float, int32_t) override {
    Note("button " + std::to_string(code));
    return buttonAnswer;
  }
  int HandleMouseMove(float, float, int32_t) override {
    Note("move");
    return 0;
  }
  int HandleChar(int32_t code) override {
    if (kind != WNDKIND_EDIT) return GKWnd::HandleChar(code);
    Note("char " + std::to_string(code));
    return 1;
  }
  void OnKillFocus() override { Note("killfocus"); }
  void Draw(GKGL* gl) override {
    Note("draw");
    GKWnd::Draw(gl);
  }
  void SetProperty(int32_t property, const void* value) override {
    if (property == WNDPROP_STATE || property == WNDPROP_STYLE || property == WNDPROP_BGCOLOR ||
        property == WNDPROP_FGCOLOR) {
      std::memcpy(property == WNDPROP_BGCOLOR || property == WNDPROP_FGCOLOR ? static_cast<void*>(colour)
                  : property == WNDPROP_STATE                                ? static_cast<void*>(&state)
                                                                             : static_cast<void*>(&style),
                  value, property == WNDPROP_BGCOLOR || property == WNDPROP_FGCOLOR ? sizeof colour : 4);
      return;
    }
    GKWnd::SetProperty(property, value);
  }
  int32_t GetProperty(int32_t property, void* out) override {
    if (property == WNDPROP_STYLE) {
      std::memcpy(out, &style, 4);
      return WNDPROPTYPE_INT;
    }
    return GKWnd::GetProperty(property, out);
  }
  void Note(const std::string& what) {
    if (m_trace) m_trace->push_back(m_name + " " + what);
  }

  int keyAnswer = 0;
  int buttonAnswer = 0;
  int32_t style = 0;
  int32_t state = 0;
  float colour[4] = {};

 private:
  std::string m_name;
  Trace* m_trace;
};

// The toolkit's globals at their start values before and after each test;
// assertion reports are collected instead of printed.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWidgetGlobals();
    m_previousHook = SetAssertHook([this](const char* file, unsigned, const char* expression) {
      asserts.push_back(std::string(file) + ":" + expression);
    });
  }
  void TearDown() override {
    SetAssertHook(m_previousHook);
    ResetWidgetGlobals();
  }
  static void ResetWidgetGlobals() {
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    DestroyDialogLists();
    g_head_mouse_mode = 0;
    g_mouse_cursor = nullptr;
    g_ui_size_index = 0;
    g_ui_scale_factors[0] = g_ui_scale_factors[1] = UIScaleFactors{};
    SetLinearLighting(false);
  }
  // Places a window at (x, y) with the size.
  static void Place(GKWnd& w, float x, float y, float width, float height) {
    w.SetPosition(x, y);
    w.SetSize(width, height);
  }

  Trace trace;
  std::vector<std::string> asserts;

 private:
  GKAssertHook m_previousHook;
};

}  // namespace widgettest
