// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// Display modes of several shapes on a real X server of the test's own: a
// 16:10 screen whose output offers 16:9, 5:4 and 4:3 modes too, as most
// monitors do. The game goes full screen at a 16:9 mode, where the window
// covers the 16:10 screen: the picture shows at its own shape with black
// bands, and a click lands where the picture shows what it clicks. The
// player picks Resolutions of other shapes, still in full screen, and comes
// back to a window by the Window row or by Alt+Enter: the window has the
// shape of the mode in use, and the frame shows at its own shape in it (a
// square drawn into the back buffer is a square on the screen). Without
// Xvfb the test skips.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/windowinput.h"
#include "platform/x11backend.h"
#include "tests/drivers64/rastermill/driverfixture.h"
#include "tests/support/privatexserver.h"

// Xlib after GoogleTest and the window layer: X.h's None and CursorShape
// are macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef CursorShape

namespace rmtest {
namespace {

// The screen, and the modes its output offers besides its own (the server
// takes none larger than the screen).
constexpr const char* kScreen = "1920x1200x24";
constexpr int kScreenWidth = 1920, kScreenHeight = 1200;
const std::vector<std::pair<int, int>> kMoreModes = {{1280, 720}, {1280, 1024}, {1024, 768}};

// The display the driver's window procedure hands the window's messages
// to, as the program's does: sizes and Alt+Enter.
CWinDisplay* g_display = nullptr;
// The points the left button went down at, as the window's messages carry
// them (points of the picture).
std::vector<plat::Point> g_presses;

intptr_t GameLikeProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::WM_LBUTTONDOWN) g_presses.push_back({plat::XFromLParam(lParam), plat::YFromLParam(lParam)});
  if (message == kMsgRegisterDriver || message == kMsgUnregisterDriver) {
    g_display = message == kMsgRegisterDriver ? reinterpret_cast<CWinDisplay*>(lParam) : nullptr;
    return 0;
  }
  if (g_display && g_display->m_hwnd == window) {
    if (message == plat::WM_SIZE) {
      const auto size = static_cast<uint64_t>(lParam);
      g_display->OnSize(static_cast<int32_t>(wParam), static_cast<int32_t>(plat::LoWord(size)),
                        static_cast<int32_t>(plat::HiWord(size)));
      return 0;
    }
    if (message == plat::WM_SYSKEYDOWN && wParam == plat::VK_RETURN) {
      g_display->ToggleWindowMode();
      return 0;
    }
  }
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

// Adds the modes to the server's first output.
bool AddOutputModes(Display* display, const std::vector<std::pair<int, int>>& sizes) {
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (!resources || resources->noutput < 1) {
    if (resources) XRRFreeScreenResources(resources);
    return false;
  }
  for (const auto& [width, height] : sizes) {
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo mode{};
    mode.width = static_cast<unsigned>(width);
    mode.height = static_cast<unsigned>(height);
    mode.hTotal = mode.width;
    mode.vTotal = mode.height;
    mode.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
    mode.name = name.data();
    mode.nameLength = static_cast<unsigned>(name.size());
    const RRMode id = XRRCreateMode(display, root, &mode);
    XRRAddOutputMode(display, resources->outputs[0], id);
  }
  XRRFreeScreenResources(resources);
  XSync(display, False);
  return true;
}

struct Bounds {
  int left = -1, top = -1, right = -1, bottom = -1;
  int Width() const { return left < 0 ? 0 : right - left + 1; }
  int Height() const { return top < 0 ? 0 : bottom - top + 1; }
};

class X11ModeShapes : public DriverTest {
 protected:
  void InstallBackend() override {
    m_server = std::make_unique<kestest::PrivateXServer>(kScreen);
    if (m_server->Name().empty()) GTEST_SKIP() << "no X server of the test's own could be started";
    m_peer = XOpenDisplay(m_server->Name().c_str());
    ASSERT_NE(m_peer, nullptr);
    ASSERT_TRUE(AddOutputModes(m_peer, kMoreModes)) << "the X server has no output to give modes";
    // Opened after the modes were added: the back end reads them once.
    m_x11 = plat::X11Backend::Open(m_server->Name().c_str());
    ASSERT_TRUE(m_x11);
    ASSERT_TRUE(plat::SetWindowBackend(m_x11));
  }
  plat::WindowProc Procedure() const override { return &GameLikeProc; }
  void TearDown() override {
    DriverTest::TearDown();
    g_display = nullptr;
    g_presses.clear();
    if (m_x11) {
      m_x11->Sync();
      plat::UseHeadlessBackend();
      m_x11.reset();
    }
    if (m_peer) XCloseDisplay(m_peer);
    m_server.reset();
  }

