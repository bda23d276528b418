// Whole frames of the game in the triple-monitor surround mode, drawn by the
// plug-in and read back from the window: the scene spans the three
// monitors with its centre at the window's centre, a dialog the toolkit
// centres stands whole on the middle monitor, a nav point's HUD icon sits
// on the scene point it marks, a click on the dialog's button reaches the
// button, every column of the window changes when the next frame differs,
// and a screen fade darkens every column. With the mode off a 16:9 window
// shows the same frame as before.
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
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
};

bool Blue(const std::array<int, 3>& c) { return c[0] < 30 && c[1] < 30 && c[2] > 150 && c[2] < 210; }
bool Red(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }
bool Green(const std::array<int, 3>& c) { return c[1] > 200 && c[0] < 60 && c[2] < 60; }
bool Magenta(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] > 200; }

class SurroundPixelsTest : public SupervisorPixelTest {
 protected:
  plat::WindowProc Procedure() const override { return &MainWindowProc; }
  // Each test starts its own window with Start.
  void SetUp() override {}

  // The window of the given width at 1080 lines, the mode on or off, and
  // a game around it: frame targets, a camera at the origin looking down
  // +z, the toolkit, a HUD and a clock.
  void Start(UINT width, int32_t surround) {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    DestroyDriver();
    SetOutputModes({{width, 1080}});
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    ASSERT_EQ(m_d->SwapChainDesc().BufferDesc.Width, width);
    m_d->Settings().surroundMode = surround;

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

  // A dialog with a red button, centred across and near the top; a green
  // square straight ahead in the scene, and a nav point in front of it.
  void Populate() {
    m_button = IupButton("", "click");
    IupSetAttribute(m_button, "RASTERSIZE", "80x30");
    m_dialog = IupDialog(IupVbox(m_button, nullptr));
    IupSetAttributes(m_dialog, "TITLE=\"\",RASTERSIZE=300x200,RESIZE=NO,MENUBOX=NO,MARGIN=20x20");
    ASSERT_EQ(IupShowXY(m_dialog, kCentred, 40), 0);

    m_square = White();
    m_scene = std::make_unique<DrawnObject>([this](GKGL* gl) {
      const uint8_t green[4] = {0, 255, 0, 255};
      DrawSquare(gl, 10, 1, green, &m_square);
    });
    m_scene->Post(0);

    // Straight ahead, beyond the square, so its icon is drawn over it.
    auto* nav = new NavPoint;
    nav->id = MakeObjectKey(2, 1);
    nav->category = 13;
    nav->position = {0, 0, 1000};
    nav->AddRef();
    nav->AddToWorld(true);
    nav->Release();
  }

  // One whole frame of the game on a background of the grey level, read back.
  Frame DrawFrame(float grey) {
    m_d->SetClearColor(grey, grey, grey, 1);
    EXPECT_EQ(RenderFrame(), 1);
    Frame frame;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame.bgra, frame.width, frame.height), S_OK);
    return frame;
  }

  // The checks of one window: left and right bound the monitor the
  // interface belongs on, centre is the window's centre.
  void CheckFrames(int left, int right, int centre) {
    ASSERT_NO_FATAL_FAILURE(Populate());
    const Frame before = DrawFrame(0.2f);
    const Frame after = DrawFrame(0.4f);
    ASSERT_EQ(after.width, m_d->SwapChainDesc().BufferDesc.Width);

    // Nothing is left from the frame before: the bottom row, where only
    // the background shows, is the new background at every column.
    const std::array<int, 3> dark{51, 51, 51}, light{102, 102, 102};
    int stale = 0, firstStale = -1;
    for (int x = 0; x < static_cast<int>(after.width); ++x) {
      const bool fresh = after.At(x, 1075) == light && before.At(x, 1075) == dark;
      if (!fresh && firstStale < 0) firstStale = x;
      stale += fresh ? 0 : 1;
    }
    EXPECT_EQ(stale, 0) << "columns not redrawn, the first at " << firstStale;

    // A screen fade darkens the whole picture.
    StartScreenFade(0.5f, 0.5f, 10);
    const Frame faded = DrawFrame(0.4f);
    g_screen_fade = ScreenFade{};
    int unfaded = 0;
    for (int x = 0; x < static_cast<int>(faded.width); ++x) unfaded += std::abs(faded.At(x, 1075)[1] - 51) <= 2 ? 0 : 1;
    EXPECT_EQ(unfaded, 0) << "columns the fade left";

    // The scene's centre is the window's centre.
    const auto [squareLeft, squareRight] = after.Run(500, Green);
    ASSERT_GE(squareLeft, 0) << "no scene";
    EXPECT_NEAR((squareLeft + squareRight) / 2.0, centre, 4);
    // The HUD marks the point straight ahead there.
    const auto [iconLeft, iconRight] = after.Run(540, Magenta);
    ASSERT_GE(iconLeft, 0) << "no nav icon";
    EXPECT_NEAR((iconLeft + iconRight) / 2.0, centre, 4);
    EXPECT_GT(iconLeft, squareLeft);
    EXPECT_LT(iconRight, squareRight);

    // The dialog stands whole on the middle monitor, centred on it.
    auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
    ASSERT_NE(window, nullptr);
    const int titleRow = static_cast<int>(window->y + window->BorderThickness() + window->TitleHeight() / 2);
    const auto [titleLeft, titleRight] = after.Run(titleRow, Blue);
    ASSERT_GE(titleLeft, 0) << "no dialog";
    EXPECT_GT(titleLeft, left);
    EXPECT_LT(titleRight, right);
    EXPECT_NEAR((titleLeft + titleRight) / 2.0, centre, 4);

    // Its button where it shows takes a click.
    const int buttonRow = static_cast<int>(window->y + window->BorderThickness() + window->TitleHeight()) +
                          m_button->y + m_button->currenth / 2;
    const auto [buttonLeft, buttonRight] = after.Run(buttonRow, Red);
    ASSERT_GE(buttonLeft, 0) << "no button";
    EXPECT_GE(buttonLeft, titleLeft);
    EXPECT_LE(buttonRight, titleRight);
    m_d->SetMouseCallback(&SessionMouseCallback, nullptr);
    const int x = (buttonLeft + buttonRight) / 2;
    ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, true, x, buttonRow));
    ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, false, x, buttonRow));
    m_d->PumpMessages(0);
    m_d->ProcessInput(0);
    EXPECT_EQ(g_clicks, 1);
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
  SuperMaterial m_square;
  std::unique_ptr<DrawnObject> m_scene;
  ObjectEngine m_engine;
  FXInfo m_info;
  FXFactory m_factory;
  std::unique_ptr<RadarHUD> m_hud;
};

TEST_F(SurroundPixelsTest, ThreeMonitorsShowTheSceneAcrossAndTheInterfaceOnTheMiddleOne) {
  ASSERT_NO_FATAL_FAILURE(Start(5760, 1));
  if (IsSkipped()) return;
  CheckFrames(1920, 3839, 2880);
}

TEST_F(SurroundPixelsTest, OneMonitorWithTheModeOffShowsTheFrameAsBefore) {
  ASSERT_NO_FATAL_FAILURE(Start(1920, 0));
  if (IsSkipped()) return;
  CheckFrames(0, 1919, 960);
}

}  // namespace
}  // namespace rmtest
