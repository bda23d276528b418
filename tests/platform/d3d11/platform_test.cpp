// The layer as the program meets it: loaded by name through the platform's
// module loader, presenting for a window of the platform's window layer.
#include <vector>

#include "platform/message.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::Ref;

TEST(D3D11Module, FactoryAndDeviceThroughTheModuleLoader) {
  // This is a plain TEST without the fixture, so it resets the configuration itself. A cap or a
  // noGL setting still in force would make the calls below fail.
  kd3d11::ResetConfig();
  plat::ModuleHandle dxgi = plat::LoadModule("dxgi.dll");
  ASSERT_NE(dxgi, nullptr) << plat::LastModuleError();
  // The name is in capitals on purpose: the loader has to find the module whatever the case.
  plat::ModuleHandle d3d11 = plat::LoadModule("D3D11.DLL");
  ASSERT_NE(d3d11, nullptr) << plat::LastModuleError();
  auto createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY1>(plat::FindModuleSymbol(dxgi, "CreateDXGIFactory1"));
  auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(plat::FindModuleSymbol(d3d11, "D3D11CreateDevice"));
  ASSERT_NE(createFactory, nullptr);
  ASSERT_NE(createDevice, nullptr);
  Ref<IDXGIFactory1> factory;
  ASSERT_EQ(createFactory(IID_IDXGIFactory1, factory.OutVoid()), S_OK);
  Ref<IDXGIAdapter1> adapter;
  EXPECT_EQ(factory->EnumAdapters1(0, adapter.Out()), S_OK);
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  Ref<ID3D11Device> device;
  EXPECT_EQ(createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, &level, 1,
                         D3D11_SDK_VERSION, device.Out(), nullptr, nullptr),
            S_OK);
  // The objects are released before the modules are freed, since releasing one runs code that
  // belongs to its module.
  device.Reset();
  adapter.Reset();
  factory.Reset();
  EXPECT_TRUE(plat::FreeModule(d3d11));
  EXPECT_TRUE(plat::FreeModule(dxgi));

  // Without the module the plug-in's look-up fails as on a system without it.
  ASSERT_TRUE(plat::UnregisterBuiltinModule("dxgi.dll"));
  EXPECT_EQ(plat::LoadModule("dxgi.dll"), nullptr);
  // Puts the module back for the tests that follow. The check before it is an EXPECT, so this line
  // runs even if that check fails.
  plat::RestoreBuiltinModules();
}

// A window procedure is a plain function and can't carry the test object, so this points to the
// running test's list. While it is null, RecordingProc records nothing.
std::vector<std::pair<UINT, UINT>>* g_sizes = nullptr;

intptr_t RecordingProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // WM_SIZE packs the client size into lParam, width in the low word and height in the next: 1280
  // by 720 arrives as 0x02D00500.
  if (message == plat::WM_SIZE && g_sizes)
    g_sizes->emplace_back(plat::LoWord(static_cast<uint64_t>(lParam)), plat::HiWord(static_cast<uint64_t>(lParam)));
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

class D3DWindowTest : public D3DTest {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    if (IsSkipped()) return;
    // Set before the window exists, because creating it may already deliver sizes. Those are
    // dropped by the clear at the end of SetUp, so tests count from zero.
    g_sizes = &m_sizes;
    plat::RegisterWindowClass({"D3D11TestWindow", &RecordingProc, 0});
    m_window =
        plat::CreateWindow("D3D11TestWindow", "test", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 10, 20, 800, 600);
    ASSERT_NE(m_window, 0u);
    m_sizes.clear();
  }
  // The order matters: the base tears down while the window still exists, and the window goes
  // before its class. g_sizes is cleared last, since destroying the window can still call
  // RecordingProc. The check of m_window covers a skipped SetUp, after which TearDown runs too.
  void TearDown() override {
    D3DTest::TearDown();
    if (m_window) plat::DestroyWindow(m_window);
    plat::UnregisterWindowClass("D3D11TestWindow");
    g_sizes = nullptr;
  }
  std::vector<std::pair<UINT, UINT>> m_sizes;
  plat::WindowHandle m_window = 0;
};

TEST_F(D3DWindowTest, SetFullscreenStateDeliversSizeToTheWindowProcedure) {
  // A size of 0 by 0 makes the swap chain take its dimensions from the window.
  DXGI_SWAP_CHAIN_DESC desc = d3dtest::SwapChainDesc(0, 0);
  desc.OutputWindow = m_window;
  ASSERT_EQ(m_factory->CreateSwapChain(m_device.get(), &desc, m_swapChain.Out()), S_OK);
  m_swapChain->GetDesc(&desc);
  EXPECT_EQ(desc.BufferDesc.Width, 800u);  // the client area's size
  EXPECT_EQ(desc.BufferDesc.Height, 600u);

  DXGI_MODE_DESC target{1280, 720, {0, 0}, DXGI_FORMAT_UNKNOWN, {}, {}};
  ASSERT_EQ(m_swapChain->ResizeTarget(&target), S_OK);
  ASSERT_EQ(m_sizes.size(), 1u);
  m_sizes.clear();
  ASSERT_EQ(m_swapChain->SetFullscreenState(TRUE, nullptr), S_OK);
  ASSERT_EQ(m_sizes.size(), 1u);  // within the call
  // The fullscreen size is the mode that ResizeTarget set before, not the 800 by 600 of the swap
  // chain's creation.
  EXPECT_EQ(m_sizes[0], std::make_pair(1280u, 720u));
  plat::Rect outer;
  ASSERT_TRUE(plat::GetWindowRect(m_window, &outer));
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);

  // Alt+Enter on the window goes back to the window, at its place.
  m_sizes.clear();
  plat::SendWindowMessage(m_window, plat::WM_SYSKEYDOWN, 0x0D, 0x20000000);
  // Starts as TRUE so that a call which writes nothing fails the check.
  BOOL fullscreen = TRUE;
  m_swapChain->GetFullscreenState(&fullscreen, nullptr);
  EXPECT_FALSE(fullscreen);
  ASSERT_EQ(m_sizes.size(), 1u);
  ASSERT_TRUE(plat::GetWindowRect(m_window, &outer));
  // 10 and 20 are the coordinates given to CreateWindow in SetUp.
  EXPECT_EQ(outer.left, 10);
  EXPECT_EQ(outer.top, 20);
}

}  // namespace
