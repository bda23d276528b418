// What reaches the graphics driver: the dialogs in z-order within the
// virtual screen, a dialog's draw offset, the overlay windows, and the
// software cursor's quad.
#include <memory>

#include "gk/widgets/gdialog.h"
#include "gk/widgets/uidispatch.h"
#include "include/supermaterial.h"
#include "tests/gk/widgets/widgettestsupport.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace widgettest {
namespace {

// Keeps the corner positions and material of every primitive drawn.
class QuadDriver : public kestest::RecordingGKGL {
 public:
  // Copies three floats per vertex during the call, so the tests can compare corners after the
  // draw has returned whatever becomes of the caller's buffer. A null primitive or one without
  // positions is not kept, yet every call still goes on to the base recorder.
  void DrawPrimitive(GKPrimitive* p, int32_t instances) override {
    if (p && p->positions) {
      Drawn d;
      d.type = p->type;
      d.material = p->material;
      d.positions.assign(p->positions, p->positions + 3 * p->count);
      drawn.push_back(d);
    }
    RecordingGKGL::DrawPrimitive(p, instances);
  }
  struct Drawn {
    int32_t type = 0;
    // Borrowed from the primitive and compared by address; nothing here frees it.
    SuperMaterial* material = nullptr;
    std::vector<float> positions;
  };
  std::vector<Drawn> drawn;
};

class DrawingTest : public WidgetTest {};

// The limit is 1920 x 1080 at size index 0 and larger at index 1. A dialog whose left or top edge
// lies exactly on it counts as outside: x = 1919 draws, x = 1920 does not.
TEST_F(DrawingTest, DialogsBeyondTheVirtualScreenAreHitButNotDrawn) {
  struct Case {
    int32_t uiSize;
    float x, y;
    bool drawn;
  } cases[] = {{0, 1919, 1079, true}, {0, 1920, 0, false}, {0, 0, 1080, false}, {1, 1920, 1080, true},
               {1, 3840, 0, false}};
  for (const Case& c : cases) {
    g_ui_size_index = c.uiSize;
    Trace drawn;
    GDialog dialog(nullptr, nullptr);
    Place(dialog, c.x, c.y, 100, 100);
    dialog.Show(true);
    // The child logs to the case's own trace, so one entry means that the dialog's children were
    // drawn and none means that it was passed over.
    RecordingWindow child("child", &drawn, &dialog);
    Place(child, c.x, c.y, 10, 10);
    child.buttonAnswer = 1;
    AddDialog(&dialog, 1);
    EXPECT_EQ(DrawDialogs(nullptr), 1);
    EXPECT_EQ(drawn.size(), c.drawn ? 1u : 0u) << c.x << "," << c.y << " size " << c.uiSize;
    // One unit inside the child's corner, for example (1921, 1) in the second case. The child's
    // answer of 1 comes back even where nothing was drawn, so hit testing does not apply the
    // drawing limit.
    EXPECT_EQ(DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, c.x + 1, c.y + 1, 0), 1);
    UnlistDialog(&dialog);
  }
}

TEST_F(DrawingTest, DialogsDrawBottomToTopThenTheOverlays) {
  GDialog bottom(nullptr, nullptr), top(nullptr, nullptr), hidden(nullptr, nullptr);
  for (GDialog* d : {&bottom, &top, &hidden}) Place(*d, 0, 0, 100, 100);
  bottom.Show(true);
  top.Show(true);
  RecordingWindow b("bottom", &trace, &bottom), t("top", &trace, &top), h("hidden", &trace, &hidden);
  RecordingWindow overlay("overlay", &trace, nullptr);
  RecordingWindow emptyClip("clipped", &trace, &bottom);
  // Lies wholly outside its parent's 100 x 100 rectangle, so nothing of it is left after clipping
  // and it must not appear in the trace.
  Place(emptyClip, 500, 500, 10, 10);
  AddDialog(&top, 1);
  AddDialog(&hidden, 1);
  // A second argument of 0 lists the dialog at the bottom, so it draws first although it was added
  // last.
  AddDialog(&bottom, 0);
  AddOverlayWindow(&overlay);
  EXPECT_EQ(DrawDialogs(nullptr), 3);
  EXPECT_EQ(trace, (Trace{"bottom draw", "top draw", "overlay draw"}));
  RemoveOverlayWindow(&overlay);
  // Empties the lists while the dialogs still exist and are shown, which is why the next draw
  // finds nothing.
  CreateDialogLists();
  EXPECT_EQ(DrawDialogs(nullptr), 0);
}

