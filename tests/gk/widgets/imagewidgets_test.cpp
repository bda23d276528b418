// Icons and nine-slice images: image strings, what reaches the driver when
// they draw, and the nine-slice grid with its clipping and orientations.
#include <cmath>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/nineslice.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/support/capturedlog.h"

namespace widgettest {
namespace {

class ImageWidgetTest : public FontTest {
 protected:
  // A 64 x 32 picture under the name.
  void Picture(const std::string& name) { InstallPage(name, 64, 32); }
  // The driver lines without their arguments.
  std::vector<std::string> Slots() {
    std::vector<std::string> names;
    for (const std::string& line : gl.Calls()) names.push_back(line.substr(0, line.find('(')));
    return names;
  }
};

TEST_F(ImageWidgetTest, ImageStringsGiveColoursDriverOptionOrTextures) {
  Picture("cockpit.png");
  Picture("hud.png");
  GKIcon icon;
  const auto set = [&](const char* image) { icon.SetProperty(WNDPROP_IMAGE, &image); };
  icon.SetColor(0.5f, 0.5f, 0.5f, 0.25f);
  set("c255,0,0");
  EXPECT_EQ(icon.Texture(), nullptr);
  EXPECT_EQ(std::vector<float>(icon.Color(), icon.Color() + 4), (std::vector<float>{1, 0, 0, 0.25f}));
  // The driver keeps the low eight bits of a channel: out-of-range numbers
  // are clamped rather than wrapped.
  set("c300,-4,128");
  EXPECT_EQ(std::vector<float>(icon.Color(), icon.Color() + 3), (std::vector<float>{1, 0, 128.0f / 255.0f}));
  set("hud.png");
  ASSERT_NE(icon.Texture(), nullptr);
  EXPECT_EQ(icon.Texture()->flags, static_cast<int32_t>(0xe8000510u));
  EXPECT_EQ(icon.Texture()->references, 2);  // the cache's and the icon's
  set("cockpit.png");
  ASSERT_NE(icon.Texture(), nullptr);
  EXPECT_EQ(icon.Texture()->flags, static_cast<int32_t>(0xe8000110u));
  const char* name = nullptr;
  EXPECT_EQ(icon.GetProperty(WNDPROP_IMAGE, &name), WNDPROPTYPE_STRING);
  EXPECT_STREQ(name, "cockpit.png");
  set("c1");
  EXPECT_EQ(icon.Texture(), nullptr);
  EXPECT_EQ(icon.driverOption26Off, 1);
  EXPECT_EQ(icon.GetProperty(WNDPROP_IMAGE, &name), WNDPROPTYPE_STRING);
  EXPECT_STREQ(name, "");

  // Option 26 is read, switched off for the draw and put back.
  Place(icon, 10, 10, 20, 20);
  gl.Answer("GetOption", int64_t{1});
  gl.ClearCalls();
  icon.Draw(&gl);
  EXPECT_EQ(Slots(), (std::vector<std::string>{"GetOption", "SetOption", "SetMaterial", "DrawPrimitive", "SetMaterial",
                                               "SetOption"}));
  EXPECT_EQ(gl.CallsNamed("SetOption"), (std::vector<std::string>{"SetOption(26, 0)", "SetOption(26, 1)"}));

  // A name given to the constructor loads as it stands.
  GKIcon made("hud.png");
  ASSERT_NE(made.Texture(), nullptr);
  EXPECT_EQ(made.kind, WNDKIND_ICON);
  EXPECT_EQ(made.width, 32.0f);
  EXPECT_EQ(made.MaterialFlags(), 12u);
}

// An image the data tree lacks is reported once by name, whichever widget
// asks for it and however its name is written; one that loads is not. A
// render core without a driver loads nothing and reports nothing.
TEST_F(ImageWidgetTest, AMissingImageIsLoggedOnceByName) {
  Picture("hud.png");
  kestest::CapturedLog log;
  GKIcon first("images/gone.png");
  GKIcon again("IMAGES/Gone.PNG");
  GKSegmentedIcon framed("images/gone.png");
  GKIcon other("images/other.tga");
  GKIcon loaded("hud.png");
  EXPECT_EQ(first.Texture(), nullptr);
  ASSERT_NE(loaded.Texture(), nullptr);
  EXPECT_EQ(log.text,
            "Image \"images/gone.png\" could not be loaded: what shows it is drawn in plain colour.\n"
            "Image \"images/other.tga\" could not be loaded: what shows it is drawn in plain colour.\n");

  supervisor->SetGraphicsDriver(nullptr);
  log.text.clear();
  GKIcon undriven("images/third.png");
  EXPECT_EQ(log.text, "");
}

TEST_F(ImageWidgetTest, AnIconOutsideItsParentDrawsNothingAndAClearOneStillDrawsItsChildren) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 0, 0, 100, 100);
  GKIcon icon(nullptr, nullptr, &parent);
  GKIcon child(nullptr, nullptr, &icon);
  Place(icon, 100, 10, 20, 20);  // touches the parent's right edge only
  Place(child, 100, 10, 10, 10);
  gl.ClearCalls();
  icon.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());

  Place(icon, 10, 10, 20, 20);
  Place(child, 10, 10, 10, 10);
  const int32_t blend = kBlendModeAlpha;
  icon.SetProperty(WNDPROP_BLENDMODE, &blend);
  icon.SetColor(1, 1, 1, 0);
  gl.ClearCalls();
  icon.Draw(&gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);  // the child's
  int32_t flags = 0;
  EXPECT_EQ(icon.GetProperty(WNDPROP_BLENDMODE, &flags), WNDPROPTYPE_INT);
  EXPECT_EQ(flags, 45);
}

