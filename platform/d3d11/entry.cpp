// The two functions the graphics plug-in looks up by name in "dxgi.dll" and
// "d3d11.dll", and the test hooks that reach into objects.
#include <memory>

#include "platform/d3d11/adapter.h"
#include "platform/d3d11/device.h"
#include "platform/d3d11/factory.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/swapchain.h"
#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/trace.h"

using namespace kd3d11;

namespace {

// Ordered from highest to lowest, because CreateDevice takes the first level that the configured
// cap allows. It is also the list of levels KnownLevel accepts.
constexpr D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                                D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

bool KnownLevel(D3D_FEATURE_LEVEL level) {
  for (D3D_FEATURE_LEVEL known : kDefaultLevels)
    if (known == level) return true;
  return false;
}

// Checks the arguments, then the configured result, then settles the feature level, and only after
// that touches OpenGL. Both out pointers are cleared first, so a failure returned from here leaves
// them null.
HRESULT CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, UINT Flags,
                     const D3D_FEATURE_LEVEL* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                     ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel, ID3D11DeviceContext** ppContext) {
  if (ppDevice) *ppDevice = nullptr;
  if (ppContext) *ppContext = nullptr;
  if (SDKVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  // Both sides must agree: an adapter with type unknown passes, and so does no adapter with
  // another type. An adapter with type hardware gives true != false and is refused.
  if ((pAdapter != nullptr) != (DriverType == D3D_DRIVER_TYPE_UNKNOWN)) {
    Log("D3D11CreateDevice: an adapter goes with driver type unknown, and only then");
    return E_INVALIDARG;
  }
  if (!pAdapter && DriverType != D3D_DRIVER_TYPE_HARDWARE) {
    Log("D3D11CreateDevice: driver type %d is not offered", static_cast<int>(DriverType));
    return DXGI_ERROR_UNSUPPORTED;
  }
  // A list without entries is an error, while a null list means the defaults whatever
  // FeatureLevels says.
  if (pFeatureLevels && FeatureLevels == 0) return E_INVALIDARG;
  const Config config = GetConfig();
  if (FAILED(config.deviceResult)) {
    Log("D3D11CreateDevice: answering 0x%08x as configured", static_cast<unsigned>(config.deviceResult));
    return config.deviceResult;
  }
  const D3D_FEATURE_LEVEL* levels = pFeatureLevels ? pFeatureLevels : kDefaultLevels;
  const UINT count = pFeatureLevels ? FeatureLevels : static_cast<UINT>(std::size(kDefaultLevels));
  D3D_FEATURE_LEVEL chosen{};
  bool found = false;
  // Level values rise with the level, so they compare as numbers. With the default list and a cap
  // of 0xa000, 0xb000 and 0xa100 are passed over and 0xa000 is taken. The search stops there, so
  // an unknown level is refused only when it comes before the match.
  for (UINT i = 0; i < count && !found; ++i) {
    if (!KnownLevel(levels[i])) return E_INVALIDARG;
    if (levels[i] <= config.featureLevelCap) chosen = levels[i], found = true;
  }
  if (!found) {
    Log("D3D11CreateDevice: no asked feature level is at or below 0x%x", static_cast<unsigned>(config.featureLevelCap));
    return DXGI_ERROR_UNSUPPORTED;
  }

  // The adapter the device belongs to: the one given, or the factory's first.
  IDXGIAdapter1* adapter = nullptr;
  if (pAdapter) {
    // The code below needs the Display() of this library's own Adapter, so an adapter of another
    // class is turned away.
    auto* ours = dynamic_cast<Adapter*>(pAdapter);
    if (!ours) return E_INVALIDARG;
    // Gives this function a reference of its own, as the factory path does, so the exits below can
    // release the adapter without asking where it came from.
    ours->AddRef();
    adapter = ours;
  } else {
    auto display = EglDisplay::Acquire();
    if (!display) {
      Log("D3D11CreateDevice: no usable OpenGL");
      return E_FAIL;
    }
    auto* factory = new Factory(display);
    const HRESULT hr = factory->EnumAdapters1(0, &adapter);
    factory->Release();
    if (FAILED(hr)) return E_FAIL;
  }
  std::shared_ptr<EglDisplay> display = static_cast<Adapter*>(adapter)->Display();
  // Asked again because an adapter passed in by the caller may still hold a display, and that path
  // does not go through Acquire.
  if (GetConfig().noGL) display.reset();
  std::shared_ptr<DeviceCore> core = display ? DeviceCore::Create(display, chosen, Flags) : nullptr;
  if (!core) {
    adapter->Release();
    Log("D3D11CreateDevice: no OpenGL context");
    return E_FAIL;
  }
  if (pFeatureLevel) *pFeatureLevel = chosen;
  // The caller only wanted to know whether a device could be made and at which level. The core
  // made above is dropped on return.
  if (!ppDevice && !ppContext) {
    adapter->Release();
    return S_FALSE;
  }
  auto* device = new Device(core, adapter);
  adapter->Release();
  // Fetched before the device's first reference may be given up below: a caller that asks only for
  // the context gets no device pointer, and that reference is released.
  if (ppContext) device->GetImmediateContext(ppContext);
  if (ppDevice)
    *ppDevice = device;
  else
    static_cast<ID3D11Device*>(device)->Release();
  return S_OK;
}

}  // namespace

