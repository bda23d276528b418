// Why the game window did not open, as the player is told: the plug-in,
// loaded from a drivers folder by the supervisor, could not make its device
// for want of memory ("Out of memory."), or lacks what the game needs (the
// feature-set message). The failures are the Direct3D layer's, injected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "client/gamethread.h"
#include "client/mainwindowproc.h"
#include "client/wincore.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"
#include "kes_testpaths.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/drivers64/rastermill/gamewindowfixture.h"
#include "tests/support/stdoutcapture.h"
#include "tests/support/tempdir.h"

namespace {

class WindowFailure : public rmtest::GameWindowTest {
 protected:
  void TearDown() override {
    g_supervisor = nullptr;
    delete g_fxinfo;
    g_fxinfo = nullptr;
    delete g_game_log;
    g_game_log = nullptr;
    GameWindowTest::TearDown();
  }
};

TEST_F(WindowFailure, ADeviceWithoutMemorySaysSoAndOneWithoutTheFeaturesSaysThat) {
  const std::string feature = "This PC does not support DirectX 11 feature set 11.";
  const struct {
    const char* what;
    HRESULT device, swapChain;
    D3D_FEATURE_LEVEL cap;
    uint64_t textureMemory;  // bytes a texture may take; 0 for any
    int result;              // OpenGameWindow's; 0: the window opens
    std::string box;
  } cases[] = {
      // The driver's first device, as it starts.
      {"no memory for the device", E_OUTOFMEMORY, S_OK, D3D_FEATURE_LEVEL_11_0, 0, -2, "Out of memory."},
      {"no memory for the first back buffer", S_OK, E_OUTOFMEMORY, D3D_FEATURE_LEVEL_11_0, 0, -2, "Out of memory."},
      // The first device's 800 x 600 back buffer fits; the mode's
      // 1024 x 768 one does not.
      {"no memory for the mode's back buffer", S_OK, S_OK, D3D_FEATURE_LEVEL_11_0, 2000000, -2, "Out of memory."},
      {"no feature level the game asks for", S_OK, S_OK, static_cast<D3D_FEATURE_LEVEL>(0x9000), 0, -1, feature},
      {"the device refused", DXGI_ERROR_UNSUPPORTED, S_OK, D3D_FEATURE_LEVEL_11_0, 0, -1, feature},
      {"no swap chain", S_OK, E_FAIL, D3D_FEATURE_LEVEL_11_0, 0, -1, feature},
      {"a window", S_OK, S_OK, D3D_FEATURE_LEVEL_11_0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kestest::TempDir dir;
    kestest::ScopedChdir in(dir.path());
    LayDriversFolder(dir);
    ASSERT_FALSE(HasFatalFailure());
    kd3d11::Config config = kd3d11::GetConfig();
    config.deviceResult = c.device;
    config.swapChainResult = c.swapChain;
    config.featureLevelCap = c.cap;
    config.textureMemoryLimit = c.textureMemory;
    kd3d11::SetConfig(config);
    delete g_game_log;
    g_game_log = new GameLog;
    delete g_fxinfo;
    g_fxinfo = new FXInfo;
    Supervisor supervisor(dir.file("drivers64"));

    kestest::StdoutCapture output;
    if (c.result == 0) {
      // The same layer, left to work, gives the window.
      EXPECT_EQ(supervisor.SetInitialMode(), 1);
      EXPECT_FALSE(supervisor.DeviceOutOfMemory());
    } else {
      const int result = OpenGameWindow();
      const std::string said = output.Take();
      EXPECT_EQ(result, c.result) << said;
      EXPECT_EQ(FatalErrorText(result), c.box);
      EXPECT_NE(said.find("Fatal Error: Couldn't open window.\n"), std::string::npos) << said;
      EXPECT_EQ(said.find("The graphics device ran out of memory.\n") != std::string::npos, c.result == -2) << said;
    }
  }
}

}  // namespace
