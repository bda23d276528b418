// The layer on a real X server (Xvfb in the test command): frames presented
// to an X window and read back from it by a second X client, through memory
// shared with the server and through a window surface, full screen through
// the window system, and the output's modes from XRandR.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/d3d11/d3dfixture.h"
// The X11 fixture after the Direct3D headers: Xlib's macros come last.
#include "platform/keyboard.h"
#include "platform/x11native.h"
#include "tests/platform/x11fixture.h"
// Xutil for XGetPixel and XDestroyImage.
#include <X11/Xutil.h>

namespace {

using d3dtest::Ref;

constexpr int32_t kLeft = 100, kTop = 50, kWidth = 320, kHeight = 240;

class X11D3D : public wintest::X11Fixture, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    int opcode = 0, event = 0, error = 0;
    if (SharedMemory() && !XQueryExtension(m_peer, "MIT-SHM", &opcode, &event, &error))
      GTEST_SKIP() << "the X server shares no memory with its clients";
    kd3d11::ResetConfig();
    kd3d11::Config config = kd3d11::GetConfig();
    config.windowSurfacePresent = !SharedMemory();
    kd3d11::SetConfig(config);
    kd3d11::ClearLog();
    m_window = CreateShown(plat::WS_POPUP | plat::WS_VISIBLE, kLeft, kTop, kWidth, kHeight);
    ASSERT_NE(m_window, 0u);
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, m_factory.OutVoid()), S_OK);
    Ref<IDXGIAdapter1> adapter;
    if (m_factory->EnumAdapters1(0, adapter.Out()) != S_OK) GTEST_SKIP() << "no OpenGL 4.5 on this X server";
    ASSERT_EQ(d3dtest::MakeDevice(m_device, m_context), S_OK);
  }

  void TearDown() override {
    m_swapChain.Reset();
    m_context.Reset();
    m_device.Reset();
    m_factory.Reset();
    kd3d11::ResetConfig();
    X11Fixture::TearDown();
    // Later tests of this program take the headless paths again.
    plat::SetWindowBackend(nullptr);
  }

  // The parameter: frames through memory shared with the server (Xvfb,
  // on this machine, has it), else through a window surface.
  static bool SharedMemory() { return GetParam(); }

  void MakeSwapChain(UINT width, UINT height, UINT samples = 1, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM) {
    DXGI_SWAP_CHAIN_DESC d = d3dtest::SwapChainDesc(width, height, samples);
    d.BufferDesc.Format = format;
    d.OutputWindow = m_window;
    ASSERT_EQ(m_factory->CreateSwapChain(m_device.get(), &d, m_swapChain.Out()), S_OK);
    EXPECT_EQ(kd3d11::PresentsThroughSharedMemory(m_swapChain.get()), SharedMemory());
  }

  Ref<ID3D11Texture2D> BackBuffer() {
    Ref<ID3D11Texture2D> back;
    EXPECT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, back.OutVoid()), S_OK);
    return back;
  }

  void Clear(const float rgba[4]) {
    Ref<ID3D11Texture2D> back = BackBuffer();
    ASSERT_TRUE(back);
    Ref<ID3D11RenderTargetView> view;
    ASSERT_EQ(m_device->CreateRenderTargetView(back.get(), nullptr, view.Out()), S_OK);
    m_context->ClearRenderTargetView(view.get(), rgba);
  }

  // The window's pixel as red, green, blue, read by the second client once
  // the server has handled everything the layer sent.
  std::array<int, 3> WindowPixel(int x, int y) {
    Settle();
    XImage* image = XGetImage(m_peer, XWindowOf(m_window), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "no image of the window at " << x << "," << y;
      return {-1, -1, -1};
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    auto channel = [pixel](unsigned long mask) {
      if (!mask) return 0;
      const int shift = __builtin_ctzl(mask);
      const unsigned long top = mask >> shift;
      return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
    };
    const std::array<int, 3> rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
  }

  // The X window's place on the screen as the server has it.
  plat::Rect XGeometry() {
    Settle();
    Window child = 0, root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const Window xwin = XWindowOf(m_window);
    XGetGeometry(m_peer, xwin, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(m_peer, xwin, root, 0, 0, &x, &y, &child);
    return {x, y, x + static_cast<int32_t>(width), y + static_cast<int32_t>(height)};
  }

  static std::vector<std::pair<int, int>> Sizes() {
    std::vector<std::pair<int, int>> sizes;
    for (const wintest::Seen& seen : wintest::Recorder::Of(plat::WM_SIZE))
      sizes.emplace_back(plat::LoWord(static_cast<uint64_t>(seen.lParam)),
                         plat::HiWord(static_cast<uint64_t>(seen.lParam)));
    return sizes;
  }

  plat::WindowHandle m_window = 0;
  Ref<IDXGIFactory1> m_factory;
  Ref<ID3D11Device> m_device;
  Ref<ID3D11DeviceContext> m_context;
  Ref<IDXGISwapChain> m_swapChain;
};

void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, const char* where) {
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(got[i], want[i], 1) << where << ": channel " << i << " of (" << got[0] << ", " << got[1] << ", "
                                    << got[2] << ")";
}

