#pragma once
// Pieces of the session tests: a trace of the calls the test's own hooks
// note, a display window for the main window procedure, and a driver that
// pumps that window's messages as a real driver does.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/mainwindowproc.h"
#include "platform/message.h"
#include "platform/window.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace sessiontest {

// Collects the names the test's hooks add while it lives, from any thread.
class CallTrace {
 public:
  CallTrace() {
    std::lock_guard<std::mutex> hold(Lock());
    Names().clear();
  }
  CallTrace(const CallTrace&) = delete;
  CallTrace& operator=(const CallTrace&) = delete;

  static void Add(const char* name) {
    std::lock_guard<std::mutex> hold(Lock());
    Names().emplace_back(name ? name : "");
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(Lock());
    return std::exchange(Names(), {});
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
  }
};

// A window of a class served by MainWindowProc, owned by the creating thread.
class TestWindow {
 public:
  TestWindow(int32_t x = 0, int32_t y = 0, int32_t width = 640, int32_t height = 480) {
    if (!plat::IsWindowClassRegistered(kClass)) {
      plat::WindowClass windowClass;
      windowClass.name = kClass;
      windowClass.procedure = MainWindowProc;
      plat::RegisterWindowClass(windowClass);
    }
    handle = plat::CreateWindow(kClass, "test", plat::WS_OVERLAPPED | plat::WS_VISIBLE, x, y, width, height);
  }
  ~TestWindow() {
    if (plat::IsWindow(handle)) plat::DestroyWindow(handle);
    // The destruction posted a quit; it is no concern of the next test.
    plat::Message message;
    while (plat::PeekWindowMessage(message)) {
    }
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // Dispatches what is queued for the calling thread; false when the quit
  // message was among it.
  static bool Pump() {
    plat::Message message;
    while (plat::PeekWindowMessage(message)) {
      if (message.message == plat::WM_QUIT) return false;
      plat::DispatchWindowMessage(message);
    }
    return true;
  }

  static constexpr const char* kClass = "MainWindowProcTestClass";
  plat::WindowHandle handle = 0;
};

// A driver for a test window: it registers itself with the window, and its
// PumpMessages pumps the calling thread's messages, as a real driver does: 0
// when it took the quit message, else 1 (once the window is gone and its
// quit taken, the queue is empty: 1 again, unless the quit was posted anew).
// Pumping is not logged: a replay loop pumps without end.
class WindowDriver : public kestest::RecordingGKGL {
 public:
  explicit WindowDriver(plat::WindowHandle window) : RecordingGKGL(window) {
    SetMode(0, "test");
    plat::SendWindowMessage(window, kMsgRegisterDriver, 0, reinterpret_cast<intptr_t>(this));
  }
  ~WindowDriver() override {
    if (plat::IsWindow(m_hwnd)) plat::SendWindowMessage(m_hwnd, kMsgUnregisterDriver, 0, 0);
  }
  int32_t PumpMessages(int32_t) override {
    ++m_pumps;
    if (m_quitTaken) m_pumpedAfterQuit.Set();
    if (TestWindow::Pump()) return 1;
    m_quitTaken = true;
    return 0;
  }

  bool m_quitTaken = false;
  uint64_t m_pumps = 0;
  // Set by the first pump after the one that answered 0.
  plat::Event m_pumpedAfterQuit{true};
};

}  // namespace sessiontest
