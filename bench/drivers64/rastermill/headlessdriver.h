#pragma once
// The graphics plug-in's driver with its first mode set on a window of the
// headless back end (surfaceless EGL, llvmpipe where there is no GPU), for
// the benchmarks that draw through it. The driver has the host services the
// program's driver loader hands a plug-in (settings, logs, files), as in a
// run.
#include <memory>
#include <string>
#include <vector>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/hostservices.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/vfslibfuncs.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace kesbench {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(const char* windowClass) : m_class(windowClass) {
    m_host.ini = TheIniFuncs();
    m_host.log = TheLogFuncs();
    m_host.vfs = TheVfslibFuncs();
    rastermill::SetHost(&m_host);
    plat::RegisterWindowClass({m_class.c_str(), &plat::DefaultWindowProc, 0});
    m_window =
        plat::CreateWindow(m_class.c_str(), "bench", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 640, 480);
    m_driver = std::make_unique<rastermill::CDirectX>(m_window);
    if (!m_driver->IsValid() || !m_driver->SetMode(0, "bench")) m_driver.reset();
  }
  ~HeadlessDriver() {
    m_driver.reset();
    if (m_window) plat::DestroyWindow(m_window);
    plat::UnregisterWindowClass(m_class.c_str());
    rastermill::SetHost(nullptr);
  }
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // Null when the machine has no Direct3D layer device.
  rastermill::CDirectX* get() const { return m_driver.get(); }
  rastermill::CDirectX* operator->() const { return m_driver.get(); }
  explicit operator bool() const { return m_driver != nullptr; }

  // Reads the back buffer (blue, green, red, alpha rows), which also waits
  // for the drawing to finish.
  void ReadBack(std::vector<uint8_t>& bgra, UINT& width, UINT& height) const {
    kd3d11::ReadBackBuffer(m_driver->SwapChain(), bgra, width, height);
  }

 private:
  DriverHostFuncs m_host;
  std::shared_ptr<plat::HeadlessBackend> m_backend = plat::UseHeadlessBackend();
  std::string m_class;
  plat::WindowHandle m_window = 0;
  std::unique_ptr<rastermill::CDirectX> m_driver;
};

}  // namespace kesbench
