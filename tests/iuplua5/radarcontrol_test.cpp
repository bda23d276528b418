// The radar control: its attribute language, the HUD's blips in the front,
// back and wrap-around projections, and the arrow to the target or
// destination.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "include/gkprimitive.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/radarblips.h"
#include "tests/iuplua5/controlfixture.h"
#include "tests/iuplua5/radarfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// ---- The attribute language, on the toolkit.

class RadarAttributes : public controltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    IupRadarOpen();
    e = IupCreate("radar", nullptr);
    ASSERT_NE(e, nullptr);
    radar = dynamic_cast<GKiupRadar*>(e->native);
    ASSERT_NE(radar, nullptr);
  }
  Ihandle* e = nullptr;
  GKiupRadar* radar = nullptr;
};

TEST_F(RadarAttributes, TypeNamesTheModeExactlyAndAnythingElseIsFront) {
  struct Case {
    const char* value;
    int32_t mode;
  };
  const Case cases[] = {{"BACK", 1}, {"front", 0}, {"WRAPAROUND", 2}, {"3D", 3}, {"ARROW", 4},
                        {"LEADOFF", 5}, {"Back", 0}, {"", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    IupSetAttribute(e, "TYPE", "3D");
    IupSetAttribute(e, "TYPE", c.value);
    EXPECT_EQ(radar->Mode(), c.mode) << (c.value ? c.value : "null");
  }
}

TEST_F(RadarAttributes, BlipLooksByTypeIgnoreTypesOutsideTheTableAndWithoutMaterial) {
  IupSetAttribute(e, "BLIPCOLOR5", "255 128 0");
  SuperMaterial* five = radar->BlipMaterial(5);
  ASSERT_NE(five, nullptr);
  EXPECT_FLOAT_EQ(five->diffuse[0], 1.0f);
  EXPECT_NEAR(five->diffuse[1], 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(five->diffuse[2], 0.0f);
  EXPECT_FLOAT_EQ(five->diffuse[3], 1.0f);
  IupSetAttribute(e, "BLIPCOLOR5", "0 0 255 51");
  EXPECT_FLOAT_EQ(five->diffuse[3], 0.2f);
  // Two numbers, or none: unchanged.
  for (const char* value : {"10 20", "", "red"}) {
    IupSetAttribute(e, "BLIPCOLOR5", value);
    EXPECT_FLOAT_EQ(five->diffuse[2], 1.0f) << value;
  }
  // Below 0, past 23, and the nav-point types without material: ignored,
  // and nothing else changes.
  for (const char* name : {"BLIPCOLOR-1", "BLIPCOLOR24", "BLIPCOLOR15", "BLIPTEXTURE-1", "BLIPTEXTURE20"})
    IupSetAttribute(e, name, "1 2 3");
  for (const char* name : {"BLIPSIZE-1", "BLIPSIZE24"}) IupSetAttribute(e, name, "99");
  for (int32_t t = 14; t <= 20; ++t) EXPECT_EQ(radar->BlipMaterial(t), nullptr) << t;
  EXPECT_EQ(radar->BlipMaterial(-1), nullptr);
  EXPECT_EQ(radar->BlipMaterial(24), nullptr);
  EXPECT_FLOAT_EQ(radar->BlipSize(0), 17.066667f);
  EXPECT_FLOAT_EQ(radar->BlipSize(23), 6.826667f);
  IupSetAttribute(e, "BLIPSIZE3", "9.5");
  EXPECT_FLOAT_EQ(radar->BlipSize(3), 9.5f);
  EXPECT_FLOAT_EQ(radar->BlipSize(2), 4.266667f);
  // The defaults of a few types, as the look table gives them.
  struct Look {
    int32_t type;
    float r, g, b;
  };
  for (const Look& l : {Look{2, 0, 0, 1}, Look{7, 0, 1, 1}, Look{9, 0.6f, 0.6f, 0.6f}, Look{21, 1, 1, 1}}) {
    SuperMaterial* m = radar->BlipMaterial(l.type);
    ASSERT_NE(m, nullptr) << l.type;
    EXPECT_FLOAT_EQ(m->diffuse[0], l.r) << l.type;
    EXPECT_FLOAT_EQ(m->diffuse[1], l.g) << l.type;
    EXPECT_FLOAT_EQ(m->diffuse[2], l.b) << l.type;
    EXPECT_EQ(m->flags, 45u) << l.type;
  }
}

TEST_F(RadarAttributes, OwnNamesSizeAndReads) {
  IupSetAttribute(e, "BLIPSCALE", "2.5");
  IupSetAttribute(e, "PORTID", "3");
  IupSetAttribute(e, "ARROWSIZE", "40");
  IupSetAttribute(e, "COLOROVER", "255 0 0 128");
  EXPECT_FLOAT_EQ(radar->blipScale, 2.5f);
  EXPECT_EQ(radar->portId, 3);
  EXPECT_FLOAT_EQ(radar->arrowSize, 40);
  EXPECT_FLOAT_EQ(radar->overColour[0], 1);
  EXPECT_NEAR(radar->overColour[3], 0.502f, 0.001f);
  EXPECT_STREQ(IupGetAttribute(e, "HASCOLOROVER"), "YES");
  IupSetAttribute(e, "UV", "0 0 0.5");
  EXPECT_FLOAT_EQ(radar->texRect[2], 1);
  IupSetAttribute(e, "UV", "0 0 0.5 0.25");
  EXPECT_FLOAT_EQ(radar->texRect[2], 0.5f);
  EXPECT_FLOAT_EQ(radar->texRect[3], 0.25f);
  iupCpiSetNaturalSize(e);
  EXPECT_EQ(e->naturalw, 128);
  EXPECT_EQ(e->naturalh, 128);
  Ihandle* dialog = MapInDialog(e);
  EXPECT_EQ(e->native, radar);
  EXPECT_EQ(radar->parent, dialog->native);
}

// ---- Drawing, on the HUD.

// Keeps the sprite draws and the arrow quad.
class SpriteGKGL : public kestest::RecordingGKGL {
 public:
  void DrawPrimitive(GKPrimitive* p, int32_t value) override {
    RecordingGKGL::DrawPrimitive(p, value);
    if (p->Kind() == kPrimSprites) {
      Sprites s{p->material, p->spriteSize, {}, {}};
      s.positions.assign(p->positions, p->positions + 3 * p->count);
      s.colours.assign(p->colours, p->colours + 4 * p->count);
      sprites.push_back(s);
    } else {
      quads.push_back(std::vector<float>(p->positions, p->positions + 3 * p->count));
      texcoords.push_back(std::vector<float>(p->texcoords, p->texcoords + 2 * p->count));
    }
  }
  struct Sprites {
    SuperMaterial* material;
    float size;
    std::vector<float> positions, colours;
  };
  std::vector<Sprites> sprites;
  std::vector<std::vector<float>> quads, texcoords;
};

class RadarDraw : public radartest::RadarTest {
 protected:
  RadarDraw() {
    CreateRadarBlipTypes();
    radar = std::make_unique<GKiupRadar>(nullptr);
    radar->SetPosition(100, 200);
    radar->SetSize(200, 100);  // centre (200, 250)
  }
  ~RadarDraw() override {
    radar.reset();
    FreeRadarBlipTypes();
  }
  void Blips(std::initializer_list<RadarBlip> blips) {
    hud->m_blips.assign(blips.begin(), blips.end());
    hud->m_blipCount = static_cast<int32_t>(blips.size());
  }
  // The drawn blips' positions, x and y, in draw order.
  std::vector<std::pair<float, float>> Drawn(int32_t mode) {
    radar->SetMode(mode);
    SpriteGKGL gl;
    radar->Draw(&gl);
    std::vector<std::pair<float, float>> out;
    for (const auto& s : gl.sprites)
      for (size_t i = 0; i + 2 < s.positions.size(); i += 3) out.push_back({s.positions[i], s.positions[i + 1]});
    last = gl.sprites;
    return out;
  }
  std::unique_ptr<GKiupRadar> radar;
  std::vector<SpriteGKGL::Sprites> last;
};

TEST_F(RadarDraw, FrontAndBackSplitTheBlipsByDepthAnd3DDrawsNone) {
  // Type 5 ahead, type 2 behind, type 3 ahead; a hidden type, one without
  // material and one outside the table are never drawn.
  SwitchRadarBlipType(4, RadarBlipSwitch::kHide);
  Blips({{5, 0.5f, 0.2f, 0.8f, 0.75f}, {2, -0.6f, 0, -0.8f, 1}, {3, 0, -1, 0, 1}, {4, 0, 0, 1, 1},
         {15, 0, 0, 1, 1}, {24, 0, 0, 1, 1}, {-1, 0, 0, 1, 1}});
  // Spread 0.425 of 200 x 100 about (200, 250), y up on the radar.
  const std::vector<std::pair<float, float>> front = {{200 + 0.5f * 85, 250 - 0.2f * 42.5f}, {200, 250 + 42.5f}};
  const auto drawnFront = Drawn(GKiupRadar::kFront);
  ASSERT_EQ(drawnFront.size(), 2u);
  // Types draw in type order: 3 before 5.
  EXPECT_FLOAT_EQ(drawnFront[0].first, front[1].first);
  EXPECT_FLOAT_EQ(drawnFront[0].second, front[1].second);
  EXPECT_FLOAT_EQ(drawnFront[1].first, front[0].first);
  EXPECT_FLOAT_EQ(drawnFront[1].second, front[0].second);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].material, radar->BlipMaterial(5));
  EXPECT_FLOAT_EQ(last[1].colours[3], 0.75f);  // the blip's alpha, the type's colour
  EXPECT_FLOAT_EQ(last[1].colours[0], 1.0f);
  EXPECT_FLOAT_EQ(last[1].size, 6.826667f);
  radar->blipScale = 2;
  const auto drawnBack = Drawn(GKiupRadar::kBack);
  ASSERT_EQ(drawnBack.size(), 1u);
  EXPECT_FLOAT_EQ(drawnBack[0].first, 200 - 0.6f * 85);
  EXPECT_FLOAT_EQ(last[0].size, 2 * 4.266667f);
  EXPECT_TRUE(Drawn(GKiupRadar::k3D).empty());
}