TEST_F(DrawingTest, AnOffsetMovesTheViewportForTheDialogAndPutsItBack) {
  kestest::RecordingGKGL gl;
  gl.Answer("GetViewport", std::vector<float>{0.25f, 0, 0.5f, 1});
  GDialog dialog(nullptr, nullptr);
  dialog.Show(true);
  // 192 of 1920 and 108 of 1080 are both 0.1 of the screen. That fraction is added to the
  // viewport's origin as it is, not scaled by the viewport's width of 0.5: 0.25 + 0.1 = 0.35. The
  // extent stays the same.
  dialog.offsetX = 192;
  dialog.offsetY = 108;
  RecordingWindow child("child", &trace, &dialog);
  dialog.Draw(&gl);
  EXPECT_EQ(gl.Calls(), (std::vector<std::string>{"GetViewport()", "SetViewport(0.35, 0.1, 0.5, 1)",
                                                  "SetViewport(0.25, 0, 0.5, 1)"}));
  EXPECT_EQ(trace, (Trace{"child draw"}));
  // Hidden: the viewport is still put back, nothing drawn.
  gl.ClearCalls();
  dialog.Show(false);
  dialog.Draw(&gl);
  EXPECT_EQ(gl.Count("SetViewport"), 2u);
  EXPECT_EQ(trace.size(), 1u);
  dialog.offsetX = dialog.offsetY = 0;
  gl.ClearCalls();
  // The dialog is still hidden, but the hidden draw above made its viewport calls, so it is the
  // zero offset that leaves the driver untouched.
  dialog.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());
}

// A cursor over textures that need no render core: the sizes the test
// gives, a driver texture that is only a name.
class CursorTest : public WidgetTest {
 protected:
  // Image 0 gets a 32 x 16 texture and image 1 a 64 x 32 one. The textures must be in the
  // materials before SelectCursor, which works out the current size and hot spot from them.
  void SetUp() override {
    WidgetTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      m_textures[i].width = 32 * (i + 1);
      m_textures[i].height = 16 * (i + 1);
    }
    m_cursor = std::make_unique<GMouse>(kNames, kHotSpots);
    for (int i = 0; i < 2; ++i) m_cursor->ImageMaterial(i)->textures[kTextureBase] = &m_textures[i];
    m_cursor->SelectCursor(0);
    g_mouse_cursor = m_cursor.get();
  }
  void TearDown() override {
    // The textures are members of the fixture, so they are taken out of the materials before the
    // cursor is destroyed.
    for (int i = 0; i < 2; ++i) m_cursor->ImageMaterial(i)->textures[kTextureBase] = nullptr;
    m_cursor.reset();
    WidgetTest::TearDown();
  }
  static constexpr const char* kNames[] = {"images/a.png", "images/b.png", nullptr};
  // One x, y pair for each image, as fractions of its size.
  static constexpr float kHotSpots[] = {0.5f, 0.5f, 0.25f, 1.0f};
  SuperTexture m_textures[2];
  std::unique_ptr<GMouse> m_cursor;
};

TEST_F(CursorTest, TheQuadSitsAtThePointerLessTheScaledHotSpot) {
  QuadDriver gl;
  m_textures[0].width = m_textures[0].height = 32;
  // Selecting the image again picks up the changed texture size. The hot spot becomes 16, 16, so
  // the quad runs from 100 - 16 = 84 to 84 + 32 = 116.
  m_cursor->SelectCursor(0);
  m_cursor->SetCursorPosition(100, 100);
  m_cursor->Draw(&gl);
  EnableHeadMouseMode(true);
  m_cursor->Draw(&gl);
  EnableHeadMouseMode(false);
  EXPECT_EQ(g_head_mouse_mode, 0);
  ASSERT_EQ(gl.drawn.size(), 2u);
  // Strip order: top-left, top-right, bottom-left, bottom-right.
  EXPECT_EQ(gl.drawn[0].positions, (std::vector<float>{84, 84, 0, 116, 84, 0, 84, 116, 0, 116, 116, 0}));
  // In head-mouse mode the quad is a quarter of the size, and the hot spot shrinks with it: 100 -
  // 4 = 96 and 96 + 8 = 104.
  EXPECT_EQ(gl.drawn[1].positions, (std::vector<float>{96, 96, 0, 104, 96, 0, 96, 104, 0, 104, 104, 0}));
  EXPECT_EQ(gl.drawn[0].type, 16389);
  EXPECT_EQ(gl.drawn[0].material, m_cursor->ImageMaterial(0));
  EXPECT_EQ(m_cursor->ImageMaterial(0)->flags, 61u);
  // The driver keeps no pointer to the cursor's material.
  EXPECT_EQ(gl.CallsNamed("SetMaterial").back(), "SetMaterial(null)");

  // Hidden, or an image without a texture: nothing.
  gl.drawn.clear();
  m_cursor->SetVisible(false);
  m_cursor->Draw(&gl);
  m_cursor->SetVisible(true);
  m_cursor->ImageMaterial(0)->textures[kTextureBase] = nullptr;
  m_cursor->Draw(&gl);
  EXPECT_TRUE(gl.drawn.empty());
}

