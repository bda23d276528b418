// The progress bar and the joystick calibrator: the bar's values, range,
// looks and size; the calibrator's limits as attributes, dragged with the
// left button within their neighbours, reported to ACTION, and drawn as a
// band with handles and two lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gkprogressbar.h"
#include "include/gkprimitive.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iuplua5/gkiupjoystick.h"
#include "iuplua5/hudlines.h"
#include "tests/iuplua5/controlfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

class GaugeControls : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    IupProgressbarOpen();
    IupJoystickOpen();
  }
  static GKProgressbar* BarOf(Ihandle* e) { return static_cast<GKProgressbar*>(static_cast<void*>(IupGetAttribute(e, "DATA"))); }
};

TEST_F(GaugeControls, BarValuesMarkTheLayoutOnlyWhenTheyChange) {
  Ihandle* e = IupCreate("progressbar", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->type, "user");
  GKProgressbar* bar = BarOf(e);
  ASSERT_NE(bar, nullptr);
  struct Step {
    const char* name;
    const char* value;
    bool marks;
  };
  // Each step starts from a clear flag.
  const Step steps[] = {
      {"VALUE", "0.25", true},         {"VALUE", "0.25", false},       {"ALTVALUE", "0.5", true},
      {"ALTVALUE", "0.5", false},      {"TYPE", "vertical", false},    {"TYPE", "VERTICAL", true},
      {"MODE", "trinary", false},      {"MODE", "TRINARY", true},      {"UV", "0 0 1", false},
      {"UV", "0.1 0.2 0.3 0.4", true}, {"SEGMENTED", "1 2 3", false},  {"SEGMENTED", "0 0 0.5 1", true},
      {"MINVALUE", "0", true},
  };
  for (const Step& s : steps) {
    bar->needsLayout = 0;
    IupSetAttribute(e, s.name, s.value);
    EXPECT_EQ(bar->needsLayout, s.marks ? 1 : 0) << s.name << " " << s.value;
  }
  EXPECT_FLOAT_EQ(bar->value, 0.25f);
  EXPECT_FLOAT_EQ(bar->value2, 0.5f);
  EXPECT_EQ(bar->vertical, 1);
  EXPECT_EQ(bar->rangeMode, 1);
  EXPECT_EQ(bar->segmented, 1);
  EXPECT_FLOAT_EQ(bar->texRect[2], 0.3f);
  EXPECT_FLOAT_EQ(bar->slices[2], 0.5f);
  IupSetAttribute(e, "TYPE", "HORIZONTAL");
  EXPECT_EQ(bar->vertical, 0);
}

TEST_F(GaugeControls, BarRangeGivesTheInverseAndAnEmptyRangeAnEmptyBar) {
  Ihandle* e = IupCreate("progressbar", nullptr);
  GKProgressbar* bar = BarOf(e);
  IupSetAttribute(e, "MINVALUE", "10");
  IupSetAttribute(e, "MAXVALUE", "30");
  EXPECT_FLOAT_EQ(bar->rangeFactor, 0.05f);
  IupSetAttribute(e, "VALUE", "20");
  EXPECT_FLOAT_EQ(bar->Fraction(bar->value), 0.5f);
  IupSetAttribute(e, "MAXVALUE", "10");
  EXPECT_EQ(bar->rangeFactor, 0.0f);
  EXPECT_TRUE(std::isfinite(bar->rangeFactor));
  EXPECT_EQ(bar->Fraction(bar->value), 0.0f);
  // A removed value leaves the numbers alone.
  IupSetAttribute(e, "VALUE", nullptr);
  EXPECT_FLOAT_EQ(bar->value, 20);
}

