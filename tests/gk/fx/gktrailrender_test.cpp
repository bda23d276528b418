// Trails as drawn: the head fully transparent, younger points fading in
// until PeakTime, widths and texture rows by age, one draw per material
// pass, in the translucent pass of a blended material.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/gktrailline.h"
#include "tests/gk/fx/fxtest.h"

namespace fxtest {
namespace {

class TrailRenderTest : public FXTest {
 protected:
  TrailRenderTest() {
    g_trail_line_registry = &registry;
    EXPECT_EQ(Load("FXMat \"m\" { Blend = \"oneone\" ; RGBInitial = \"1 0.5 0.25\" ; AlphaInitial = \"0.6\" ; }\n"
                   "InfoList \"twice\" { - \"two\" ; }\n"
                   "Effect \"two\" { FXMat { Illum = \"1\" ; } FXMat { Illum = \"0.5\" ; } }\n"
                   "FXMat \"double\" { Blend = \"oneone\" ; Techniques = \"twice\" ; }\n"),
              1);
    const Float3 eye{0, 0, 0}, forward{0, 0, -1}, up{0, 1, 0};
    gl.SetLookAt(2, &eye, &forward, &up);
  }
  ~TrailRenderTest() override {
    GKTrailLine::DestroyAll();
    g_trail_line_registry = nullptr;
    factory.FreeAll();
  }
  // A trail of four points along x, 10 in front of the camera, aged 0,
  // 0.25, 0.5 and 0.75; widths 1 at birth, 3 at PeakTime 0.5, 0 at
  // FinalTime 1.
  GKTrailLine* Trail(const char* material) {
    auto* line = new GKTrailLine(factory.GetMaterial(info.FindDefinition(material)), 4, 1, 3, 0, 0.5f, 1.0f);
    registry.m_lines[line] = nullptr;
    const Float3 p{};
    for (int i = 0; i < 3; ++i) {
      line->Update(0.25f);
      line->AddPoint(&p);
    }
    line->m_points = {{0, 0, -10}, {1, 0, -10}, {2, 0, -10}, {3, 0, -10}};
    return line;
  }
  float PairWidth(const GKTrailLine& line, size_t pair) const {
    const float* v = &line.m_stripVertices[6 * pair];
    return std::sqrt((v[3] - v[0]) * (v[3] - v[0]) + (v[4] - v[1]) * (v[4] - v[1]) + (v[5] - v[2]) * (v[5] - v[2]));
  }
  size_t Draws() const { return gl.CallsNamed("DrawPrimitive").size(); }

  FXFactory factory;
  TrailLineRegistry registry;
};

TEST_F(TrailRenderTest, TheHeadIsClearYoungPointsFadeInAndTexturesRunByAge) {
  GKTrailLine* line = Trail("m");
  ASSERT_EQ(line->m_ages, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
  line->Render(&gl, 0);
  EXPECT_EQ(Draws(), 0u);  // blended: the translucent pass only
  line->Render(&gl, 1);
  ASSERT_EQ(Draws(), 1u);
  EXPECT_EQ(gl.CallsNamed("DrawPrimitive")[0].find("DrawPrimitive({type 5 count 8 "), 0u);

  // The head; 0.6 x 0.25 / 0.5, fading in to the material's 0.6; the
  // material's.
  const float alphas[4] = {0, 0.3f, 0.6f, 0.6f};
  for (size_t k = 0; k < 4; ++k) {
    for (size_t v = 0; v < 2; ++v) {
      const float* c = &line->m_colours[8 * k + 4 * v];
      EXPECT_FLOAT_EQ(c[0], 1) << k;
      EXPECT_FLOAT_EQ(c[1], 0.5f) << k;
      EXPECT_FLOAT_EQ(c[2], 0.25f) << k;
      EXPECT_FLOAT_EQ(c[3], alphas[k]) << k;
    }
    // v = age / FinalTime on both sides; u across.
    const float* t = &line->m_stripTexCoords[4 * k];
    EXPECT_FLOAT_EQ(t[0], 0) << k;
    EXPECT_FLOAT_EQ(t[1], line->m_ages[k]) << k;
    EXPECT_FLOAT_EQ(t[2], 1) << k;
    EXPECT_FLOAT_EQ(t[3], line->m_ages[k]) << k;
  }
  // Each segment is as wide as its nearer point's age says; a joint is
  // halfway between its two segments.
  EXPECT_NEAR(PairWidth(*line, 0), 2 * 1, 1e-5f);
  EXPECT_NEAR(PairWidth(*line, 1), (2 * 1 + 2 * 2) / 2.0f, 1e-5f);
  EXPECT_NEAR(PairWidth(*line, 2), (2 * 2 + 2 * 3) / 2.0f, 1e-5f);
  EXPECT_NEAR(PairWidth(*line, 3), 2 * 3, 1e-5f);
}

TEST_F(TrailRenderTest, ATrailDrawsOncePerMaterialPassAndNothingOutOfViewOrWithOnePoint) {
  // Two passes, drawn in whichever pass the render material's blending
  // picks.
  GKTrailLine* line = Trail("double");
  line->Render(&gl, 0);
  line->Render(&gl, 1);
  EXPECT_EQ(Draws(), 2u);

  gl.ClearCalls();
  GKTrailLine* single = Trail("m");
  single->SetPointCount(1);
  single->Render(&gl, 1);
  EXPECT_EQ(Draws(), 0u);

  // Every segment behind the one plane that counts.
  for (Plane& plane : supervisor->m_frustumplanes.plane) plane = Plane{{0, 0, 0}, 1};
  supervisor->m_frustumplanes.plane[5] = Plane{{0, 0, 1}, 0};
  Trail("m")->Render(&gl, 1);
  EXPECT_EQ(Draws(), 0u);
}

}  // namespace
}  // namespace fxtest