TEST_F(RadarDraw, WrapAroundPutsTheAngleFromAheadAsTheDistanceFromTheCentre) {
  const float behind = 3.0f;  // degrees off straight behind
  const float ahead = 3.0f;   // degrees off straight ahead
  const float rad = 3.14159265f / 180;
  Blips({{2, std::sin(behind * rad), 0, -std::cos(behind * rad), 1},
         {3, 0, std::sin(ahead * rad), std::cos(ahead * rad), 1},
         {4, 0, 0, 1, 1}});
  const auto drawn = Drawn(GKiupRadar::kWrapAround);
  ASSERT_EQ(drawn.size(), 3u);
  // Type 2: 177 degrees from ahead, to the right at 177/180 of the spread.
  EXPECT_NEAR(drawn[0].first, 200 + 177.0f / 180 * 85, 0.05f);
  EXPECT_NEAR(drawn[0].second, 250, 0.05f);
  // Type 3: 3 degrees up.
  EXPECT_NEAR(drawn[1].first, 200, 0.05f);
  EXPECT_NEAR(drawn[1].second, 250 - 3.0f / 180 * 42.5f, 0.05f);
  // On the axis: the centre.
  EXPECT_FLOAT_EQ(drawn[2].first, 200);
  EXPECT_FLOAT_EQ(drawn[2].second, 250);
}

