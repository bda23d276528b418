#pragma once
// A render supervisor over the plug-in's driver, for the pixel checks of the
// engine's passes. Its folder is the working directory while a test runs:
// fixtures write their shader bundles and scripts there, then MakeSupervisor.
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/supervisor/supervisor.h"
#include "kes_testpaths.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlesource.h"
#include "tools/bundlewriter.h"

namespace rmtest {

class SupervisorPixelTest : public MaterialTest {
 protected:
  SupervisorPixelTest() : m_in(m_dir.path()) {}

  // The material fixture's set-up, then the driver on one 1920 x 1080 mode;
  // false when the test is skipped or has failed.
  bool StartDriverOnFullHD() {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return false;
    DestroyDriver();
    SetOutputModes({{1920, 1080}});
    m_d = MakeDriverWithMode(0);
    if (m_d->Device()) return true;
    ADD_FAILURE() << "the driver made no device on the 1920 x 1080 mode";
    return false;
  }
  void MakeSupervisor() {
    m_supervisor = std::make_unique<Supervisor>(m_dir.file("drivers64"));
    m_supervisor->SetGraphicsDriver(m_d);
  }
  // The shipped glow programs where the sample tree has them,
  // "shaders/glow.cg", listed in info's "ShaderList"; info becomes the effects
  // list the supervisor reads.
  void ShipGlowBundle(FXInfo& info) {
    std::vector<shaderbundle::Section> sections;
    std::string bundle, error;
    ASSERT_TRUE(shaderbundle::ReadBundleSource(std::string(KES_SHADER_SOURCES_DIR) + "/glow.bundle", sections, error))
        << error;
    ASSERT_TRUE(shaderbundle::BuildBundle(sections, bundle, error)) << error;
    m_dir.write("shaders/glow.cg", bundle);
    info.AddScriptEntry("InfoList", "ShaderList", nullptr, nullptr);
    info.AddScriptEntry("InfoList", "ShaderList", nullptr, "shaders/glow.cg GlowVPClassFactory GlowFPClassFactory");
    g_fxinfo = &info;
  }
  // Red, green and blue of a pixel of a read-back frame (blue, green, red,
  // alpha in memory).
  struct FramePixel {
    int r, g, b;
  };
  static FramePixel FramePixelAt(const uint8_t* pixels, int32_t pitch, int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return {p[2], p[1], p[0]};
  }

  void TearDown() override {
    m_supervisor.reset();
    // A scene drawn without glow resources switched "rglow" off.
    g_fx_settings = FXSettings{};
    MaterialTest::TearDown();
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  std::unique_ptr<Supervisor> m_supervisor;
};

}  // namespace rmtest
