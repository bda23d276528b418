/*
 * Gives each driver test its surroundings: an in-memory host, the headless window back end and one
 * window, with the Direct3D layer's settings reset before and after. SetUp installs the host and
 * the back end before it creates the window; a test then makes its driver, which the fixture owns.
 * Messages to the window reach a procedure that records registrations and passes size changes to
 * the registered driver through a file-level pointer. TearDown destroys the driver first, while
 * its window and host are still in place.
 */
#include "tests/drivers64/rastermill/driverfixture.h"

#include "gk/vfslibfuncs.h"

namespace rmtest {
namespace {

constexpr const char* kClass = "RastermillTestWindow";

// The registered driver, which hears of size changes as the program's
// window procedure tells it.
CWinDisplay* g_registered = nullptr;

// A registration message carries the driver's address in lParam; unregistering clears the pointer,
// so later size messages go to no driver. WM_SIZE packs the width in the low word and the height
// in the high word (640x480 is 0x01E00280), and still goes on to the default procedure.
intptr_t RecordingProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgRegisterDriver || message == kMsgUnregisterDriver) {
    DriverTest::s_registrations.push_back({message, lParam});
    g_registered = message == kMsgRegisterDriver ? reinterpret_cast<CWinDisplay*>(lParam) : nullptr;
    return 0;
  }
  if (message == plat::WM_SIZE && g_registered && g_registered->m_hwnd == window) {
    const auto size = static_cast<uint64_t>(lParam);
    g_registered->OnSize(static_cast<int32_t>(wParam), static_cast<int32_t>(plat::LoWord(size)),
                         static_cast<int32_t>(plat::HiWord(size)));
  }
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

DXGI_MODE_DESC Mode(UINT width, UINT height, UINT hz = 60) {
  return {width,
          height,
          {hz, 1},
          DXGI_FORMAT_B8G8R8A8_UNORM,
          DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
          DXGI_MODE_SCALING_UNSPECIFIED};
}

}  // namespace

std::vector<Registration> DriverTest::s_registrations;

void DriverTest::SetUp() {
  kd3d11::ResetConfig();
  plat::ModuleHandle d3d = plat::LoadModule("d3d11.dll");
  // Skipping here leaves m_window at 0 and no driver, and TearDown still runs, so it has to cope
  // with both.
  if (!d3d) GTEST_SKIP() << "no Direct3D layer on this machine: " << plat::LastModuleError();
  plat::FreeModule(d3d);

  s_registrations.clear();
  g_registered = nullptr;
  m_host.ini = &m_ini;
  m_host.log = &m_log;
  m_host.vfs = TheVfslibFuncs();
  rastermill::SetHost(&m_host);
  InstallBackend();
  // An ASSERT or skip inside InstallBackend returns only from that function, so its outcome has to
  // be checked here.
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(plat::RegisterWindowClass({kClass, Procedure(), 0}));
  m_window =
      plat::CreateWindow(kClass, "rastermill test", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 100, 50, 640, 480);
  ASSERT_NE(m_window, 0u);
}

void DriverTest::TearDown() {
  DestroyDriver();
  if (m_window) plat::DestroyWindow(m_window);
  plat::UnregisterWindowClass(kClass);
  // Whatever the window left queued goes with the test.
  plat::Message message;
  // The bound keeps the drain from looping forever if messages keep arriving.
  for (int i = 0; i < 10000 && plat::PeekWindowMessage(message); ++i) {
  }
  rastermill::SetHost(nullptr);
  rastermill::HmdMode() = false;
  rastermill::SizeOverrides() = {};
  rastermill::FrameRecordFlag() = false;
  rastermill::PresentTraceFlag() = false;
  plat::RestoreBuiltinModules();
  kd3d11::EnableTrace(false);
  kd3d11::ClearTrace();
  kd3d11::ResetConfig();
}

void DriverTest::InstallBackend() {
  m_headless = plat::UseHeadlessBackend();
  ASSERT_NE(m_headless, nullptr);
}

plat::WindowProc DriverTest::Procedure() const { return &RecordingProc; }

rastermill::CDirectX* DriverTest::MakeDriver() {
  m_driver = std::make_unique<rastermill::CDirectX>(m_window);
  return m_driver.get();
}

rastermill::CDirectX* DriverTest::MakeDriverWithMode(int32_t mode) {
  rastermill::CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 1) << m_log.Text();
  EXPECT_EQ(driver->SetMode(mode, "Kessaran Online"), 1) << m_log.Text();
  return driver;
}

void DriverTest::DestroyDriver() { m_driver.reset(); }

void DriverTest::SetOutputModes(const std::vector<std::pair<UINT, UINT>>& sizes) {
  // Starts from the current configuration, so only the mode list changes.
  kd3d11::Config config = kd3d11::GetConfig();
  config.outputModes.clear();
  for (const auto& [w, h] : sizes) config.outputModes.push_back(Mode(w, h));
  kd3d11::SetConfig(config);
}

plat::ShownWindow DriverTest::Shown() const {
  if (!m_headless) return {};
  auto shown = m_headless->Shown(m_window);
  EXPECT_TRUE(shown.has_value());
  return shown.value_or(plat::ShownWindow{});
}

void DriverTest::ExpectCorners(IDXGISwapChain* swapChain, uint8_t b, uint8_t g, uint8_t r) {
  ASSERT_NE(swapChain, nullptr);
  std::vector<uint8_t> bgra;
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(swapChain, bgra, width, height), S_OK);
  ASSERT_GT(width, 0u);
  ASSERT_GT(height, 0u);
  ASSERT_EQ(bgra.size(), static_cast<size_t>(width) * height * 4);
  // Indices count pixels, not bytes: a 4x3 buffer gives 0, 3, 8 and 11.
  const size_t corners[] = {0, width - 1u, (height - 1u) * static_cast<size_t>(width),
                            (height - 1u) * static_cast<size_t>(width) + width - 1u};
  for (size_t pixel : corners) {
    SCOPED_TRACE(pixel);
    EXPECT_NEAR(bgra[pixel * 4 + 0], b, 1);
    EXPECT_NEAR(bgra[pixel * 4 + 1], g, 1);
    EXPECT_NEAR(bgra[pixel * 4 + 2], r, 1);
  }
}

}  // namespace rmtest