TEST_F(ImageWidgetTest, AnIconIsCutAtItsParentsEdgeWithItsTexture) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 0, 0, 100, 100);
  GKIcon icon(nullptr, nullptr, &parent);
  Place(icon, 80, 0, 40, 10);
  EXPECT_EQ(std::vector<float>(icon.positions, icon.positions + 12),
            (std::vector<float>{80, 0, 0, 100, 0, 0, 80, 10, 0, 100, 10, 0}));
  EXPECT_EQ(std::vector<float>(icon.texcoords, icon.texcoords + 8), (std::vector<float>{0, 0, 0.5f, 0, 0, 1, 0.5f, 1}));
  // Mirrored: the visible half shows the texture's left half from the right.
  const int32_t mirrored = 1 | 0x80;  // property 0 keeps the low seven bits
  icon.SetProperty(WNDPROP_STYLE, &mirrored);
  int32_t orientation = -1;
  icon.GetProperty(WNDPROP_STYLE, &orientation);
  EXPECT_EQ(orientation, 1);
  EXPECT_EQ(std::vector<float>(icon.texcoords, icon.texcoords + 8), (std::vector<float>{1, 0, 0.5f, 0, 1, 1, 0.5f, 1}));
}

// The lines of one axis of a built mesh: columns from row 0, rows from
// column 0.
std::vector<float> Columns(const NineSliceMesh& m) { return {m.positions[0], m.positions[3], m.positions[6], m.positions[9]}; }
std::vector<float> Rows(const NineSliceMesh& m) { return {m.positions[1], m.positions[13], m.positions[25], m.positions[37]}; }
std::vector<float> ColumnTex(const NineSliceMesh& m, int coord) {
  return {m.texcoords[coord], m.texcoords[2 + coord], m.texcoords[4 + coord], m.texcoords[6 + coord]};
}
std::vector<float> RowTex(const NineSliceMesh& m, int coord) {
  return {m.texcoords[coord], m.texcoords[8 + coord], m.texcoords[16 + coord], m.texcoords[24 + coord]};
}