  // The index of the mode of that size in the driver's list; -1 when none.
  static int32_t ModeIndex(rastermill::CDirectX* driver, uint32_t width, uint32_t height) {
    const ModeList* modes = driver->GetModeList();
    for (int32_t i = 0; modes && i < modes->count; ++i)
      if (modes->modes[i].width == width && modes->modes[i].height == height) return i;
    return -1;
  }

  // The options row with that title set to value, as the options screen
  // sets it, then the table applied.
  void Choose(rastermill::CDirectX* driver, const std::string& title, int32_t value) {
    OptionTable* table = driver->GetOptions();
    ASSERT_NE(table, nullptr);
    bool found = false;
    for (int32_t i = 0; i < table->count; ++i) {
      if (title != table->entries[i].title) continue;
      table->entries[i].value = value;
      found = true;
    }
    ASSERT_TRUE(found) << "no row " << title;
    driver->SetOptions(table);
    Settle(driver);
  }

  // Alt+Enter, as the player presses it on the window.
  void AltEnter(rastermill::CDirectX* driver) {
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_MENU, true));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_RETURN, true));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_RETURN, false));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_MENU, false));
    Settle(driver);
  }

  // The window's messages handled, and the server done with everything
  // sent so far.
  void Settle(rastermill::CDirectX* driver) {
    for (int i = 0; i < 4; ++i) {
      driver->PumpMessages(0);
      m_x11->Sync();
    }
  }

  // The window's client size as the server has it.
  std::pair<int, int> ClientSize() {
    m_x11->Sync();
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_peer, m_x11->NativeWindow(m_window), &attributes);
    return {attributes.width, attributes.height};
  }

  // A frame as the game shows one: the back buffer black, the frame's
  // rectangle (16:9, letterboxed in the buffer) grey and, in its
  // middle, a white square half as high as the frame (its place in the
  // buffer given back); presented.
  void PresentSquareFrame(rastermill::CDirectX* driver, Bounds* squareInBuffer = nullptr) {
    DXGI_SWAP_CHAIN_DESC desc{};
    ASSERT_EQ(driver->SwapChain()->GetDesc(&desc), S_OK);
    const UINT w = desc.BufferDesc.Width, h = desc.BufferDesc.Height;
    // The largest 16:9 rectangle in the middle of the buffer.
    const UINT frameWidth = std::min(w, h * 16 / 9), frameHeight = std::min(h, w * 9 / 16);
    const UINT frameX = (w - frameWidth) / 2, frameY = (h - frameHeight) / 2;
    const UINT side = frameHeight / 2;
    const UINT squareX = frameX + (frameWidth - side) / 2, squareY = frameY + (frameHeight - side) / 2;
    Fill(driver, 0, 0, w, h, 0);
    Fill(driver, frameX, frameY, frameWidth, frameHeight, 128);
    Fill(driver, squareX, squareY, side, side, 255);
    if (squareInBuffer) {
      *squareInBuffer = Bounds{static_cast<int>(squareX), static_cast<int>(squareY),
                               static_cast<int>(squareX + side - 1), static_cast<int>(squareY + side - 1)};
    }
    ASSERT_EQ(driver->Present(), 1);
    Settle(driver);
  }

  static void Fill(rastermill::CDirectX* driver, UINT x, UINT y, UINT width, UINT height, uint8_t grey) {
    ID3D11Texture2D* back = nullptr;
    ASSERT_EQ(driver->SwapChain()->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back)), S_OK);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, grey);
    for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 255;
    const D3D11_BOX box{x, y, 0, x + width, y + height, 1};
    driver->Context()->UpdateSubresource(back, 0, &box, texels.data(), width * 4, 0);
    back->Release();
  }

  // Where the window shows pixels brighter than each level, read by a
  // second client of the server.
  std::vector<Bounds> Brighter(const std::vector<int>& levels) {
    const auto [width, height] = ClientSize();
    std::vector<Bounds> found(levels.size());
    XImage* image = XGetImage(m_peer, m_x11->NativeWindow(m_window), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "no image of the window";
      return found;
    }
    const unsigned long mask = image->green_mask;
    const int shift = mask ? __builtin_ctzl(mask) : 0;
    const unsigned long top = mask ? mask >> shift : 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const auto green = static_cast<int>(((XGetPixel(image, x, y) & mask) >> shift) * 255 / top);
        for (size_t i = 0; i < levels.size(); ++i) {
          if (green <= levels[i]) continue;
          Bounds& b = found[i];
          if (b.left < 0 || x < b.left) b.left = x;
          b.right = std::max(b.right, x);
          if (b.top < 0) b.top = y;
          b.bottom = y;
        }
      }
    XDestroyImage(image);
    return found;
  }

  // Back in a window with the mode of that size in use: the window has the
  // mode's shape and lies on the screen, and the frame shows at its own
  // shape, its square a square.
  void ExpectTheModesShape(rastermill::CDirectX* driver, int modeWidth, int modeHeight) {
    EXPECT_EQ(driver->Settings().windowMode, 1);
    BOOL fullscreen = TRUE;
    driver->SwapChain()->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    DXGI_SWAP_CHAIN_DESC desc{};
    ASSERT_EQ(driver->SwapChain()->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.BufferDesc.Width, static_cast<UINT>(modeWidth));
    EXPECT_EQ(desc.BufferDesc.Height, static_cast<UINT>(modeHeight));

    const auto [width, height] = ClientSize();
    ASSERT_GT(width, 100);
    EXPECT_LE(width, kScreenWidth);
    EXPECT_LE(height, kScreenHeight);
    EXPECT_NEAR(height, static_cast<double>(width) * modeHeight / modeWidth, 1.0)
        << "a " << width << "x" << height << " window for the mode " << modeWidth << "x" << modeHeight;

    ASSERT_NO_FATAL_FAILURE(PresentSquareFrame(driver));
    const std::vector<Bounds> shown = Brighter({64, 192});
    ExpectShapes(shown[0], shown[1]);
  }

  // The frame 16:9 and its square a square, as shown.
  static void ExpectShapes(const Bounds& frame, const Bounds& square) {
    ASSERT_GT(frame.Width(), 0) << "no frame shown";
    ASSERT_GT(square.Width(), 0) << "no square shown";
    EXPECT_NEAR(frame.Height(), frame.Width() * 9.0 / 16.0, 2.0)
        << "the frame shows " << frame.Width() << "x" << frame.Height();
    EXPECT_NEAR(square.Height(), square.Width(), 2.0)
        << "the square shows " << square.Width() << "x" << square.Height();
  }

  // In full screen at the mode of that size: the window covers the screen,
  // the picture shows whole at its own shape in its middle, black around
  // it, the frame and its square at their shapes; and a click the X server
  // gets on the square reaches the window as a point of the square.
  void ExpectFullScreenAtTheModesShape(rastermill::CDirectX* driver, int modeWidth, int modeHeight) {
    EXPECT_EQ(driver->Settings().windowMode, 0);
    BOOL fullscreen = FALSE;
    driver->SwapChain()->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    ASSERT_EQ(ClientSize(), std::make_pair(kScreenWidth, kScreenHeight));

    Bounds squareInBuffer;
    ASSERT_NO_FATAL_FAILURE(PresentSquareFrame(driver, &squareInBuffer));
    const std::vector<Bounds> shown = Brighter({0, 64, 192});
    const Bounds& picture = shown[0];  // anything not black
    const Bounds& frame = shown[1];
    const Bounds& square = shown[2];
    ASSERT_NO_FATAL_FAILURE(ExpectShapes(frame, square));
    // The whole frame, as large as the screen holds the mode's picture.
    const double scale =
        std::min(static_cast<double>(kScreenWidth) / modeWidth, static_cast<double>(kScreenHeight) / modeHeight);
    const double frameWidth = std::min(modeWidth, modeHeight * 16 / 9) * scale;
    EXPECT_NEAR(frame.Width(), frameWidth, 2.0);
    EXPECT_NEAR(frame.left + frame.right, kScreenWidth - 1, 2.0) << "the frame is not in the middle";
    EXPECT_NEAR(frame.top + frame.bottom, kScreenHeight - 1, 2.0) << "the frame is not in the middle";
    // Black around the frame, but for its edge's blend with the bands.
    EXPECT_NEAR(picture.left, frame.left, 1.0) << "the bands are not black";
    EXPECT_NEAR(picture.right, frame.right, 1.0) << "the bands are not black";
    EXPECT_NEAR(picture.top, frame.top, 1.0) << "the bands are not black";
    EXPECT_NEAR(picture.bottom, frame.bottom, 1.0) << "the bands are not black";

    // A click on the square's middle, as the X server delivers it.
    g_presses.clear();
    const int x = (square.left + square.right) / 2, y = (square.top + square.bottom) / 2;
    XTestFakeMotionEvent(m_peer, -1, x, y, 0);
    XTestFakeButtonEvent(m_peer, 1, True, 0);
    XTestFakeButtonEvent(m_peer, 1, False, 0);
    XSync(m_peer, False);
    Settle(driver);
    ASSERT_EQ(g_presses.size(), 1u) << "no click reached the window";
    const plat::Point at = g_presses[0];
    EXPECT_NEAR(at.x, (squareInBuffer.left + squareInBuffer.right) / 2.0, 2.0);
    EXPECT_NEAR(at.y, (squareInBuffer.top + squareInBuffer.bottom) / 2.0, 2.0);
  }

  void ChangeModes(bool windowSurface);

  std::unique_ptr<kestest::PrivateXServer> m_server;
  Display* m_peer = nullptr;
  std::shared_ptr<plat::X11Backend> m_x11;
};

