// Whole frames of the game drawn by the plug-in and read back from windows of
// every shape: the 16:9 frame stands whole in the window where the
// letterbox puts it (on the middle of three screens in the triple-monitor
// surround mode, against a window standing upright as it stands), black
// around it; a round disc in the scene comes back round and a square dialog
// square; the scene's centre is the frame's, where the HUD marks the point
// straight ahead; the dialog the toolkit centres stands whole on the
// interface's screen; a click on its button where it is drawn reaches the
// button; every column of the frame changes when the next frame differs,
// and a screen fade darkens all of the frame.
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/camera/camerastate.h"
#include "client/camera/screenfade.h"
#include "client/frame/renderframe.h"
#include "client/input/inputdispatch.h"
#include "client/mainwindowproc.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/gameclock.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkfont.h"
#include "iup/giupdialog.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/radarhud.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "platform/clock.h"
#include "platform/d3d11/testhooks.h"
#include "platform/windowinput.h"
#include "tests/drivers64/rastermill/pixelscene.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace rmtest {
namespace {

// IupShowXY's position that centres a dialog on the toolkit's screen.
constexpr int kCentred = -1;

// An object of the scene that draws through a function in its opaque pass.
class DrawnObject : public GKObject {
 public:
  explicit DrawnObject(std::function<void(GKGL*)> draw) : m_draw(std::move(draw)) {}
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  void Render(GKGL* gl, int pass) override {
    if (pass == 0) m_draw(gl);
  }

 private:
  std::function<void(GKGL*)> m_draw;
};

int g_clicks = 0;

int CountClick(Ihandle*, std::span<const Ivalue>) {
  ++g_clicks;
  return IUP_DEFAULT;
}

// A frame read back from the window.
struct Frame {
  std::vector<uint8_t> bgra;
  UINT width = 0, height = 0;
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
    return {p[2], p[1], p[0]};
  }
  // The first and last column of row y whose colour matches; -1 for none.
  template <typename Match>
  std::pair<int, int> Run(int y, Match match) const {
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(width); ++x) {
      if (!match(At(x, y))) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }
  // The first and last row from `from` to `to` of column x whose colour
  // matches; -1 for none.
  template <typename Match>
  std::pair<int, int> ColumnRun(int x, int from, int to, Match match) const {
    int first = -1, last = -1;
    for (int y = from; y <= to; ++y) {
      if (!match(At(x, y))) continue;
      if (first < 0) first = y;
      last = y;
    }
    return {first, last};
  }
  // The smallest rectangle holding every pixel that is not black.
  struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
  };
  Box Lit() const {
    Box box;
    for (int y = 0; y < static_cast<int>(height); ++y) {
      for (int x = 0; x < static_cast<int>(width); ++x) {
        if (At(x, y) == std::array<int, 3>{0, 0, 0}) continue;
        if (box.left < 0 || x < box.left) box.left = x;
        if (x > box.right) box.right = x;
        if (box.top < 0) box.top = y;
        box.bottom = y;
      }
    }
    return box;
  }
};

bool Blue(const std::array<int, 3>& c) { return c[0] < 30 && c[1] < 30 && c[2] > 150 && c[2] < 210; }
bool Red(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool Green(const std::array<int, 3>& c) { return c[1] > 200 && c[0] < 60 && c[2] < 60; }
bool Magenta(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] > 200; }

// Neither black nor the background grey of the frame (102): what is drawn
// over the background.
bool Drawn(const std::array<int, 3>& c) {
  const auto near = [](int v, int to) { return std::abs(v - to) <= 6; };
  const bool background = near(c[0], 102) && near(c[1], 102) && near(c[2], 102);
  return !background && c != std::array<int, 3>{0, 0, 0};
}

// A window of one shape, the surround mode asked for or not, and where the
// 16:9 frame must stand in it, in pixels (first and last, inclusive), by
// the letterbox rule: of the whole window, or in the surround mode of its
// middle third, the middle of three screens side by side. The driver keeps
// the mode only on a window at least three times as wide as it is high.
struct Placement {
  int left, top, right, bottom;
};
struct ShapeRow {
  const char* name;
  UINT width, height;
  int32_t surround;
  Placement frame;
};

