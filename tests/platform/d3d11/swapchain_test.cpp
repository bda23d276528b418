// The swap chain and its window: full screen with WM_SIZE inside the call,
// Alt+Enter, resizing, presenting and a lost device.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::kWindow;
using d3dtest::Ref;

constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uintptr_t VK_RETURN = 0x0D;

// A window that records what the layer does to it; WM_SIZE goes to a
// recorded "window procedure" at once.
class RecordingWindow final : public kd3d11::WindowLink {
 public:
  struct SizeMessage {
    UINT width, height;
  };
  bool ClientSize(HWND window, UINT& width, UINT& height) override {
    if (window != kWindow) return false;
    width = m_width, height = m_height;
    return true;
  }
  void ApplyClientSize(HWND window, UINT width, UINT height) override {
    if (window != kWindow) return;
    m_width = width, m_height = height;
    sizes.push_back({width, height});
  }
  void SetFullscreenWindowState(HWND, bool fullscreen) override { fullscreenStates.push_back(fullscreen); }
  // An output that holds a client area of at most fit (when set).
  bool FitWindowed(HWND window, UINT& width, UINT& height) override {
    if (window != kWindow || !fit) return false;
    fitAsked.push_back({width, height});
    width = std::min(width, fit->width), height = std::min(height, fit->height);
    return true;
  }
  void WatchKeys(HWND window, KeyWatcher watcher, void* user) override {
    if (window == kWindow) m_watcher = watcher, m_user = user;
  }
  void UnwatchKeys(HWND, void* user) override {
    if (user == m_user) m_watcher = nullptr, m_user = nullptr;
  }
  void Key(uint32_t message, uintptr_t key, intptr_t lParam = 0x20000000) {
    if (m_watcher) m_watcher(m_user, message, key, lParam);
  }
  bool Watched() const { return m_watcher != nullptr; }

  std::vector<SizeMessage> sizes;
  std::vector<bool> fullscreenStates;
  std::optional<SizeMessage> fit;
  std::vector<SizeMessage> fitAsked;

 private:
  UINT m_width = 800, m_height = 600;
  KeyWatcher m_watcher = nullptr;
  void* m_user = nullptr;
};

class D3DSwapChainTest : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    kd3d11::SetWindowLink(&m_window);
  }
  RecordingWindow m_window;
};