TEST_F(GaugeControls, BarPartColourTouchesThatPartOnly) {
  Ihandle* e = IupCreate("progressbar", nullptr);
  GKProgressbar* bar = BarOf(e);
  const float before = bar->PartMaterial(0).diffuse[0];
  IupSetAttribute(e, "LOWERCOLOR", "255 0 0");
  EXPECT_FLOAT_EQ(bar->PartMaterial(1).diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(bar->PartMaterial(1).diffuse[1], 0.0f);
  EXPECT_EQ(bar->PartMaterial(0).diffuse[0], before);
  EXPECT_EQ(bar->selectedPart, -1);
}

TEST_F(GaugeControls, BarSizeClampsBelowOneAndMapsIntoTheDialog) {
  struct Case {
    const char* raster;
    int width, height;
  };
  for (const Case& c : {Case{nullptr, 1, 1}, Case{"-5x20", 1, 20}, Case{"40x0", 40, 1}}) {
    Ihandle* e = IupCreate("progressbar", nullptr);
    if (c.raster) IupSetAttribute(e, "RASTERSIZE", c.raster);
    iupCpiSetNaturalSize(e);
    EXPECT_EQ(e->naturalw, c.width) << (c.raster ? c.raster : "none");
    EXPECT_EQ(e->naturalh, c.height) << (c.raster ? c.raster : "none");
    IupDestroy(e);
  }
  Ihandle* e = IupCreate("progressbar", nullptr);
  IupSetAttribute(e, "ACTIVE", "NO");
  IupSetAttribute(e, "RASTERSIZE", "50x8");
  Ihandle* dialog = MapInDialog(e);
  EXPECT_EQ(e->native, BarOf(e));
  EXPECT_EQ(e->native->parent, dialog->native);
  EXPECT_EQ(e->native->owner, dialog->native);
  EXPECT_FALSE(e->native->IsEnabled());
  EXPECT_EQ(e->native->width, 50);
  // A script that writes the record's name does not lose the bar.
  IupSetAttribute(e, "DATA", "junk");
  EXPECT_EQ(BarOf(e), e->native);
  IupDestroy(dialog);
}

// ---- The calibrator.

// A calibrator 200 x 100 at the origin (handles 30 wide) with the limits
// -800, -100, 100, 800 and ACTION recorded.
class Calibrator : public GaugeControls {
 protected:
  void SetUp() override {
    GaugeControls::SetUp();
    Make();
  }
  // A fresh calibrator (the former one lives on unused until the end).
  void Make() {
    e = IupCreate("joystick", nullptr);
    ASSERT_NE(e, nullptr);
    IupSetAttribute(e, "ACTION", "seen");
    const char* limits[][2] = {{"LEFTSAT", "-800"}, {"LEFTDEAD", "-100"}, {"RIGHTDEAD", "100"}, {"RIGHTSAT", "800"}};
    for (auto& l : limits) IupSetAttribute(e, l[0], l[1]);
    auto* link = static_cast<JoystickLink*>(static_cast<void*>(IupGetAttribute(e, "DATA")));
    ASSERT_NE(link, nullptr);
    w = link->widget;
    w->SetPosition(0, 0);
    w->SetSize(200, 100);
    controltest::g_seen.clear();
  }
  void TearDown() override {
    if (CaptureTarget == w) w->ReleaseCapture();
    GaugeControls::TearDown();
  }
  // Press at x, move to each x, release at the last.
  int Drag(float from, const std::vector<float>& to) {
    const int pressed = w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, from, 50, 0);
    float last = from;
    for (float x : to) {
      w->HandleMouseMove(x, 50, 0);
      last = x;
    }
    w->HandleMouseButton(MOUSE_LEFT, last, 50, 0);
    return pressed;
  }
  Ihandle* e = nullptr;
  GKiupJoystickCalibrator* w = nullptr;
};

TEST_F(Calibrator, DraggingALimitMovesItByTheScaleAndReportsIt) {
  // px(-100) = 90: the left dead zone's handle is 60..90.
  EXPECT_EQ(Drag(80, {90}), 1);
  EXPECT_EQ(IupGetAttribute(e, "LEFTDEAD"), std::string("0"));
  EXPECT_EQ(controltest::g_seen, (std::vector<std::string>{"cb 2 0"}));
  EXPECT_EQ(CaptureTarget, nullptr);
}

TEST_F(Calibrator, LimitsStopAtTheirNeighboursAndTheCentreFollows) {
  struct Case {
    const char* what;
    float from;
    std::vector<float> to;
    const char* name;
    const char* reads;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      // Left saturation (handle 20..50) past the left dead zone.
      {"left saturation", 30, {190}, "LEFTSAT", "-100", {"cb 1 -100"}},
      // Right saturation (handle 150..180) past the end of the scale.
      {"right saturation", 170, {199}, "RIGHTSAT", "1000", {"cb 4 1000"}},
      // The left dead zone to 50 pushes the centre from 0 to 50.
      {"centre", 80, {95}, "LEFTDEAD", "50", {"cb 2 50", "cb 5 50"}},
      // Steps accumulate: two moves of 5 pixels, 50 units each.
      {"steps", 80, {85, 90}, "LEFTDEAD", "0", {"cb 2 -50", "cb 2 0"}},
  };
  for (const Case& c : cases) {
    Make();
    Drag(c.from, c.to);
    EXPECT_STREQ(IupGetAttribute(e, c.name), c.reads) << c.what;
    EXPECT_EQ(controltest::g_seen, c.seen) << c.what;
  }
}

TEST_F(Calibrator, ButtonsOffTheHandlesOrNotLeftAreNotTaken) {
  EXPECT_EQ(w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 100, 50, 0), 0);  // between the dead zones
  EXPECT_EQ(w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 80, 150, 0), 0);  // below the widget
  EXPECT_EQ(w->HandleMouseButton(MOUSE_MIDDLE | MOUSE_PRESSED, 80, 50, 0), 0);
  EXPECT_EQ(w->HandleMouseMove(120, 50, 0), 0);
  EXPECT_TRUE(controltest::g_seen.empty());
  // While it holds the capture, a release anywhere is taken and gives it up.
  EXPECT_EQ(w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 80, 50, 0), 1);
  EXPECT_EQ(CaptureTarget, w);
  EXPECT_EQ(w->HandleMouseButton(MOUSE_LEFT, 100, 500, 0), 1);
  EXPECT_EQ(CaptureTarget, nullptr);
  // Losing the focus mid-drag gives the capture up.
  w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 80, 50, 0);
  w->OnKillFocus();
  EXPECT_EQ(CaptureTarget, nullptr);
}