// The clear colour reaches the X window, from a plain, a multisampled and
// an sRGB back buffer (whose bytes go to the window as they are, as a
// display shows them), also when the frame ends with another target bound
// for drawing, as a program's frame that draws into a texture last does;
// nothing the layer made stays behind.
TEST_P(X11D3D, PresentShowsTheClearColourInTheWindow) {
  struct Case {
    DXGI_FORMAT format;
    UINT samples;
    bool endsInAnotherTarget;
    std::array<int, 3> rgb;
  };
  const Case cases[] = {
      {DXGI_FORMAT_B8G8R8A8_UNORM, 1, false, {64, 128, 191}},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 4, false, {64, 128, 191}},
      {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 1, false, {137, 188, 225}},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 1, true, {64, 128, 191}},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 4, true, {64, 128, 191}},
  };
  const long liveBefore = kd3d11::LiveGLObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.samples << " samples"
                                    << (c.endsInAnotherTarget ? ", ending in another target" : ""));
    MakeSwapChain(0, 0, c.samples, c.format);  // the client area's size
    DXGI_SWAP_CHAIN_DESC desc{};
    m_swapChain->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, static_cast<UINT>(kWidth));
    EXPECT_EQ(desc.BufferDesc.Height, static_cast<UINT>(kHeight));
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Clear(colour);
    if (c.endsInAnotherTarget) {
      // Bound for drawing and cleared to another colour, which must not
      // reach the window.
      D3D11_TEXTURE2D_DESC t{};
      t.Width = 64;
      t.Height = 64;
      t.MipLevels = 1;
      t.ArraySize = 1;
      t.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
      t.SampleDesc = {1, 0};
      t.Usage = D3D11_USAGE_DEFAULT;
      t.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
      Ref<ID3D11Texture2D> other;
      ASSERT_EQ(m_device->CreateTexture2D(&t, nullptr, other.Out()), S_OK);
      Ref<ID3D11RenderTargetView> view;
      ASSERT_EQ(m_device->CreateRenderTargetView(other.get(), nullptr, view.Out()), S_OK);
      ID3D11RenderTargetView* bound = view.get();
      m_context->OMSetRenderTargets(1, &bound, nullptr);
      const float red[4] = {1, 0, 0, 1};
      m_context->ClearRenderTargetView(view.get(), red);
    }
    ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
    EXPECT_EQ(kd3d11::PresentCount(m_swapChain.get()), 1u);
    ExpectNear(WindowPixel(kWidth / 2, kHeight / 2), c.rgb, "middle");
    ExpectNear(WindowPixel(0, 0), c.rgb, "top-left corner");
    ExpectNear(WindowPixel(kWidth - 1, kHeight - 1), c.rgb, "bottom-right corner");
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    m_swapChain.Reset();
  }
  EXPECT_EQ(kd3d11::LiveGLObjects(), liveBefore);
  const std::vector<std::string> log = kd3d11::LogLines();
  EXPECT_TRUE(log.empty()) << log.front();
}