TEST_F(D3DSwapChainTest, FullScreenDeliversSizeBeforeReturning) {
  MakeSwapChain(800, 600);
  DXGI_MODE_DESC target{1280, 720, {0, 0}, DXGI_FORMAT_UNKNOWN, {}, {}};
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  ASSERT_EQ(m_window.sizes.size(), 1u);
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  ASSERT_EQ(m_window.sizes.size(), 2u);
  EXPECT_EQ(m_window.sizes.back().width, 1280u);
  EXPECT_EQ(m_window.sizes.back().height, 720u);
  EXPECT_EQ(m_window.fullscreenStates, std::vector<bool>{true});
  BOOL fullscreen = FALSE;
  Ref<IDXGIOutput> output;
  ASSERT_EQ(m_swapChain->GetFullscreenState(&fullscreen, output.Out()), S_OK);
  EXPECT_TRUE(fullscreen);
  EXPECT_TRUE(output);
  DXGI_SWAP_CHAIN_DESC desc{};
  m_swapChain->GetDesc(&desc);
  EXPECT_FALSE(desc.Windowed);
  // The same state again changes nothing.
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  EXPECT_EQ(m_window.sizes.size(), 2u);
  // Back to the window at its size before.
  ASSERT_EQ(m_swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
  ASSERT_EQ(m_window.sizes.size(), 3u);
  EXPECT_EQ(m_window.sizes.back().width, 1280u);
  EXPECT_EQ(m_window.fullscreenStates, (std::vector<bool>{true, false}));
}

// Leaving full screen, the window takes the size its output can hold; going
// full screen asks nothing of the kind.
TEST_F(D3DSwapChainTest, BackInAWindowTheWindowFitsItsOutput) {
  MakeSwapChain(800, 600);
  DXGI_MODE_DESC target{1600, 1000, {0, 0}, DXGI_FORMAT_UNKNOWN, {}, {}};
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  m_window.fit = RecordingWindow::SizeMessage{1440, 810};
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  EXPECT_TRUE(m_window.fitAsked.empty());
  ASSERT_EQ(m_swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
  ASSERT_EQ(m_window.fitAsked.size(), 1u);
  EXPECT_EQ(m_window.fitAsked[0].width, 1600u);
  EXPECT_EQ(m_window.fitAsked[0].height, 1000u);
  EXPECT_EQ(m_window.sizes.back().width, 1440u);
  EXPECT_EQ(m_window.sizes.back().height, 810u);
}

// A mode of another shape asked for in full screen (the player's
// Resolution) is the window's size when it comes back, by Alt+Enter, by the
// program's call or by the release of the chain: the back buffer, which
// keeps the mode's size, is never shown in a window of the shape it had
// before full screen.
TEST_F(D3DSwapChainTest, BackInAWindowTheWindowTakesTheModeInUse) {
  MakeSwapChain(1280, 720);
  m_window.fit = RecordingWindow::SizeMessage{4096, 4096};  // an output that holds every mode here
  DXGI_MODE_DESC target{1280, 720, {0, 0}, DXGI_FORMAT_UNKNOWN, {}, {}};
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  const struct {
    UINT width, height;
    const char* how;
  } modes[] = {{1280, 1024, "Alt+Enter"}, {1920, 1200, "SetFullscreenState"}, {1600, 1200, "the release"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.how);
    ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
    target.Width = mode.width, target.Height = mode.height;
    ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
    m_window.fitAsked.clear();
    if (std::string(mode.how) == "Alt+Enter")
      m_window.Key(WM_SYSKEYDOWN, VK_RETURN);
    else if (std::string(mode.how) == "SetFullscreenState")
      ASSERT_EQ(m_swapChain->SetFullscreenState(FALSE, nullptr), S_OK);
    else
      m_swapChain.Reset();
    ASSERT_EQ(m_window.fitAsked.size(), 1u);
    EXPECT_EQ(m_window.fitAsked[0].width, mode.width);
    EXPECT_EQ(m_window.fitAsked[0].height, mode.height);
    EXPECT_EQ(m_window.sizes.back().width, mode.width);
    EXPECT_EQ(m_window.sizes.back().height, mode.height);
    EXPECT_FALSE(m_window.fullscreenStates.back());
  }
}

// A window given a size while it is a window takes the place and size a
// window coming back from full screen gets: a game started in a window as
// large as the output lies whole on it. In full screen nothing is fitted.
TEST_F(D3DSwapChainTest, AWindowGivenASizeFitsItsOutput) {
  MakeSwapChain(800, 600);
  m_window.fit = RecordingWindow::SizeMessage{1440, 810};
  DXGI_MODE_DESC target{1600, 1000, {0, 0}, DXGI_FORMAT_UNKNOWN, {}, {}};
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  ASSERT_EQ(m_window.fitAsked.size(), 1u);
  EXPECT_EQ(m_window.fitAsked[0].width, 1600u);
  EXPECT_EQ(m_window.fitAsked[0].height, 1000u);
  ASSERT_FALSE(m_window.sizes.empty());
  EXPECT_EQ(m_window.sizes.back().width, 1440u);
  EXPECT_EQ(m_window.sizes.back().height, 810u);
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  m_window.fitAsked.clear();
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  EXPECT_TRUE(m_window.fitAsked.empty());
  EXPECT_EQ(m_window.sizes.back().width, 1600u);
}

// Where a window leaving full screen goes: a size the output holds (its
// frame included) stays, a larger one shrinks to nine tenths of the output
// keeping its shape; the framed window sits in the middle of the output,
// wherever the output lies.
TEST(PlaceWindowed, TheFramedWindowFitsAndIsCentredOnTheOutput) {
  const RECT frame{-4, -24, 4, 4};  // 8 wider and 28 higher than its client
  struct Case {
    RECT output;
    UINT width, height;
    kd3d11::WindowedPlace place;
  } cases[] = {
      // Fits: kept, centred.
      {{0, 0, 1920, 1080}, 1280, 720, {(1920 - 1288) / 2, (1080 - 748) / 2, 1280, 720}},
      // The output's own size: too large with its frame; 16:10 kept.
      {{0, 0, 1600, 1000}, 1600, 1000, {98, 50, 1395, 872}},
      // A second output to the right of the first.
      {{1920, 0, 3200, 1024}, 1280, 1024, {1997, 51, 1117, 893}},
      // A client of nothing is one pixel.
      {{0, 0, 800, 600}, 0, 0, {395, 285, 1, 1}},
  };
  for (const Case& c : cases) {
    const kd3d11::WindowedPlace got = kd3d11::PlaceWindowed(c.output, frame, c.width, c.height);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.output.left));
    EXPECT_EQ(got.x, c.place.x);
    EXPECT_EQ(got.y, c.place.y);
    EXPECT_EQ(got.width, c.place.width);
    EXPECT_EQ(got.height, c.place.height);
    // The framed window lies inside the output.
    EXPECT_GE(got.x, c.output.left);
    EXPECT_GE(got.y, c.output.top);
    EXPECT_LE(got.x + static_cast<LONG>(got.width) + 8, c.output.right);
    EXPECT_LE(got.y + static_cast<LONG>(got.height) + 28, c.output.bottom);
  }
}

TEST_F(D3DSwapChainTest, AltEnterTogglesFullScreen) {
  MakeSwapChain(800, 600);
  ASSERT_TRUE(m_window.Watched());
  m_window.Key(WM_SYSKEYDOWN, VK_RETURN);
  BOOL fullscreen = FALSE;
  m_swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
  m_window.Key(WM_SYSKEYDOWN, VK_RETURN, 0x20000000 | 0x40000000);  // held: the repeat does nothing
  m_swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_TRUE(fullscreen);
  m_window.Key(WM_SYSKEYDOWN, 'A');
  m_window.Key(WM_SYSKEYDOWN, VK_RETURN);
  m_swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_FALSE(fullscreen);
  EXPECT_EQ(m_window.fullscreenStates, (std::vector<bool>{true, false}));
  m_swapChain.Reset();
  EXPECT_FALSE(m_window.Watched());
}