const ShapeRow kShapes[] = {
    {"FullHD", 1920, 1080, 0, {0, 0, 1919, 1079}},
    {"FullHDSurroundAsked", 1920, 1080, 1, {0, 0, 1919, 1079}},
    // 1080 x 607.5 at 656.25: the rows whose middles it covers.
    {"Portrait", 1080, 1920, 0, {0, 656, 1079, 1263}},
    {"PortraitSurroundAsked", 1080, 1920, 1, {0, 656, 1079, 1263}},
    {"ThreeScreens", 5760, 1080, 0, {1920, 0, 3839, 1079}},
    {"ThreeScreensSurround", 5760, 1080, 1, {1920, 0, 3839, 1079}},
    {"TwoScreensWide", 3840, 1080, 0, {960, 0, 2879, 1079}},
    // Three screens of 1280 x 1080: 1280 x 720 on the middle one.
    {"TwoScreensWideSurround", 3840, 1080, 1, {1280, 180, 2559, 899}},
    {"FiveByFour", 1280, 1024, 0, {0, 152, 1279, 871}},
    {"TwentyOneByNine", 2560, 1080, 0, {320, 0, 2239, 1079}},
};

void PrintTo(const ShapeRow& row, std::ostream* out) { *out << row.name; }

class GameFramePixelsTest : public SupervisorPixelTest {
 protected:
  plat::WindowProc Procedure() const override { return &MainWindowProc; }
  // Each test starts its own window with Start.
  void SetUp() override {}

  // The window of the row's size, the mode asked for as the settings ask
  // for it before the display is made, and a game around it: frame targets,
  // a camera at the origin looking down +z, the toolkit, a HUD and a clock.
  void Start(const ShapeRow& row) {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    DestroyDriver();
    SetOutputModes({{row.width, row.height}});
    m_d = MakeDriver();
    ASSERT_EQ(m_d->IsValid(), 1) << m_log.Text();
    m_d->Settings().surroundMode = row.surround;
    ASSERT_EQ(m_d->SetMode(0, "Kessaran Online"), 1) << m_log.Text();
    ASSERT_NE(m_d->Device(), nullptr);
    ASSERT_EQ(m_d->SwapChainDesc().BufferDesc.Width, row.width);
    ASSERT_EQ(m_d->SwapChainDesc().BufferDesc.Height, row.height);

    m_dir.write("images/int_button.tga", SolidTga(255, 0, 0));
    const fontmaker::FontFiles font = fontmaker::TestFontFiles();
    m_dir.write(fontmaker::DescriptionName("default"), font.description);
    for (size_t i = 0; i < font.pages.size(); ++i) m_dir.write(fontmaker::PageName("default", i), font.pages[i]);
    FreeFontCache();
    MakeSupervisor();
    g_supervisor = m_supervisor.get();
    m_supervisor->m_fogVolumesEnabled = 0;
    CreateFrameTargets(m_d);
    ASSERT_NE(g_frame_targets[0], nullptr);

    m_savedCameraMode = g_camera_mode;
    g_camera_mode = kCameraOrigin;
    plat::FreezeClock(50000);
    m_clock = std::make_unique<GameClock>();
    m_clock->Reset(10000);
    m_clock->frameSeconds = 0.01f;
    g_game_clock = m_clock.get();
    ResetInputDispatch();
    CreateDialogLists();
    koCreateMaps();
    koInstallNative(&koEngineNative());
    IupOpen();
    IupSetFunction("click", CountClick);
    g_clicks = 0;

    // The HUD's nav icon: a magenta effect material.
    m_engine.m_LocalOwner = 1;
    g_object_engine = &m_engine;
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
    m_info.AddScriptEntry("FXMat", "navmark", nullptr, nullptr);
    m_info.AddScriptEntry("FXMat", "navmark", "RGBInitial", "1 0 1");
    m_info.AddScriptEntry("InfoList", "navicons", nullptr, nullptr);
    m_info.AddScriptEntry("InfoList", "navicons", nullptr, "navmark");
    m_hud = std::make_unique<RadarHUD>();
    m_hud->m_showRadar = 1;
  }

  void TearDown() override {
    if (m_d) m_d->SetMouseCallback(nullptr, nullptr);
    m_hud.reset();
    m_factory.FreeAll();
    m_engine.Clear();
    g_object_engine = nullptr;
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
    m_scene.reset();
    if (m_dialog) IupDestroy(m_dialog);
    IupClose();
    koInstallNative(nullptr);
    koDestroyMaps();
    DestroyDialogLists();
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    ResetInputDispatch();
    g_game_clock = nullptr;
    m_clock.reset();
    plat::ThawClock();
    g_camera_mode = m_savedCameraMode;
    g_screen_fade = ScreenFade{};
    TheViewCamera = ViewCamera{};
    if (m_supervisor) DestroyFrameTargets(m_d);
    g_supervisor = nullptr;
    FreeFontCache();
    SupervisorPixelTest::TearDown();
  }

