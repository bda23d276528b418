/*
 * Gives each test a fresh headless Direct3D 11 device and releases it afterwards. SetUp chooses
 * the backend and clears the settings before it makes the factory, device and context; a swap
 * chain exists only once a test calls MakeSwapChain. Ref holds every interface pointer: creating
 * calls fill it through Out, and it releases the reference when it goes. ReadBack turns a texture
 * on the GPU into bytes that a test can compare.
 */
#pragma once
// A device, its context and a swap chain made the way the graphics plug-in
// makes them, for the tests of the Direct3D 11 layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"

namespace d3dtest {

// Owns one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  // A copy would need a reference of its own. Without copies, each pointer held is matched by one
  // Release.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    // Without this check, moving a Ref onto itself would release its reference and leave it empty.
    if (this != &other) {
      Reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  ~Ref() { Reset(); }
  // Does nothing on an empty Ref, so it may be called repeatedly, and the destructor may follow
  // it.
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }
  // Releases the old reference first, as the callee overwrites the pointer. The slot is therefore
  // null on entry, and a failing call that writes nothing leaves the Ref empty.
  T** Out() {
    Reset();
    return &m_p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  // Lends the pointer without adding a reference, so it must not be used past the Ref's life
  // unless the receiver adds its own.
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

constexpr HWND kWindow = 0x1234;

inline DXGI_SWAP_CHAIN_DESC SwapChainDesc(UINT width, UINT height, UINT samples = 1) {
  DXGI_SWAP_CHAIN_DESC d{};
  d.BufferDesc = {width,
                  height,
                  {0, 1},
                  DXGI_FORMAT_B8G8R8A8_UNORM,
                  DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                  DXGI_MODE_SCALING_UNSPECIFIED};
  d.SampleDesc = {samples, 0};
  d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  d.BufferCount = 1;
  d.OutputWindow = kWindow;
  d.Windowed = TRUE;
  d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  d.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  return d;
}

// The levels are listed from highest to lowest because Direct3D takes the first one it can give.
// The count of 6 passed below must follow the array.
inline HRESULT MakeDevice(Ref<ID3D11Device>& device, Ref<ID3D11DeviceContext>& context,
                          D3D_FEATURE_LEVEL* reached = nullptr) {
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                             D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
  D3D_FEATURE_LEVEL level{};
  const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                       levels, 6, D3D11_SDK_VERSION, device.Out(), &level, context.Out());
  // Written on failure too; it is then zero unless the call stored a level.
  if (reached) *reached = level;
  return hr;
}

// Everything a frame needs; skips the test when the machine has no OpenGL.
class D3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless whatever display the session has: the modes, the windows
    // and the full-screen sizes are those the configuration gives.
    ASSERT_TRUE(plat::UseHeadlessBackend()) << "a window of an earlier test is still open";
    // The configuration is shared by the whole process, so it is reset before the factory can read
    // anything an earlier test left.
    kd3d11::ResetConfig();
    kd3d11::ClearLog();
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory1, m_factory.OutVoid()), S_OK);
    Ref<IDXGIAdapter1> adapter;
    // Comes before MakeDevice so that a machine without an adapter reports a skip and not a
    // failure. The macro returns from SetUp, leaving the device and context empty.
    if (m_factory->EnumAdapters1(0, adapter.Out()) != S_OK) GTEST_SKIP() << "no OpenGL 4.5 on this machine";
    ASSERT_EQ(MakeDevice(m_device, m_context), S_OK);
  }
  // Runs after a skipped or failed SetUp as well, so any of these may be empty. Refs that a
  // derived fixture adds go later, in its destructor, after the device reference here has been
  // dropped.
  void TearDown() override {
    m_swapChain.Reset();
    m_context.Reset();
    m_device.Reset();
    m_factory.Reset();
    kd3d11::ResetConfig();
    kd3d11::EnableTrace(false);
    kd3d11::ClearTrace();
    kd3d11::SetWindowLink(nullptr);
  }

  void MakeSwapChain(UINT width, UINT height, UINT samples = 1) {
    DXGI_SWAP_CHAIN_DESC d = SwapChainDesc(width, height, samples);
    // Out releases any earlier swap chain before the factory makes the next one. A failed
    // assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(m_factory->CreateSwapChain(m_device.get(), &d, m_swapChain.Out()), S_OK);
  }

  Ref<ID3D11Texture2D> Texture2D(UINT w, UINT h, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind, UINT cpu = 0,
                                 const D3D11_SUBRESOURCE_DATA* data = nullptr, UINT mips = 1, UINT samples = 1) {
    D3D11_TEXTURE2D_DESC d{w, h, mips, 1, format, {samples, 0}, usage, bind, cpu, 0};
    Ref<ID3D11Texture2D> t;
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. On failure the
    // caller gets an empty Ref.
    EXPECT_EQ(m_device->CreateTexture2D(&d, data, t.Out()), S_OK);
    return t;
  }

  // The texels of a 2D texture's first subresource, through a staging copy.
  std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture, UINT* rowPitch = nullptr) {
    D3D11_TEXTURE2D_DESC d{};
    texture->GetDesc(&d);
    // A staging texture may have no bind flags and needs CPU read access. Size, format, mips and
    // sample count stay as they are, because CopyResource wants matching textures.
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    Ref<ID3D11Texture2D> staging;
    EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, staging.Out()), S_OK);
    if (!staging) return {};
    m_context->CopyResource(staging.get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(m_context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    if (!mapped.pData) return {};
    const auto* bytes = static_cast<const uint8_t*>(mapped.pData);
    // Whole rows are copied, padding included, so callers that index by row need the pitch. The
    // copy is made before Unmap, after which the pointer is no longer valid.
    std::vector<uint8_t> out(bytes, bytes + static_cast<size_t>(mapped.RowPitch) * d.Height);
    if (rowPitch) *rowPitch = mapped.RowPitch;
    m_context->Unmap(staging.get(), 0);
    return out;
  }

  // Members are destroyed from the last to the first, so this order also lets the swap chain go
  // before the context, device and factory.
  Ref<IDXGIFactory1> m_factory;
  Ref<ID3D11Device> m_device;
  Ref<ID3D11DeviceContext> m_context;
  Ref<IDXGISwapChain> m_swapChain;
};

}  // namespace d3dtest