// Full screen at 1280x720, 1024x768 and 1280x1024, then the Window row;
// then full screen again by Alt+Enter, the Resolution 1920x1200 and
// Alt+Enter back to a window. Through either way a frame reaches the
// window: memory shared with the X server, or a window surface.
void X11ModeShapes::ChangeModes(bool windowSurface) {
  kd3d11::Config config = kd3d11::GetConfig();
  config.windowSurfacePresent = windowSurface;
  kd3d11::SetConfig(config);
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 0);
  rastermill::CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1) << m_log.Text();
  const int32_t wide = ModeIndex(driver, 1280, 720);
  const int32_t square = ModeIndex(driver, 1280, 1024);
  const int32_t tall = ModeIndex(driver, 1920, 1200);
  const int32_t old = ModeIndex(driver, 1024, 768);
  ASSERT_GE(wide, 0) << "the output offers no 1280x720";
  ASSERT_GE(square, 0) << "the output offers no 1280x1024";
  ASSERT_GE(tall, 0) << "the output offers no 1920x1200";
  ASSERT_GE(old, 0) << "the output offers no 1024x768";

  ASSERT_EQ(driver->SetMode(wide, "Kessaran Online"), 1) << m_log.Text();
  Settle(driver);
  ASSERT_EQ(kd3d11::PresentsThroughSharedMemory(driver->SwapChain()), !windowSurface);
  {
    SCOPED_TRACE("full screen at 1280x720");
    ExpectFullScreenAtTheModesShape(driver, 1280, 720);
  }
  Choose(driver, "Resolution", old);
  ASSERT_EQ(driver->GetMode(), old);
  {
    SCOPED_TRACE("full screen at 1024x768");
    ExpectFullScreenAtTheModesShape(driver, 1024, 768);
  }
  Choose(driver, "Resolution", square);
  ASSERT_EQ(driver->GetMode(), square);
  {
    SCOPED_TRACE("full screen at 1280x1024");
    ExpectFullScreenAtTheModesShape(driver, 1280, 1024);
  }
  Choose(driver, "Window mode", 1);
  {
    SCOPED_TRACE("1280x1024, then the Window row");
    ExpectTheModesShape(driver, 1280, 1024);
  }

  AltEnter(driver);
  {
    SCOPED_TRACE("1280x1024, Alt+Enter to full screen");
    ExpectFullScreenAtTheModesShape(driver, 1280, 1024);
  }
  Choose(driver, "Resolution", tall);
  ASSERT_EQ(driver->GetMode(), tall);
  AltEnter(driver);
  {
    SCOPED_TRACE("1920x1200, then Alt+Enter");
    ExpectTheModesShape(driver, 1920, 1200);
  }
}

TEST_F(X11ModeShapes, X11InFullScreenAndBackInAWindowThePictureHasTheShapeOfTheModeInUse) { ChangeModes(false); }

TEST_F(X11ModeShapes, X11ThroughAWindowSurfaceThePictureHasTheShapeOfTheModeInUse) { ChangeModes(true); }

}  // namespace
}  // namespace rmtest