  // A square dialog with a red button, centred across and near the top; a
  // green disc straight ahead in the scene, and a nav point in front of it.
  void Populate() {
    m_button = IupButton("", "click");
    IupSetAttribute(m_button, "RASTERSIZE", "80x30");
    m_dialog = IupDialog(IupVbox(m_button, nullptr));
    IupSetAttributes(m_dialog, "TITLE=\"\",RASTERSIZE=300x300,RESIZE=NO,MENUBOX=NO,MARGIN=20x20");
    ASSERT_EQ(IupShowXY(m_dialog, kCentred, 40), 0);
    // The border and the title bar come on top of the size asked for: the
    // height asked for gives way to them so that the dialog is square.
    auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
    ASSERT_NE(window, nullptr);
    const int over = static_cast<int>(window->height - window->width);
    IupSetfAttribute(m_dialog, "RASTERSIZE", "300x%d", 300 - over);
    ASSERT_EQ(IupShowXY(m_dialog, kCentred, 40), 0);
    ASSERT_FLOAT_EQ(window->width, window->height);

    m_disc = White();
    m_scene = std::make_unique<DrawnObject>([this](GKGL* gl) { DrawDisc(gl); });
    m_scene->Post(0);

    // Straight ahead, beyond the disc, so its icon is drawn over it.
    auto* nav = new NavPoint;
    nav->id = MakeObjectKey(2, 1);
    nav->category = 13;
    nav->position = {0, 0, 1000};
    nav->AddRef();
    nav->AddToWorld(true);
    nav->Release();
  }