TEST_F(RadarDraw, TheArrowPointsAtTheTargetOrDestinationAndVanishesAhead) {
  radar->arrowSize = 24;
  struct Case {
    const char* what;
    Float3 at;
    bool drawn;
    float a, b;  // the expected screen direction
  };
  const Case cases[] = {
      {"right", {100, 0, 10}, true, 1, 0},
      {"up and behind", {0, 50, -50}, true, 0, -1},
      {"20 degrees off", {std::sin(0.349f) * 100, 0, std::cos(0.349f) * 100}, true, 1, 0},
      {"10 degrees off", {std::sin(0.1745f) * 100, 0, std::cos(0.1745f) * 100}, false, 0, 0},
      {"straight behind", {0, 0, -100}, false, 0, 0},
  };
  radar->SetMode(GKiupRadar::kArrow);
  uint16_t serial = 1;
  for (const Case& c : cases) {
    hud->m_target = ShipAt(kEnemy, serial++, c.at)->id;
    SpriteGKGL gl;
    radar->Draw(&gl);
    ASSERT_EQ(gl.quads.size(), c.drawn ? 1u : 0u) << c.what;
    // The texture corners are set whether or not it draws.
    EXPECT_EQ(std::vector<float>(radar->texcoords, radar->texcoords + 8),
              (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}))
        << c.what;
    if (!c.drawn) continue;
    // Centre (200, 250), width 200, size 24: tip, base corners either side,
    // back.
    const float a = c.a, b = c.b;
    const std::vector<float> expected = {200 + 200 * a,           250 + 200 * b,           0,
                                         200 + 176 * a - 24 * b,  250 + 176 * b + 24 * a,  0,
                                         200 + 176 * a + 24 * b,  250 + 176 * b - 24 * a,  0,
                                         200 + 152 * a,           250 + 152 * b,           0};
    ASSERT_EQ(gl.quads[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(gl.quads[0][i], expected[i], 0.01f) << c.what << i;
  }
  // Without a target the destination, once found.
  hud->m_target = 0;
  {
    SpriteGKGL gl;
    radar->Draw(&gl);
    EXPECT_TRUE(gl.quads.empty());
  }
  hud->m_destinationFound = 1;
  hud->m_destinationPosition = {-100, 0, 0};
  SpriteGKGL gl;
  radar->Draw(&gl);
  ASSERT_EQ(gl.quads.size(), 1u);
  EXPECT_NEAR(gl.quads[0][0], 0, 0.01f);
  // Leaving the arrow puts the background's quad back.
  radar->SetMode(GKiupRadar::kFront);
  EXPECT_FLOAT_EQ(radar->positions[0], 100);
}

}  // namespace