TEST_F(CursorTest, SelectingAnImageTakesItsSizeAndHotSpot) {
  struct Step {
    int32_t select;
    float width, height, hotX, hotY;
    int32_t current;
  } steps[] = {
      {1, 64, 32, 16, 32, 1},  // hot spot (0.25, 1) of 64 x 32
      {2, 64, 32, 16, 32, 1},  // beyond the count: ignored
      {-1, 64, 32, 16, 32, 1},
      {0, 32, 16, 16, 8, 0},
  };
  // The steps share one cursor and depend on their order: the ignored indices 2 and -1 must still
  // show what the first step selected.
  for (const Step& s : steps) {
    m_cursor->SelectCursor(s.select);
    EXPECT_EQ(m_cursor->CurrentIndex(), s.current) << s.select;
    EXPECT_EQ((std::vector<float>{m_cursor->ImageWidth(), m_cursor->ImageHeight(), m_cursor->HotSpotX(),
                                  m_cursor->HotSpotY()}),
              (std::vector<float>{s.width, s.height, s.hotX, s.hotY}))
        << s.select;
  }
  // The pixels are floored; the size set by hand is the image's.
  m_cursor->SetHotSpot(0.3f, 0.99f);
  // Image 0 is current at 32 x 16: 0.3 * 32 = 9.6 gives 9, and 0.99 * 16 = 15.84 gives 15.
  EXPECT_EQ(m_cursor->HotSpotX(), 9);
  EXPECT_EQ(m_cursor->HotSpotY(), 15);
  m_cursor->SetSize(10, 20);
  EXPECT_EQ(m_cursor->ImageWidth(), 10);
  // The size of the image is kept apart from the window's own width, which SetSize leaves alone.
  EXPECT_EQ(m_cursor->width, 0);
  // No render core: a name does not load, and nothing changes.
  SetCursorImage(0, "images/none.png", 0, 0);
  // A null name would empty a valid image, so these calls show that an index outside the range
  // leaves the others as they were.
  SetCursorImage(-1, nullptr, 0, 0);
  SetCursorImage(5, nullptr, 0, 0);
  EXPECT_EQ(m_cursor->ImageMaterial(0)->textures[kTextureBase], &m_textures[0]);
  EXPECT_FALSE(m_cursor->SetCustomImage("images/none.png"));
  EXPECT_EQ(m_cursor->CurrentMaterial(), m_cursor->ImageMaterial(0));
  // A null name empties the image; as the current one its size goes to 0.
  SetCursorImage(0, nullptr, 0.5f, 0.5f);
  EXPECT_EQ(m_cursor->ImageMaterial(0)->textures[kTextureBase], nullptr);
  EXPECT_EQ(m_cursor->ImageWidth(), 0);

  // The caller owns the clone. The names are compared by address below: the copy refers to the
  // same array, which therefore has to outlive both cursors.
  std::unique_ptr<GKObject> clone(m_cursor->Clone());
  auto* copy = dynamic_cast<GMouse*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ImageCount(), 2);
  EXPECT_EQ(copy->ImageNames(), kNames);
}

TEST_F(CursorTest, ImageColoursAndTheAdditiveForm) {
  // The sign of the alpha chooses the form: a negative one makes the material additive and its
  // magnitude is stored, so -0.5 becomes 0.5. The positive alpha further down puts the ordinary
  // flags back on the same material.
  m_cursor->SetImageColor(1, 1, 0, 0, -0.5f);
  const SuperMaterial* m = m_cursor->ImageMaterial(1);
  EXPECT_EQ((std::vector<float>(m->diffuse, m->diffuse + 4)), (std::vector<float>{1, 0, 0, 0.5f}));
  EXPECT_EQ(m->flags, 31u);
  m_cursor->SetImageColor(1, 0, 1, 0, 0.25f);
  EXPECT_EQ(m->flags, 61u);
  EXPECT_EQ(m->diffuse[3], 0.25f);
  // With two images the valid indices are 0 and 1; these calls just have to return without
  // touching a material out of range.
  m_cursor->SetImageColor(2, 0, 0, 0, 0);
  m_cursor->SetImageColor(-1, 0, 0, 0, 0);
}

}  // namespace
}  // namespace widgettest