  // A green disc of radius 1 across the view at depth 10: a fan of 64
  // triangles about its middle, both windings.
  void DrawDisc(GKGL* gl) {
    constexpr int kSides = 64;
    std::vector<ColourVertex> ring;
    ring.push_back({0, 0, 10, {0, 255, 0, 255}});
    for (int i = 0; i < kSides; ++i) {
      const double a = 2.0 * 3.14159265358979 * i / kSides;
      ring.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 10, {0, 255, 0, 255}});
    }
    std::vector<uint16_t> indices;
    for (uint16_t i = 1; i <= kSides; ++i) {
      const auto next = static_cast<uint16_t>(i % kSides + 1);
      for (uint16_t v : {uint16_t{0}, i, next, uint16_t{0}, next, i}) indices.push_back(v);
    }
    GKGLVB* vb = Buffer(0x42, sizeof ring[0], ring.data(), ring.size() * sizeof ring[0]);
    ASSERT_NE(vb, nullptr);
    TestPrimitive prim(kPrimIndexedTriangleList, static_cast<int32_t>(ring.size()), indices);
    gl->SetMaterial(&m_disc);
    gl->DrawVB(vb, nullptr, prim.get(), 1);
    m_d->FreeVB(vb);
  }

  // One whole frame of the game on a background of the grey level, read back.
  Frame DrawFrame(float grey) {
    m_d->SetClearColor(grey, grey, grey, 1);
    EXPECT_EQ(RenderFrame(), 1);
    Frame frame;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame.bgra, frame.width, frame.height), S_OK);
    return frame;
  }

  // Where a point of the 1920 x 1080 frame shows in the window, the frame
  // standing at the rectangle.
  static int WindowX(const Placement& at, double x) {
    return static_cast<int>(at.left + x * (at.right - at.left + 1) / 1920.0);
  }
  static int WindowY(const Placement& at, double y) {
    return static_cast<int>(at.top + y * (at.bottom - at.top + 1) / 1080.0);
  }

  // The frame stands whole in the window at the rectangle, black around it.
  static void ExpectFrameAt(const Frame& frame, const Placement& at) {
    const Frame::Box lit = frame.Lit();
    EXPECT_NEAR(lit.left, at.left, 1);
    EXPECT_NEAR(lit.top, at.top, 1);
    EXPECT_NEAR(lit.right, at.right, 1);
    EXPECT_NEAR(lit.bottom, at.bottom, 1);
  }

  // The disc comes back round, the scene's centre at the frame's; the HUD
  // marks the point straight ahead there. The disc's top row, or -1.
  static int ExpectRoundDisc(const Frame& frame, const Placement& at) {
    const int centreX = (at.left + at.right) / 2, centreY = (at.top + at.bottom) / 2;
    const auto [discLeft, discRight] = frame.Run(centreY, Green);
    EXPECT_GE(discLeft, 0) << "no scene";
    if (discLeft < 0) return -1;
    const int discX = (discLeft + discRight) / 2;
    const auto [discTop, discBottom] = frame.ColumnRun(discX, 0, static_cast<int>(frame.height) - 1, Green);
    const double discWidth = discRight - discLeft + 1, discHeight = discBottom - discTop + 1;
    EXPECT_NEAR(discWidth / discHeight, 1.0, 0.03) << discWidth << " x " << discHeight;
    EXPECT_NEAR(discX, centreX, 3);
    EXPECT_NEAR((discTop + discBottom) / 2.0, centreY, 3);
    const auto [iconLeft, iconRight] = frame.Run(centreY, Magenta);
    EXPECT_GE(iconLeft, 0) << "no nav icon";
    EXPECT_NEAR((iconLeft + iconRight) / 2.0, centreX, 4);
    EXPECT_GT(iconLeft, discLeft);
    EXPECT_LT(iconRight, discRight);
    return discTop;
  }

  // A click at the centre of the button where the frame shows it reaches
  // the button once. Its first and last column, and its row, where drawn.
  void ExpectClickWhereDrawn(const Frame& frame, const Placement& at, std::array<int, 3>* drawn = nullptr) {
    auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
    ASSERT_NE(window, nullptr);
    const double interfaceLeft = m_d->GetOption(7) != 0 ? 640 : 0;
    const int buttonRow = WindowY(
        at, window->y + window->BorderThickness() + window->TitleHeight() + m_button->y + m_button->currenth / 2.0);
    const auto [buttonLeft, buttonRight] = frame.Run(buttonRow, Red);
    ASSERT_GE(buttonLeft, 0) << "no button";
    EXPECT_NEAR(buttonLeft, WindowX(at, interfaceLeft + window->x + window->BorderThickness() + m_button->x), 2);
    if (drawn) *drawn = {buttonLeft, buttonRight, buttonRow};
    m_d->SetMouseCallback(&SessionMouseCallback, nullptr);
    const int x = (buttonLeft + buttonRight) / 2;
    const int before = g_clicks;
    ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, true, x, buttonRow));
    ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, false, x, buttonRow));
    m_d->PumpMessages(0);
    m_d->ProcessInput(0);
    EXPECT_EQ(g_clicks, before + 1);
  }

  // The checks of one window shape.
  void CheckFrames(const ShapeRow& row) {
    ASSERT_NO_FATAL_FAILURE(Populate());
    const Frame before = DrawFrame(0.2f);
    const Frame after = DrawFrame(0.4f);
    ASSERT_EQ(after.width, row.width);
    ASSERT_EQ(after.height, row.height);
    const Placement& at = row.frame;
    ExpectFrameAt(after, at);

    // Nothing is left from the frame before: near the frame's bottom, where
    // only the background shows, every column of the frame has the new
    // background and every column beside it stays black.
    const std::array<int, 3> dark{51, 51, 51}, light{102, 102, 102}, black{0, 0, 0};
    const int bottomRow = WindowY(at, 1075);
    int stale = 0, firstStale = -1;
    for (int x = 0; x < static_cast<int>(after.width); ++x) {
      const bool inside = x >= at.left && x <= at.right;
      const bool right = inside ? after.At(x, bottomRow) == light && before.At(x, bottomRow) == dark
                                : after.At(x, bottomRow) == black && before.At(x, bottomRow) == black;
      if (!right && firstStale < 0) firstStale = x;
      stale += right ? 0 : 1;
    }
    EXPECT_EQ(stale, 0) << "columns not as the frame shows them, the first at " << firstStale;

    // A screen fade darkens the whole frame.
    StartScreenFade(0.5f, 0.5f, 10);
    const Frame faded = DrawFrame(0.4f);
    g_screen_fade = ScreenFade{};
    int unfaded = 0;
    for (int x = at.left; x <= at.right; ++x) unfaded += std::abs(faded.At(x, bottomRow)[1] - 51) <= 2 ? 0 : 1;
    EXPECT_EQ(unfaded, 0) << "columns the fade left";

    const int discTop = ExpectRoundDisc(after, at);
    ASSERT_GE(discTop, 0);

    // The dialog stands whole on the interface's screen (the frame, or its
    // middle third in the surround mode), centred on it, and square.
    const bool surround = m_d->GetOption(7) != 0;
    const double interfaceLeft = surround ? 640 : 0;
    const int screenLeft = WindowX(at, interfaceLeft),
              screenRight = WindowX(at, interfaceLeft + (surround ? 640 : 1920)) - 1;
    auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
    ASSERT_NE(window, nullptr);
    const int titleRow = WindowY(at, window->y + window->BorderThickness() + window->TitleHeight() / 2);
    const auto [titleLeft, titleRight] = after.Run(titleRow, Blue);
    ASSERT_GE(titleLeft, 0) << "no dialog";
    EXPECT_GT(titleLeft, screenLeft);
    EXPECT_LT(titleRight, screenRight);
    EXPECT_NEAR((titleLeft + titleRight) / 2.0, (at.left + at.right) / 2.0, 4);
    const auto [dialogTop, dialogBottom] = after.ColumnRun(titleLeft + 4, at.top, discTop - 1, Drawn);
    ASSERT_GE(dialogTop, 0);
    const auto [dialogLeft, dialogRight] = after.Run((dialogTop + dialogBottom) / 2, Drawn);
    const double dialogWidth = dialogRight - dialogLeft + 1, dialogHeight = dialogBottom - dialogTop + 1;
    EXPECT_NEAR(dialogWidth / dialogHeight, 1.0, 0.03) << dialogWidth << " x " << dialogHeight;
    EXPECT_NEAR(dialogWidth, window->width * (at.right - at.left + 1) / 1920.0, 3);

    // Its button where it shows, inside it, takes a click.
    std::array<int, 3> button{};
    ASSERT_NO_FATAL_FAILURE(ExpectClickWhereDrawn(after, at, &button));
    EXPECT_GE(button[0], titleLeft);
    EXPECT_LE(button[1], titleRight);
  }

  static SuperMaterial White() {
    SuperMaterial m;
    for (float& c : m.diffuse) c = 1.0f;
    return m;
  }

  int32_t m_savedCameraMode = 0;
  std::unique_ptr<GameClock> m_clock;
  Ihandle* m_dialog = nullptr;
  Ihandle* m_button = nullptr;
  SuperMaterial m_disc;
  std::unique_ptr<DrawnObject> m_scene;
  ObjectEngine m_engine;
  FXInfo m_info;
  FXFactory m_factory;
  std::unique_ptr<RadarHUD> m_hud;
};

