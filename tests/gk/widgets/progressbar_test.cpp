// The progress bar: which meshes it builds for its values and modes, where
// a segmented bar is cut, which part draws the range band, and how its
// colour and blend properties reach the parts.
#include "gk/widgets/gkprogressbar.h"
#include "tests/gk/widgets/drawspy.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

class ProgressbarTest : public FontTest {
 protected:
  // The materials of the primitives drawn, as part numbers (-1: none of the
  // bar's).
  std::vector<int> PartsDrawn(GKProgressbar& bar) {
    std::vector<int> parts;
    DrawSpy spy;
    spy.onDraw = [&](const GKPrimitive* p) {
      int part = -1;
      for (int i = 0; i < GKProgressbar::kParts; ++i)
        if (p->material == &bar.PartMaterial(i)) part = i;
      parts.push_back(part);
    };
    bar.needsLayout = 1;
    bar.Draw(&spy);
    return parts;
  }
  static float FirstX(const NineSliceMesh& m) { return m.positions[0]; }
  static float LastX(const NineSliceMesh& m) { return m.plain ? m.positions[3] : m.positions[9]; }
};

TEST_F(ProgressbarTest, TheFillFollowsTheValueWithinTheRange) {
  GKProgressbar bar;
  bar.SetPosition(10, 20);
  bar.SetSize(200, 20);
  bar.minimum = 10;
  bar.maximum = 20;
  bar.rangeFactor = 0.1f;
  struct Case {
    float value;
    float fillEnd;  // where the fill ends and the remainder begins
  } cases[] = {
      {5, 10},    // below the minimum: no fill
      {15, 110},  // half
      {30, 210},  // above the maximum: full, no remainder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    bar.value = c.value;
    EXPECT_EQ(PartsDrawn(bar), (std::vector<int>{0, 1}));
    EXPECT_EQ(FirstX(bar.Mesh(1)), 10.0f);
    EXPECT_EQ(LastX(bar.Mesh(1)), c.fillEnd);
    EXPECT_EQ(FirstX(bar.Mesh(0)), c.fillEnd);
    EXPECT_EQ(LastX(bar.Mesh(0)), 210.0f);
  }
  // An empty range makes no number: counted as 0.
  bar.maximum = bar.minimum;
  bar.rangeFactor = 1.0f / (bar.maximum - bar.minimum);
  bar.value = bar.minimum;
  EXPECT_EQ(bar.Fraction(bar.value), 0.0f);
  PartsDrawn(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 10.0f);
}

TEST_F(ProgressbarTest, ADrawLaysTheBarOutAfterAMoveAResizeOrAnOwnersMark) {
  // Drawn as an owner draws it: no layout forced from outside.
  const auto draw = [](GKProgressbar& bar) {
    DrawSpy spy;
    bar.Draw(&spy);
    EXPECT_EQ(bar.needsLayout, 0);
  };
  GKProgressbar bar;
  bar.value = 0.25f;
  bar.SetPosition(10, 0);
  bar.SetSize(200, 20);
  draw(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 60.0f);
  EXPECT_EQ(LastX(bar.Mesh(0)), 210.0f);
  bar.SetSize(400, 20);
  draw(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 110.0f);
  bar.SetPosition(0, 0);
  draw(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 100.0f);
  EXPECT_EQ(LastX(bar.Mesh(0)), 400.0f);
  // An owner's change counts from the draw after its mark.
  bar.value = 0.5f;
  draw(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 100.0f);
  bar.needsLayout = 1;
  draw(bar);
  EXPECT_EQ(LastX(bar.Mesh(1)), 200.0f);
}