// Asked by the platform's module loader when it opens this library: without
// a usable OpenGL, "d3d11.dll" and "dxgi.dll" count as not found.
extern "C" __attribute__((visibility("default"))) int KesModuleUsable() {
  // No exception may leave a function with C linkage that is called through a looked-up pointer; a
  // throw counts as not usable. A display opened here is kept, so later calls find it ready.
  try {
    return EglDisplay::Acquire() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" __attribute__((visibility("default"))) HRESULT CreateDXGIFactory1(REFIID riid, void** ppFactory) {
  try {
    Trace("CreateDXGIFactory1");
    if (!ppFactory) return E_INVALIDARG;
    *ppFactory = nullptr;
    const HRESULT injected = GetConfig().factoryResult;
    if (FAILED(injected)) {
      Log("CreateDXGIFactory1: answering 0x%08x as configured", static_cast<unsigned>(injected));
      return injected;
    }
    // Acquire may return null, and the factory is made all the same; a missing OpenGL is not
    // reported here.
    auto* factory = new Factory(EglDisplay::Acquire());
    // QueryInterface takes the caller's reference, then the creation reference is dropped. If riid
    // is not supported, that release frees the factory.
    const HRESULT hr = factory->QueryInterface(riid, ppFactory);
    factory->Release();
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" __attribute__((visibility("default"))) HRESULT D3D11CreateDevice(
    IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE, UINT Flags, const D3D_FEATURE_LEVEL* pFeatureLevels,
    UINT FeatureLevels, UINT SDKVersion, ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
    ID3D11DeviceContext** ppImmediateContext) {
  try {
    Trace("D3D11CreateDevice");
    return CreateDevice(pAdapter, DriverType, Flags, pFeatureLevels, FeatureLevels, SDKVersion, ppDevice, pFeatureLevel,
                        ppImmediateContext);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

namespace kd3d11 {

HRESULT ReadBackBuffer(IDXGISwapChain* swapChain, std::vector<uint8_t>& bgra, UINT& width, UINT& height) {
  SwapChain* chain = AsSwapChain(swapChain);
  if (!chain) return E_INVALIDARG;
  try {
    return chain->ReadBack(bgra, width, height);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ReadDecodedTexels(ID3D11Texture2D* texture, UINT subresource, std::vector<uint8_t>& bgra) {
  Texture* t = AsTexture(texture);
  // Limited to plain 2D textures, which have one layer, so the subresource index is also the mip
  // level handed to OpenGL below.
  if (!t || t->InMemoryOnly() || t->Target() != GL_TEXTURE_2D || subresource >= t->Layout().Count())
    return E_INVALIDARG;
  if (!t->Core()->Enter("ReadDecodedTexels")) return DXGI_ERROR_INVALID_CALL;
  const SubresourceLayout& s = t->Layout().At(subresource);
  // Four bytes a texel, widened before multiplying: a 64 by 32 level takes 8192 bytes. Rows are
  // multiples of four bytes, so OpenGL's default pack alignment adds no padding.
  bgra.assign(static_cast<size_t>(s.width) * s.height * 4, 0);
  glGetTextureImage(t->Name(), static_cast<GLint>(subresource), GL_BGRA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(bgra.size()), bgra.data());
  // The read returns no status of its own, so its result comes from the OpenGL error state.
  return TakeGLError("ReadDecodedTexels");
}

UINT PresentCount(IDXGISwapChain* swapChain) {
  SwapChain* chain = AsSwapChain(swapChain);
  // A swap chain of another class gives 0, the same as one that has not presented yet.
  return chain ? chain->PresentCount() : 0;
}

bool PresentsThroughSharedMemory(IDXGISwapChain* swapChain) {
  SwapChain* chain = AsSwapChain(swapChain);
  return chain && chain->SharesMemory();
}

}  // namespace kd3d11
