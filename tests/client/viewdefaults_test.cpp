// The field of view and the HUD's virtual size that follow the virtual
// screen and the graphics driver's option 7.
#include "client/frame/viewdefaults.h"

#include <gtest/gtest.h>

#include "client/base/sessioncvars.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Fixture around state that outlives a test: g_supervisor, g_ui_size_index and the cvars are
// globals, so they are set on entry and put back on exit, or one test's HUD choice would leak into
// the next.
class ViewDefaultsTest : public testing::Test {
 protected:
  ViewDefaultsTest() {
    g_cvars = SessionCVarValues{};
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    driver.Answer("GetOption(7)", int64_t{0});
  }
  ~ViewDefaultsTest() override {
    supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
    g_ui_size_index = 0;
    g_cvars = SessionCVarValues{};
  }

  // Declared before the supervisor, which is given a pointer to it, so the driver is destroyed
  // last.
  kestest::RecordingGKGL driver;
  Supervisor supervisor;
};

TEST_F(ViewDefaultsTest, TheScreenSizeAndOptionSevenChooseTheHud) {
  const struct {
    int32_t uiSize;
    // 900 needs both values at 0; either one at 1 is enough for 768, and both together change
    // nothing more.
    int64_t option7;
    float hudWidth;
  } cases[] = {{0, 0, 900}, {1, 0, 768}, {0, 1, 768}, {1, 1, 768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ui size " << c.uiSize << ", option 7 " << c.option7);
    g_ui_size_index = c.uiSize;
    driver.ClearAnswers();
    driver.Answer("GetOption(7)", c.option7);
    // Both fields of view start at 1, so the 60 found below was written by this call and not left
    // by the case before.
    g_cvars.fov = 1;
    supervisor.SetFieldOfView(1);
    UpdateFovAndHudScale();
    EXPECT_NEAR(g_cvars.fov, 60.0f, 1e-4);
    EXPECT_NEAR(supervisor.FieldOfView(), 60.0f, 1e-4);
    EXPECT_EQ(g_cvars.rHUDxscale, c.hudWidth);
    // The height is three quarters of the width: 900 gives 675 and 768 gives 576.
    EXPECT_EQ(g_cvars.rHUDyscale, c.hudWidth * 0.75f);
  }
}

TEST_F(ViewDefaultsTest, WithoutASupervisorOnlyTheCVarsChange) {
  // With no supervisor there is no driver to ask for option 7, and the width comes out as it does
  // for option 0.
  g_supervisor = nullptr;
  UpdateFovAndHudScale();
  EXPECT_NEAR(g_cvars.fov, 60.0f, 1e-4);
  EXPECT_EQ(g_cvars.rHUDxscale, 900.0f);
}

TEST(ViewDefaults, HudWidthTable) {
  const struct {
    // Width and height count together: 1600 by 1200 gives 700, 1600 by 900 gives 820. For unlisted
    // pairs 1.3333334 still gives 700 and 1.3333335 already 768, so the limit itself belongs to
    // the narrow side.
    int32_t k, h;
    float aspect;
    int32_t width;
  } cases[] = {
      {800, 600, 1.33f, 640},
      {800, 480, 1.67f, 700},
      {960, 600, 1.6f, 700},
      {1024, 768, 1.33f, 700},
      {1024, 600, 1.7f, 720},
      {1280, 960, 1.33f, 700},
      {1280, 1024, 1.25f, 700},
      {1280, 720, 1.78f, 720},
      {1280, 768, 1.67f, 720},
      {1280, 800, 1.6f, 720},
      {1360, 768, 1.77f, 768},
      {1366, 768, 1.78f, 768},
      {1440, 900, 1.6f, 768},
      {1600, 1200, 1.33f, 700},
      {1600, 900, 1.78f, 820},
      {1680, 1050, 1.6f, 820},
      {1920, 1080, 1.78f, 900},
      {1920, 1200, 1.6f, 900},
      {2560, 1024, 2.5f, 900},
      {2560, 1600, 1.6f, 940},
      // Pairs without an entry: by the aspect.
      {640, 480, 1.3333334f, 700},
      {1000, 1000, 1.0f, 700},
      {3840, 2160, 1.78f, 768},
      {1281, 720, 1.3333335f, 768},
  };
  for (const auto& c : cases) EXPECT_EQ(HudWidthFor(c.k, c.h, c.aspect), c.width) << c.k << " x " << c.h;
}

TEST(ViewDefaults, FieldOfViewCurve) {
  const struct {
    // Straight lines between fixed points, flat outside them. Halfway from 1.3333 (75) to 1.6 (65)
    // lies 1.4667 with 70; 1.6333 is halfway to 1.6667 (62) and gives 63.5. Below 4/3 the result
    // stays 75, above 16/9 it stays 60.
    float aspect;
    float fov;
  } cases[] = {
      {1.0f, 75},       {1.3333334f, 75}, {1.4666667f, 70}, {1.6f, 65},       {1.6333333f, 63.5f},
      {1.6666666f, 62}, {1.7222222f, 61}, {1.7777778f, 60}, {2.3703704f, 60}, {0.5f, 75},
  };
  for (const auto& c : cases) EXPECT_NEAR(DefaultFieldOfView(c.aspect), c.fov, 1e-3) << c.aspect;
}

}  // namespace