TEST_F(ProgressbarTest, TheRangeBandUsesPartTwoOnlyWhileTheValueIsAboveTheSecond) {
  GKProgressbar bar;
  bar.SetSize(100, 10);
  bar.rangeMode = 1;
  struct Case {
    float value, value2;
    int band;
  } cases[] = {{0.6f, 0.3f, 2}, {0.3f, 0.6f, 3}, {0.5f, 0.5f, 3}};
  for (const Case& c : cases) {
    bar.value = c.value;
    bar.value2 = c.value2;
    SCOPED_TRACE(c.value);
    EXPECT_EQ(PartsDrawn(bar), (std::vector<int>{0, 1, c.band}));
    EXPECT_FLOAT_EQ(FirstX(bar.Mesh(2)), c.value == c.value2 ? 50.0f : 30.0f);
    EXPECT_FLOAT_EQ(LastX(bar.Mesh(2)), c.value == c.value2 ? 50.0f : 60.0f);
    EXPECT_FLOAT_EQ(FirstX(bar.Mesh(0)), c.value == c.value2 ? 50.0f : 60.0f);
  }
}

TEST_F(ProgressbarTest, ASegmentedBarIsCutWhereTheFillEnds) {
  GKProgressbar bar;
  bar.SetPosition(10, 0);
  bar.SetSize(200, 20);
  bar.segmented = 1;
  const float slices[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  std::copy(slices, slices + 4, bar.slices);
  bar.value = 0.5f;
  bar.Layout();
  const NineSliceMesh& fill = bar.Mesh(1);
  const NineSliceMesh& rest = bar.Mesh(0);
  // Borders of 0.25 x the thickness (20): 5 pixels.
  EXPECT_EQ(std::vector<float>({fill.positions[0], fill.positions[3], fill.positions[6], fill.positions[9]}),
            (std::vector<float>{10, 15, 110, 110}));
  EXPECT_EQ(std::vector<float>({rest.positions[0], rest.positions[3], rest.positions[6], rest.positions[9]}),
            (std::vector<float>{110, 110, 205, 210}));
  EXPECT_FLOAT_EQ(rest.texcoords[0], 0.5f);
  EXPECT_FLOAT_EQ(fill.texcoords[6], 0.5f);

  // Vertical: the fill from the bottom up.
  bar.vertical = 1;
  bar.SetSize(20, 200);
  bar.Layout();
  EXPECT_EQ(bar.Mesh(1).positions[1], 100.0f);  // top row of the fill
  EXPECT_EQ(bar.Mesh(1).positions[37], 200.0f);
  EXPECT_EQ(bar.Mesh(0).positions[37], 100.0f);  // bottom row of the rest
}

TEST_F(ProgressbarTest, ColourAndBlendGoToAllPartsOrTheSelectedOne) {
  InstallPage("bar.png", 8, 4);
  GKProgressbar bar;
  const float red[4] = {1, 0, 0, 1};
  const float blue[4] = {0, 0, 1, 1};
  bar.SetProperty(WNDPROP_BGCOLOR, red);
  bar.selectedPart = 1;
  bar.SetProperty(WNDPROP_BGCOLOR, blue);
  EXPECT_EQ(bar.PartMaterial(0).diffuse[0], 1.0f);
  EXPECT_EQ(bar.PartMaterial(1).diffuse[2], 1.0f);
  EXPECT_EQ(bar.PartMaterial(3).diffuse[0], 1.0f);
  const int32_t blend = 33;
  bar.selectedPart = -1;
  bar.SetProperty(WNDPROP_BLENDMODE, &blend);
  EXPECT_EQ(bar.PartMaterial(2).flags, 33u);
  bar.selectedPart = 2;
  bar.SetProperty(WNDPROP_BLENDMODE, &blend);
  EXPECT_EQ(bar.PartMaterial(2).flags, 45u);
  EXPECT_EQ(bar.PartMaterial(0).flags, 33u);

  bar.SetFillImage("bar.png");
  ASSERT_NE(bar.PartTexture(2), nullptr);
  EXPECT_EQ(bar.PartTexture(2), bar.PartTexture(3));
  EXPECT_EQ(bar.PartTexture(2)->flags, static_cast<int32_t>(0xE8000111u));
  EXPECT_EQ(bar.PartTexture(2)->references, 3);
  EXPECT_EQ(bar.PartTexture(0), nullptr);
}

}  // namespace
}  // namespace widgettest