// Row 0 of the back buffer is the top of the window, and a back buffer of
// another size is stretched over the client area.
TEST_P(X11D3D, PresentKeepsRowsUprightAndStretches) {
  struct Case {
    UINT width, height;
  };
  for (const Case c : {Case{kWidth, kHeight}, Case{kWidth / 4, kHeight / 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    MakeSwapChain(c.width, c.height);
    // Top half red, bottom half blue, and a green left column in the top half.
    std::vector<uint8_t> bgra(static_cast<size_t>(c.width) * c.height * 4);
    for (UINT y = 0; y < c.height; ++y)
      for (UINT x = 0; x < c.width; ++x) {
        uint8_t* p = &bgra[(static_cast<size_t>(y) * c.width + x) * 4];
        const bool top = y < c.height / 2, left = x < c.width / 4;
        p[0] = top ? 0 : 255;
        p[1] = top && left ? 255 : 0;
        p[2] = top && !left ? 255 : 0;
        p[3] = 255;
      }
    Ref<ID3D11Texture2D> back = BackBuffer();
    m_context->UpdateSubresource(back.get(), 0, nullptr, bgra.data(), c.width * 4, 0);
    ASSERT_EQ(m_swapChain->Present(1, 0), S_OK);
    ExpectNear(WindowPixel(kWidth * 3 / 4, kHeight / 8), {255, 0, 0}, "top right");
    ExpectNear(WindowPixel(kWidth / 16, kHeight / 8), {0, 255, 0}, "top left");
    ExpectNear(WindowPixel(kWidth / 16, kHeight * 7 / 8), {0, 0, 255}, "bottom left");
    ExpectNear(WindowPixel(kWidth * 3 / 4, kHeight * 7 / 8), {0, 0, 255}, "bottom right");
    back.Reset();
    m_swapChain.Reset();
  }
}

// The window's end frees its surface: later frames are counted, shown
// nowhere, and cause no X error.
TEST_P(X11D3D, PresentAfterTheWindowIsGone) {
  MakeSwapChain(0, 0);
  const float colour[4] = {1, 0, 0, 1};
  Clear(colour);
  ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
  Settle();
  const uint64_t errors = plat::X11Backend::XErrorCount();
  ASSERT_TRUE(plat::DestroyWindow(m_window));
  m_windows.clear();
  m_window = 0;
  Settle();
  EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
  EXPECT_EQ(kd3d11::PresentCount(m_swapChain.get()), 2u);
  m_swapChain.Reset();
  Settle();
  EXPECT_EQ(plat::X11Backend::XErrorCount(), errors);
}

// A device made while the windows were not X windows cannot draw into
// one: the swap chain is refused with a logged reason.
TEST_P(X11D3D, SwapChainRefusedForADeviceOffTheWindowsDisplay) {
  m_context.Reset();
  m_device.Reset();
  m_factory.Reset();
  ASSERT_TRUE(plat::DestroyWindow(m_window));
  m_windows.clear();
  ASSERT_TRUE(plat::UseHeadlessBackend());
  ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, m_factory.OutVoid()), S_OK);
  ASSERT_EQ(d3dtest::MakeDevice(m_device, m_context), S_OK);
  ASSERT_TRUE(plat::SetWindowBackend(m_x11));
  m_window = CreateShown(plat::WS_POPUP | plat::WS_VISIBLE, kLeft, kTop, kWidth, kHeight);
  ASSERT_NE(m_window, 0u);
  kd3d11::ClearLog();
  DXGI_SWAP_CHAIN_DESC d = d3dtest::SwapChainDesc(0, 0);
  d.OutputWindow = m_window;
  EXPECT_EQ(m_factory->CreateSwapChain(m_device.get(), &d, m_swapChain.Out()), E_FAIL);
  EXPECT_FALSE(m_swapChain);
  const std::vector<std::string> log = kd3d11::LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("X display"), std::string::npos) << log[0];
}

