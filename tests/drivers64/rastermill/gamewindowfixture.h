#pragma once
// The game window's surroundings for tests that open it through the
// supervisor and the plug-in: a headless 800 x 600 desktop with the game
// window's class registered (skipped where the machine has no Direct3D
// layer), and a drivers folder holding the plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include "client/mainwindowproc.h"
#include "kes_testpaths.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/support/tempdir.h"

namespace rmtest {

class GameWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    kd3d11::ResetConfig();
    plat::ModuleHandle d3d = plat::LoadModule("d3d11.dll");
    if (!d3d) GTEST_SKIP() << "no Direct3D layer on this machine: " << plat::LastModuleError();
    plat::FreeModule(d3d);
    ASSERT_NE(plat::UseHeadlessBackend(), nullptr);
    plat::SetHeadlessDesktopSize(800, 600);
    ASSERT_TRUE(plat::RegisterWindowClass({"OstrelWindow", &MainWindowProc, 0}));
  }
  void TearDown() override {
    plat::UnregisterWindowClass("OstrelWindow");
    plat::Message message;
    for (int i = 0; i < 10000 && plat::PeekWindowMessage(message); ++i) {
    }
    plat::SetHeadlessDesktopSize(0, 0);
    kd3d11::ResetConfig();
  }

  // dir's "drivers64" folder: the plug-in beside a file that is none.
  static void LayDriversFolder(kestest::TempDir& dir) {
    dir.write("drivers64/readme.txt", "");
    ASSERT_EQ(symlink(KES_RASTERMILL_PLUGIN, dir.file("drivers64/rastermill.so").c_str()), 0);
  }
};

}  // namespace rmtest
