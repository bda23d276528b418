#pragma once
// A window class whose procedure records every message, and a fixture that
// gives each test a fresh headless back end and leaves no window behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/window.h"

namespace wintest {

struct Seen {
  plat::WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  int16_t shiftState = 0;  // the thread's VK_SHIFT state while it was handled
  std::thread::id thread;  // where it was handled
};

// What the recording procedure saw, from any thread.
class Recorder {
 public:
  static void Add(const Seen& seen);
  static std::vector<Seen> All();
  static std::vector<uint32_t> Numbers(plat::WindowHandle window);
  static std::vector<Seen> Of(uint32_t message);
  static void Clear();
  // The creation size WM_CREATE carried.
  static int32_t s_createWidth;
  static int32_t s_createHeight;
  // WM_CREATE answers -1 while set.
  static bool s_refuseCreate;
  // WM_DESTROY posts quit (exit code 7) while set.
  static bool s_quitOnDestroy;
};

// Records the message, answers WM_USER + 1 with wParam * 2 and passes the
// rest to the default procedure.
intptr_t RecordingProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr const char* kClass = "KesTestWindow";
constexpr uint32_t kDoubleIt = plat::WM_USER + 1;

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the back end the test runs on in place: the headless one here.
  virtual void InstallBackend();
  plat::WindowHandle Create(uint32_t style = plat::WS_POPUP | plat::WS_VISIBLE, int32_t x = 100, int32_t y = 50,
                            int32_t width = 640, int32_t height = 480);
  // Takes, translates and dispatches what is queued (a bounded number);
  // gives the number of messages handled. Stops at WM_QUIT (kept in m_quit).
  int Pump(bool translate = true);
  // Removes everything queued for the calling thread, a posted quit too.
  static void Drain();

  std::shared_ptr<plat::HeadlessBackend> m_headless;  // null on another back end
  std::vector<plat::WindowHandle> m_windows;
  bool m_quit = false;
};

}  // namespace wintest
