/*
 * Records what a window procedure receives and sets up and clears the state around each window
 * test. RecordingProc adds each message to one locked list, which the Recorder's queries copy and
 * filter. SetUp installs the back end before it registers the class, then clears the records and
 * the queue; TearDown destroys the windows before it unregisters the class.
 */
#include "windowfixture.h"

namespace wintest {
namespace {

// Guards g_seen, since windows owned by different threads run the procedure on those threads.
std::mutex g_lock;
std::vector<Seen> g_seen;

}  // namespace

int32_t Recorder::s_createWidth = 0;
int32_t Recorder::s_createHeight = 0;
bool Recorder::s_refuseCreate = false;
bool Recorder::s_quitOnDestroy = false;

void Recorder::Add(const Seen& seen) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_seen.push_back(seen);
}

std::vector<Seen> Recorder::All() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Returns a copy, so callers can walk it without holding the lock while more messages arrive.
  return g_seen;
}

std::vector<uint32_t> Recorder::Numbers(plat::WindowHandle window) {
  std::vector<uint32_t> out;
  for (const Seen& s : All()) {
    if (s.window == window) out.push_back(s.message);
  }
  return out;
}

std::vector<Seen> Recorder::Of(uint32_t message) {
  std::vector<Seen> out;
  for (const Seen& s : All()) {
    if (s.message == message) out.push_back(s);
  }
  return out;
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_seen.clear();
}

intptr_t RecordingProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Recorded before the switch, so a refused WM_CREATE is in the list too.
  Recorder::Add(Seen{window, message, wParam, lParam, plat::KeyState(plat::VK_SHIFT), std::this_thread::get_id()});
  switch (message) {
    case plat::WM_CREATE: {
      const auto* creation = reinterpret_cast<const plat::WindowCreation*>(lParam);
      Recorder::s_createWidth = creation->width;
      Recorder::s_createHeight = creation->height;
      return Recorder::s_refuseCreate ? -1 : 0;
    }
    case plat::WM_DESTROY:
      if (Recorder::s_quitOnDestroy) plat::PostQuit(7);
      return 0;
    case kDoubleIt:
      return static_cast<intptr_t>(wParam * 2);
    default:
      return plat::DefaultWindowProc(window, message, wParam, lParam);
  }
}

void WindowFixture::InstallBackend() {
  m_headless = plat::UseHeadlessBackend();
  ASSERT_TRUE(m_headless) << "a window of an earlier test is still open";
}

void WindowFixture::SetUp() {
  InstallBackend();
  // A fatal failure or skip inside InstallBackend returns only from that function, so SetUp has to
  // look for it and stop itself.
  if (HasFatalFailure() || IsSkipped()) return;
  plat::SetHeadlessDesktopSize(0, 0);
  ASSERT_TRUE(
      plat::RegisterWindowClass(plat::WindowClass{kClass, &RecordingProc, plat::CS_HREDRAW | plat::CS_VREDRAW}));
  Recorder::Clear();
  Recorder::s_refuseCreate = false;
  Recorder::s_quitOnDestroy = false;
  Drain();
}

void WindowFixture::TearDown() {
  // Tests may have destroyed some of these already, so the result is ignored. Windows go first
  // because a class with a live window cannot be unregistered.
  for (plat::WindowHandle w : m_windows) plat::DestroyWindow(w);
  plat::UnregisterWindowClass(kClass);
  Drain();
  plat::SetHeadlessDesktopSize(0, 0);
}

plat::WindowHandle WindowFixture::Create(uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
  plat::WindowHandle w = plat::CreateWindow(kClass, "test", style, x, y, width, height);
  if (w != 0) m_windows.push_back(w);
  return w;
}

int WindowFixture::Pump(bool translate) {
  int handled = 0;
  plat::Message m;
  // The bound matters because a window that is never validated yields WM_PAINT again and again.
  for (int i = 0; i < 1000 && plat::PeekWindowMessage(m); ++i) {
    if (m.message == plat::WM_QUIT) {
      m_quit = true;
      break;
    }
    if (translate) plat::TranslateKeyMessage(m);
    plat::DispatchWindowMessage(m);
    ++handled;
  }
  return handled;
}

void WindowFixture::Drain() {
  plat::Message m;
  for (int i = 0; i < 20000 && plat::PeekWindowMessage(m, 0, 0, 0, true); ++i) {
    // Taking WM_PAINT from the queue does not end it; only validating the window does, and without
    // that the loop would run to its bound.
    if (m.message == plat::WM_PAINT) plat::ValidateWindow(m.window);
  }
}

}  // namespace wintest