TEST_F(D3DSwapChainTest, ResizeBuffersWaitsForEveryBackBufferReference) {
  MakeSwapChain(0, 0);  // the window's size
  DXGI_SWAP_CHAIN_DESC desc{};
  m_swapChain->GetDesc(&desc);
  EXPECT_EQ(desc.BufferDesc.Width, 800u);
  EXPECT_EQ(desc.BufferDesc.Height, 600u);
  Ref<ID3D11Texture2D> backBuffer;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid()), S_OK);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(backBuffer.get(), nullptr, rtv.Out()), S_OK);
  backBuffer.Reset();
  EXPECT_EQ(m_swapChain->ResizeBuffers(1, 1024, 768, DXGI_FORMAT_B8G8R8A8_UNORM, 0), DXGI_ERROR_INVALID_CALL);
  rtv.Reset();
  ASSERT_EQ(m_swapChain->ResizeBuffers(1, 1024, 768, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid()), S_OK);
  D3D11_TEXTURE2D_DESC t{};
  backBuffer->GetDesc(&t);
  EXPECT_EQ(t.Width, 1024u);
  EXPECT_EQ(t.Height, 768u);
  EXPECT_EQ(m_swapChain->GetBuffer(1, IID_ID3D11Texture2D, backBuffer.OutVoid()), DXGI_ERROR_INVALID_CALL);
}

TEST_F(D3DSwapChainTest, PresentCountsAndLostDevicesAnswer) {
  MakeSwapChain(64, 64);
  EXPECT_EQ(m_swapChain->Present(0, 0), S_OK);
  EXPECT_EQ(m_swapChain->Present(1, DXGI_PRESENT_TEST), S_OK);
  EXPECT_EQ(kd3d11::PresentCount(m_swapChain.get()), 1u);
  UINT count = 0;
  EXPECT_EQ(m_swapChain->GetLastPresentCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  for (HRESULT lost : {DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_RESET}) {
    Ref<ID3D11Device> device;
    Ref<ID3D11DeviceContext> context;
    ASSERT_EQ(d3dtest::MakeDevice(device, context), S_OK);
    DXGI_SWAP_CHAIN_DESC desc = d3dtest::SwapChainDesc(32, 32);
    Ref<IDXGISwapChain> chain;
    ASSERT_EQ(m_factory->CreateSwapChain(device.get(), &desc, chain.Out()), S_OK);
    kd3d11::Config config;
    config.presentResult = lost;
    kd3d11::SetConfig(config);
    EXPECT_EQ(chain->Present(1, 0), lost);
    EXPECT_EQ(device->GetDeviceRemovedReason(), lost);
    kd3d11::ResetConfig();
    EXPECT_EQ(chain->Present(1, 0), lost);  // the device stays lost
    EXPECT_EQ(kd3d11::PresentCount(chain.get()), 0u);
  }
}

TEST_F(D3DSwapChainTest, DescriptionsDXGIRefuses) {
  struct Case {
    const char* what;
    void (*change)(DXGI_SWAP_CHAIN_DESC&);
    HRESULT result;
  };
  const Case cases[] = {
      {"no window", [](DXGI_SWAP_CHAIN_DESC& d) { d.OutputWindow = 0; }, DXGI_ERROR_INVALID_CALL},
      {"no buffers", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferCount = 0; }, DXGI_ERROR_INVALID_CALL},
      {"depth format", [](DXGI_SWAP_CHAIN_DESC& d) { d.BufferDesc.Format = DXGI_FORMAT_D32_FLOAT; }, E_INVALIDARG},
      {"3 samples", [](DXGI_SWAP_CHAIN_DESC& d) { d.SampleDesc.Count = 3; }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    DXGI_SWAP_CHAIN_DESC d = d3dtest::SwapChainDesc(64, 64);
    c.change(d);
    Ref<IDXGISwapChain> chain;
    EXPECT_EQ(m_factory->CreateSwapChain(m_device.get(), &d, chain.Out()), c.result) << c.what;
    EXPECT_FALSE(chain) << c.what;
  }
  // Made full screen from the start: the window is sized within creation.
  DXGI_SWAP_CHAIN_DESC d = d3dtest::SwapChainDesc(1024, 768);
  d.Windowed = FALSE;
  ASSERT_EQ(m_factory->CreateSwapChain(m_device.get(), &d, m_swapChain.Out()), S_OK);
  ASSERT_FALSE(m_window.sizes.empty());
  EXPECT_EQ(m_window.sizes.back().width, 1024u);
  EXPECT_EQ(m_window.fullscreenStates, std::vector<bool>{true});
}

}  // namespace
