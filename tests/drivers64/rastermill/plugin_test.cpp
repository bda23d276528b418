// The plug-in as the program meets it: drivers64/rastermill.so opened by the
// driver loader, its descriptor, and a frame drawn through it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "gk/namedlog.h"
#include "kes_testpaths.h"
#include "gk/supervisor/driverloader.h"
#include "include/driverdescriptor.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/support/tempdir.h"

namespace {

const char* const kPlugin = KES_RASTERMILL_PLUGIN;

// A file that cannot be opened gives an empty string, so a caller sees a missing file as text that
// was not found.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a visible window on the headless backend with the Direct3D test configuration
// reset before and after. Google Test runs TearDown even when SetUp skips or fails part way, so
// the cleanup has to cope with a window that was never made.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kd3d11::ResetConfig();
    // Only a probe: the module is released again at once, and a machine without it skips the test
    // instead of failing it.
    plat::ModuleHandle d3d = plat::LoadModule("d3d11.dll");
    if (!d3d) GTEST_SKIP() << "no Direct3D layer on this machine: " << plat::LastModuleError();
    plat::FreeModule(d3d);
    ASSERT_NE(plat::UseHeadlessBackend(), nullptr);
    ASSERT_TRUE(plat::RegisterWindowClass({"RastermillPluginWindow", &plat::DefaultWindowProc, 0}));
    m_window = plat::CreateWindow("RastermillPluginWindow", "plug-in", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 10,
                                  10, 640, 480);
    ASSERT_NE(m_window, 0u);
  }
  void TearDown() override {
    if (m_window) plat::DestroyWindow(m_window);
    plat::UnregisterWindowClass("RastermillPluginWindow");
    plat::Message message;
    // Empties the message queue so that nothing left by this window reaches the next test; the
    // bound ends the loop even if messages keep coming.
    for (int i = 0; i < 10000 && plat::PeekWindowMessage(message); ++i) {
    }
    kd3d11::ResetConfig();
  }

  plat::WindowHandle m_window = 0;
};

TEST_F(PluginTest, ExportsOneGraphicsDescriptorAndNothingElse) {
  plat::ModuleHandle module = plat::LoadModule(kPlugin);
  ASSERT_NE(module, nullptr) << plat::LastModuleError();
  auto getDrivers = reinterpret_cast<GetDriversFunc>(plat::FindModuleSymbol(module, "GetDrivers"));
  ASSERT_NE(getDrivers, nullptr);
  DriverDescriptor** drivers = getDrivers();
  EXPECT_EQ(getDrivers(), drivers);  // the same array every call
  ASSERT_NE(drivers, nullptr);
  ASSERT_NE(drivers[0], nullptr);
  // The array ends with a null entry, so a null second slot means exactly one descriptor.
  EXPECT_EQ(drivers[1], nullptr);
  const DriverDescriptor& d = *drivers[0];
  EXPECT_STREQ(d.name, "Rastermill GKGL driver");
  EXPECT_EQ(d.versionMajor, 140);
  EXPECT_EQ(d.versionMinor, 0);
  EXPECT_EQ(d.type, 5);
  EXPECT_EQ(d.priority, 3);
  ASSERT_NE(d.Create, nullptr);
  ASSERT_NE(d.Destroy, nullptr);
  ASSERT_NE(d.Init, nullptr);
  d.Destroy(nullptr);  // does nothing
  // The driver classes stay inside the plug-in.
  EXPECT_EQ(plat::FindModuleSymbol(module, "InitDriver"), nullptr);
  EXPECT_EQ(plat::FindModuleSymbol(module, "DriverLog"), nullptr);
  EXPECT_TRUE(plat::FreeModule(module));
}

TEST_F(PluginTest, TheLoaderChoosesItAndAFrameShowsTheClearColour) {
  kestest::TempDir dir;
  // Relative paths now land in the temporary directory, which is where config.ini is read from
  // below. Declared after dir, this is destroyed first, so the old working directory is back
  // before dir goes.
  kestest::ScopedChdir here(dir.path());
  {
    // The inner scope ends the loader's life before the log and config.ini are read.
    DriverLoader loader;
    loader.SetWindow(m_window);
    ASSERT_EQ(loader.LoadDriverLibrary(kPlugin), 1);
    GKGL* gl = loader.SelectGraphicsDriver("Rastermill GKGL driver");
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->IsValid(), 1);
    EXPECT_EQ(gl->GetVideoMemory(), 0);
    ASSERT_EQ(gl->SetMode(0, "Kessaran Online"), 1);
    EXPECT_EQ(gl->BeginScene(), 1);
    gl->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(gl->Clear(kClearColour | kClearDepth), 1);
    gl->EndScene();
    EXPECT_EQ(gl->Present(), 1);
    // Query is declared to return text, but for this key the returned pointer is itself the swap
    // chain, hence the casts.
    auto* swapChain = reinterpret_cast<IDXGISwapChain*>(const_cast<char*>(gl->Query("swapchainpointer")));
    ASSERT_NE(swapChain, nullptr);
    std::vector<uint8_t> bgra;
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(swapChain, bgra, width, height), S_OK);
    ASSERT_EQ(bgra.size(), static_cast<size_t>(width) * height * 4);
    ASSERT_GT(bgra.size(), 0u);
    // Checks the first and last pixels: a 640 x 480 buffer has 1228800 bytes, so the last index is
    // 1228800 / 4 - 1 = 307199. Bytes run blue, green, red, alpha, so full green is 0, 255, 0.
    for (size_t pixel : {size_t{0}, bgra.size() / 4 - 1}) {
      EXPECT_EQ(bgra[pixel * 4 + 0], 0);
      EXPECT_EQ(bgra[pixel * 4 + 1], 255);
      EXPECT_EQ(bgra[pixel * 4 + 2], 0);
    }
    EXPECT_GE(kd3d11::PresentCount(swapChain), 2u);  // the device's first present and this frame
    // The driver goes back through its own descriptor while the loader still exists.
    loader.GraphicsDescriptor()->Destroy(gl);
  }
  // The host's log got the driver's lines, and its section was written.
  const auto log = GetNamedLogText("rastermill.log");
  // Must stop the test here, since the lines below dereference the optional.
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("D3D11 is valid.\n"), std::string::npos);
  EXPECT_NE(log->find("SetMode(0, \"Kessaran Online\");\n"), std::string::npos);
  const std::string config = ReadFile(dir.file("config.ini"));
  EXPECT_NE(config.find("[rastermill]"), std::string::npos);
  EXPECT_NE(config.find("version=3"), std::string::npos);
  EXPECT_NE(config.find("windowmode=0"), std::string::npos);
}

}  // namespace