// Full screen is the window system's: the window covers the output (no
// mode is switched), the procedure hears the size before the call returns,
// and the window comes back at its size (which the output holds) in the
// middle of the output. Alt+Enter typed on the window does the same;
// releasing the swap chain in full screen ends it, the window back where
// it was before.
TEST_P(X11D3D, FullscreenCoversTheOutputAndComesBack) {
  MakeSwapChain(0, 0);
  plat::Rect output;
  ASSERT_TRUE(plat::GetX11PrimaryOutput(&output));
  wintest::Recorder::Clear();
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  ASSERT_EQ(Sizes().size(), 1u);  // within the call
  EXPECT_EQ(Sizes()[0], std::make_pair(output.Width(), output.Height()));
  EXPECT_TRUE(plat::IsWindowFullScreen(m_window));
  EXPECT_EQ(XGeometry(), output);
  // What the server reports afterwards is no further size.
  Pump();
  EXPECT_EQ(Sizes().size(), 1u);
  BOOL fullscreen = FALSE;
  m_swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
  // The back buffer follows, as the program does on WM_SIZE, and fills it.
  ASSERT_EQ(m_swapChain->ResizeBuffers(1, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
  const float colour[4] = {0, 1, 0, 1};
  Clear(colour);
  ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
  ExpectNear(WindowPixel(output.Width() - 1, output.Height() - 1), {0, 255, 0}, "full screen");

  Pump();
  wintest::Recorder::Clear();
  ASSERT_EQ(m_swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
  ASSERT_EQ(Sizes().size(), 1u);
  EXPECT_EQ(Sizes()[0], std::make_pair(kWidth, kHeight));
  EXPECT_FALSE(plat::IsWindowFullScreen(m_window));
  // The test's window has no frame.
  const int32_t middleLeft = output.left + (output.Width() - kWidth) / 2;
  const int32_t middleTop = output.top + (output.Height() - kHeight) / 2;
  const plat::Rect middle{middleLeft, middleTop, middleLeft + kWidth, middleTop + kHeight};
  EXPECT_EQ(XGeometry(), middle);
  Pump();
  EXPECT_EQ(Sizes().size(), 1u);

  // Alt+Enter, typed.
  PeerKey(plat::VK_MENU, true);
  PeerKey(plat::VK_RETURN, true);
  PeerKey(plat::VK_RETURN, false);
  PeerKey(plat::VK_MENU, false);
  Settle();
  EXPECT_TRUE(PumpUntil([&] {
    BOOL now = FALSE;
    m_swapChain->GetFullscreenState(&now, nullptr);
    return now == TRUE;
  }));
  EXPECT_TRUE(plat::IsWindowFullScreen(m_window));
  EXPECT_EQ(XGeometry(), output);

  // Released in full screen, it leaves the window as it found it.
  m_swapChain.Reset();
  EXPECT_FALSE(plat::IsWindowFullScreen(m_window));
  EXPECT_EQ(XGeometry(), middle);
}

// A window as large as the output, placed partly off it (the program's
// window made at 640x480 and grown to the display mode where it stood),
// comes back from full screen fitting the output, in its middle, not where
// it was before.
TEST_P(X11D3D, AWindowTheOutputsSizeComesBackFromFullScreenOnTheOutput) {
  plat::Rect output;
  ASSERT_TRUE(plat::GetX11PrimaryOutput(&output));
  ASSERT_TRUE(plat::SetWindowBounds(m_window, output.left + 320, output.top + 120, output.Width(), output.Height(),
                                    plat::kBoundsNoActivate));
  Pump();
  MakeSwapChain(0, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    EXPECT_EQ(XGeometry(), output);
    Pump();
    ASSERT_EQ(m_swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
    Pump();
    EXPECT_EQ(XGeometry(), output);
  }
}

// The output's modes are the X server's, listed as DXGI lists them: count
// first, then the list, ascending, with the screen's own mode among them.
TEST_P(X11D3D, OutputModesComeFromTheXServer) {
  Ref<IDXGIAdapter1> adapter;
  ASSERT_EQ(m_factory->EnumAdapters1(0, adapter.Out()), S_OK);
  Ref<IDXGIOutput> output;
  ASSERT_EQ(adapter->EnumOutputs(0, output.Out()), S_OK);
  UINT count = 0;
  ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr), S_OK);
  ASSERT_GE(count, 1u);
  std::vector<DXGI_MODE_DESC> modes(count);
  ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, modes.data()), S_OK);
  ASSERT_EQ(count, modes.size());
  const auto screenWidth = static_cast<UINT>(plat::SystemMetric(plat::SM_CXSCREEN));
  const auto screenHeight = static_cast<UINT>(plat::SystemMetric(plat::SM_CYSCREEN));
  EXPECT_TRUE(std::any_of(modes.begin(), modes.end(),
                          [&](const DXGI_MODE_DESC& m) { return m.Width == screenWidth && m.Height == screenHeight; }));
  for (size_t i = 0; i < modes.size(); ++i) {
    EXPECT_EQ(modes[i].Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_GT(modes[i].RefreshRate.Numerator, 0u);
    EXPECT_GT(modes[i].RefreshRate.Denominator, 0u);
    if (i > 0) {
      EXPECT_TRUE(modes[i - 1].Width < modes[i].Width ||
                  (modes[i - 1].Width == modes[i].Width && modes[i - 1].Height <= modes[i].Height));
    }
  }
  // Every mode the window layer reports is offered once.
  std::vector<std::pair<UINT, UINT>> sizes;
  for (const plat::DisplayMode& m : plat::OutputDisplayModes())
    sizes.emplace_back(static_cast<UINT>(m.width), static_cast<UINT>(m.height));
  for (const auto& [w, h] : sizes)
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(),
                            [&, w = w, h = h](const DXGI_MODE_DESC& m) { return m.Width == w && m.Height == h; }))
        << w << "x" << h;
}

INSTANTIATE_TEST_SUITE_P(Present, X11D3D, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedMemory" : "WindowSurface";
                         });

}  // namespace