class ScreenShapeTest : public GameFramePixelsTest, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(ScreenShapeTest, TheWholeFrameStandsAtItsTrueShapeAndTheInterfaceTakesClicksWhereItShows) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
  if (IsSkipped()) return;
  CheckFrames(GetParam());
}

INSTANTIATE_TEST_SUITE_P(WindowShapes, ScreenShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeRow>& info) { return std::string(info.param.name); });

// The mode switched in play on a window of three screens of 1280 x 1080:
// the frame goes to the middle screen at its own shape and back to the
// window's letterbox, nothing of the other place is left, the scene stays
// round and the button takes a click where it is drawn each time.
TEST_F(GameFramePixelsTest, SwitchedInPlayTheFrameFollowsTheModeWhole) {
  const ShapeRow& on = kShapes[7];
  ASSERT_EQ(on.width, 3840u);
  ASSERT_EQ(on.surround, 1);
  ASSERT_NO_FATAL_FAILURE(Start(on));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(Populate());
  const Placement middle = on.frame, letterbox = kShapes[6].frame;
  struct Step {
    int32_t surround;
    Placement at;
  };
  for (const Step& step : {Step{1, middle}, Step{0, letterbox}, Step{1, middle}, Step{0, letterbox}}) {
    SCOPED_TRACE(step.surround);
    m_d->Settings().surroundMode = step.surround;
    const Frame frame = DrawFrame(0.4f);
    ExpectFrameAt(frame, step.at);
    EXPECT_GE(ExpectRoundDisc(frame, step.at), 0);
    ExpectClickWhereDrawn(frame, step.at);
  }
}

}  // namespace
}  // namespace rmtest