TEST(NineSlice, BordersKeepTheirSizeTheClipCutsWithTheTextureAndTheOrderIsFixed) {
  const float whole[4] = {0, 0, 1, 1};
  const float slices[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  const float open[4] = {-1000, -1000, 1000, 1000};
  NineSliceMesh mesh;
  ASSERT_EQ(BuildNineSlice(0, 0, 100, 60, open, 64, 64, whole, slices, 0, mesh), 1);
  EXPECT_EQ(Columns(mesh), (std::vector<float>{0, 16, 84, 100}));
  EXPECT_EQ(Rows(mesh), (std::vector<float>{0, 16, 44, 60}));
  EXPECT_EQ(ColumnTex(mesh, 0), (std::vector<float>{0, 0.25f, 0.75f, 1}));
  EXPECT_EQ(RowTex(mesh, 1), (std::vector<float>{0, 0.25f, 0.75f, 1}));
  EXPECT_EQ(mesh.primitive.Kind(), kPrimIndexedTriangleList);
  EXPECT_EQ(mesh.primitive.indexCount, 54);
  EXPECT_EQ(std::vector<uint16_t>(mesh.indices, mesh.indices + 6), (std::vector<uint16_t>{0, 1, 4, 4, 1, 5}));
  EXPECT_EQ(std::vector<uint16_t>(mesh.indices + 48, mesh.indices + 54), (std::vector<uint16_t>{5, 6, 9, 9, 6, 10}));

  // Cut at x 8 (inside the left border) and at x 50 (inside the centre).
  const float cut[4] = {8, -1000, 50, 1000};
  ASSERT_EQ(BuildNineSlice(0, 0, 100, 60, cut, 64, 64, whole, slices, 0, mesh), 1);
  EXPECT_EQ(Columns(mesh), (std::vector<float>{8, 16, 50, 50}));
  const std::vector<float> u = ColumnTex(mesh, 0);
  EXPECT_FLOAT_EQ(u[0], 0.125f);
  EXPECT_FLOAT_EQ(u[2], 0.25f + 34.0f / 68.0f * 0.5f);
  EXPECT_FLOAT_EQ(u[3], u[2]);

  // Entirely outside: nothing changes.
  const float away[4] = {200, 0, 300, 100};
  EXPECT_EQ(BuildNineSlice(0, 0, 100, 60, away, 64, 64, whole, slices, 0, mesh), 0);
  EXPECT_EQ(Columns(mesh), (std::vector<float>{8, 16, 50, 50}));

  // Both scales 0: one strip.
  ASSERT_EQ(BuildNineSlice(0, 0, 100, 60, open, 0, 0, whole, slices, 0, mesh), 1);
  EXPECT_EQ(mesh.primitive.Kind(), kPrimTriangleStrip);
  EXPECT_EQ(mesh.primitive.count, 4);
}

TEST(NineSlice, StylesMirrorAndSwapTheAxes) {
  // Borders of different sizes on every side show where each one goes.
  const float tex[4] = {0, 0, 1, 1};
  const float slices[4] = {0.1f, 0.2f, 0.7f, 0.6f};  // L 10, T 20, R 30, B 40 at scale 100
  const float open[4] = {-1000, -1000, 1000, 1000};
  struct Case {
    int style;
    std::vector<float> columns, rows;  // lines
    std::vector<float> columnTex, rowTex;
    int columnCoord;  // the texture coordinate that runs along the columns
  } cases[] = {
      {0, {0, 10, 170, 200}, {0, 20, 60, 100}, {0, 0.1f, 0.7f, 1}, {0, 0.2f, 0.6f, 1}, 0},
      {1, {0, 30, 190, 200}, {0, 20, 60, 100}, {1, 0.7f, 0.1f, 0}, {0, 0.2f, 0.6f, 1}, 0},
      {3, {0, 30, 190, 200}, {0, 40, 80, 100}, {1, 0.7f, 0.1f, 0}, {1, 0.6f, 0.2f, 0}, 0},
      {2, {0, 40, 180, 200}, {0, 30, 90, 100}, {1, 0.6f, 0.2f, 0}, {0, 0.1f, 0.7f, 1}, 1},
      {4, {0, 40, 180, 200}, {0, 10, 70, 100}, {0, 0.2f, 0.6f, 1}, {1, 0.7f, 0.1f, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    NineSliceMesh mesh;
    ASSERT_EQ(BuildNineSlice(0, 0, 200, 100, open, 100, 100, tex, slices, c.style, mesh), 1);
    const std::vector<float> cl = Columns(mesh), rl = Rows(mesh);
    const std::vector<float> ct = ColumnTex(mesh, c.columnCoord), rt = RowTex(mesh, 1 - c.columnCoord);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(cl[i], c.columns[i], 1e-4f) << i;
      EXPECT_NEAR(rl[i], c.rows[i], 1e-4f) << i;
      EXPECT_NEAR(ct[i], c.columnTex[i], 1e-6f) << i;
      EXPECT_NEAR(rt[i], c.rowTex[i], 1e-6f) << i;
    }
  }
}

TEST_F(ImageWidgetTest, ASegmentedIconGrowsToItsBordersAndCanBeMadePlainForGood) {
  Picture("frame.png");
  GKSegmentedIcon image("frame.png");
  EXPECT_EQ(image.kind, WNDKIND_SEGMENTED);
  ASSERT_NE(image.Texture(), nullptr);
  EXPECT_EQ(image.Texture()->flags, static_cast<int32_t>(0xe8000510u));
  const float slices[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  std::copy(slices, slices + 4, image.slices);
  const float scale = 64;
  image.SetProperty(WNDPROP_SLICEWIDTH, &scale);
  image.SetProperty(WNDPROP_SLICEHEIGHT, &scale);
  image.SetSize(20, 20);
  EXPECT_EQ(image.width, 32.0f);
  EXPECT_EQ(image.height, 32.0f);
  image.SetSize(100, 60);
  EXPECT_EQ(image.mesh.primitive.Kind(), kPrimIndexedTriangleList);
  gl.ClearCalls();
  image.Draw(&gl);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);

  const float off = 0, on = 1;
  image.SetProperty(WNDPROP_SEGMENTED, &off);
  EXPECT_EQ(image.mesh.primitive.Kind(), kPrimTriangleStrip);
  image.SetProperty(WNDPROP_SEGMENTED, &on);
  image.SetSize(100, 60);
  EXPECT_EQ(image.mesh.primitive.Kind(), kPrimTriangleStrip);
  EXPECT_EQ(std::vector<float>(image.slices, image.slices + 4), (std::vector<float>{0, 0, 1, 1}));
}

}  // namespace
}  // namespace widgettest