TEST_F(Calibrator, AWidgetWithoutWidthIgnoresDrags) {
  w->SetSize(0, 100);
  // Every handle sits at x 0; the capture is taken by a press on the left
  // dead zone's strip (-30..0).
  EXPECT_EQ(w->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, -10, 50, 0), 1);
  EXPECT_EQ(w->HandleMouseMove(40, 50, 0), 1);
  EXPECT_STREQ(IupGetAttribute(e, "LEFTDEAD"), "-100");
  EXPECT_TRUE(controltest::g_seen.empty());
}

TEST_F(Calibrator, LimitsReadTruncatedAndTheCentreThroughTheNativeGetter) {
  struct Case {
    const char* value;
    const char* reads;
  };
  for (const Case& c : {Case{"12.9", "12"}, Case{"-12.9", "-12"}, Case{"1e30", "2147483647"}, Case{"nan", "0"}}) {
    IupSetAttribute(e, "RIGHTDEAD", c.value);
    EXPECT_STREQ(e->iclass->getattr(e, "RIGHTDEAD"), c.reads) << c.value;
  }
  IupSetAttribute(e, "CENTER", "37.5");
  EXPECT_EQ(w->centre, 37.5f);
  EXPECT_EQ(e->iclass->getattr(e, "CENTER"), koGetAttribute(e, "CENTER"));
  IupSetAttribute(e, "RAWVALUE", "-250");
  EXPECT_EQ(w->raw, -250.0f);
  // A removed value changes nothing.
  IupSetAttribute(e, "LEFTSAT", nullptr);
  EXPECT_EQ(w->leftSat, -800.0f);
}

// Keeps the vertices and colour of each shape drawn.
class ShapeGKGL : public kestest::RecordingGKGL {
 public:
  void DrawPrimitive(GKPrimitive* p, int32_t value) override {
    RecordingGKGL::DrawPrimitive(p, value);
    shapes.push_back({p->type, std::vector<float>(p->positions, p->positions + 3 * p->count),
                      {p->material->diffuse[0], p->material->diffuse[1], p->material->diffuse[2]}});
  }
  struct Shape {
    int32_t type;
    std::vector<float> positions;
    std::vector<float> rgb;
  };
  std::vector<Shape> shapes;
};

TEST_F(Calibrator, DrawsTheBandHandlesCentreAndRawValue) {
  w->SetPosition(10, 20);
  IupSetAttribute(e, "CENTER", "20");
  IupSetAttribute(e, "RAWVALUE", "-405");  // x 69.5 rounds down to 69
  ShapeGKGL gl;
  w->Draw(&gl);
  // x0 10, y0 20, w 200, h 100: limits at 30, 100, 120, 190; centre at 112,
  // raw at 69; handles 30 wide; band 50..80.
  const std::vector<float> grey{0.5f, 0.5f, 0.5f}, white{1, 1, 1}, red{1, 0, 0};
  const auto quad = [](float x0, float x1) { return std::vector<float>{x0, 50, 0, x1, 50, 0, x1, 80, 0, x0, 80, 0}; };
  const std::vector<ShapeGKGL::Shape> expected = {
      {0x4004, quad(10, 30), grey},
      {0x4004, quad(30, 100), white},
      {0x4004, quad(100, 120), grey},
      {0x4004, quad(120, 190), white},
      {0x4004, quad(190, 210), grey},
      {0x4005, {30, 80, 0, 60, 110, 0, 30, 110, 0}, white},
      {0x4005, {190, 80, 0, 190, 110, 0, 160, 110, 0}, white},
      {0x4005, {100, 50, 0, 70, 20, 0, 100, 20, 0}, white},
      {0x4005, {120, 50, 0, 120, 20, 0, 150, 20, 0}, white},
      {0x4002, {112, 45, 0, 112, 95, 0}, white},
      {0x4002, {69, 45, 0, 69, 95, 0}, red},
  };
  ASSERT_EQ(gl.shapes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(gl.shapes[i].type, expected[i].type) << i;
    ASSERT_EQ(gl.shapes[i].positions.size(), expected[i].positions.size()) << i;
    for (size_t k = 0; k < expected[i].positions.size(); ++k)
      EXPECT_NEAR(gl.shapes[i].positions[k], expected[i].positions[k], 1e-4) << i << " " << k;
    EXPECT_EQ(gl.shapes[i].rgb, expected[i].rgb) << i;
  }
  EXPECT_EQ(DebugLineMaterial().flags, 12u);
}

}  // namespace
