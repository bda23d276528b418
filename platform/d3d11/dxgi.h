#pragma once
// DXGI: the factory, its adapters and their outputs, swap chains, and the
// DXGI side of a device. Only the calls the graphics plug-in makes.
#include "platform/d3d11/comtypes.h"
#include "platform/d3d11/dxgiformat.h"

#pragma GCC visibility push(default)

// Each code has its top bit set, so as a signed HRESULT it is negative and FAILED() is true for
// it. The literals are unsigned because values such as 0x887A0001 do not fit a signed 32-bit
// integer.
constexpr HRESULT DXGI_ERROR_INVALID_CALL = kHResult(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = kHResult(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = kHResult(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = kHResult(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = kHResult(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = kHResult(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = kHResult(0x887A0007u);

// Each identifier is built from one short number, not from the GUID Windows uses, so both sides of
// a QueryInterface call must be compiled with these constants. The numbers must stay distinct, or
// a query could answer with the wrong interface.
constexpr IID IID_IDXGIObject{0x0101};
constexpr IID IID_IDXGIFactory{0x0102};
constexpr IID IID_IDXGIFactory1{0x0103};
constexpr IID IID_IDXGIAdapter{0x0104};
constexpr IID IID_IDXGIAdapter1{0x0105};
constexpr IID IID_IDXGIOutput{0x0106};
constexpr IID IID_IDXGIDeviceSubObject{0x0107};
constexpr IID IID_IDXGISwapChain{0x0108};
constexpr IID IID_IDXGIDevice{0x0109};
constexpr IID IID_IDXGIDevice1{0x010A};

// A fraction, so that rates which are not whole numbers stay exact: 60000/1001 stands for about
// 59.94 Hz.
struct DXGI_RATIONAL {
  UINT Numerator;
  UINT Denominator;
};

enum DXGI_MODE_SCANLINE_ORDER {
  DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
  DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
  DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
  DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3,
};

enum DXGI_MODE_SCALING {
  DXGI_MODE_SCALING_UNSPECIFIED = 0,
  DXGI_MODE_SCALING_CENTERED = 1,
  DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_MODE_DESC {
  UINT Width;
  UINT Height;
  DXGI_RATIONAL RefreshRate;
  DXGI_FORMAT Format;
  DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
  DXGI_MODE_SCALING Scaling;
};

struct DXGI_SAMPLE_DESC {
  UINT Count;
  UINT Quality;
};

using DXGI_USAGE = UINT;
// Single bits meant to be combined: shader input with render target output is 0x10 | 0x20 = 0x30.
constexpr DXGI_USAGE DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr DXGI_USAGE DXGI_USAGE_BACK_BUFFER = 0x40;

// The numbering has a gap at 2 and must keep it, since callers pass these as plain numbers.
enum DXGI_SWAP_EFFECT {
  DXGI_SWAP_EFFECT_DISCARD = 0,
  DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
  DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
  DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

enum DXGI_SWAP_CHAIN_FLAG {
  DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 1,
  DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
  DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE = 4,
};

struct DXGI_SWAP_CHAIN_DESC {
  DXGI_MODE_DESC BufferDesc;
  DXGI_SAMPLE_DESC SampleDesc;
  DXGI_USAGE BufferUsage;
  UINT BufferCount;
  HWND OutputWindow;
  BOOL Windowed;
  DXGI_SWAP_EFFECT SwapEffect;
  UINT Flags;
};

enum DXGI_ADAPTER_FLAG {
  DXGI_ADAPTER_FLAG_NONE = 0,
  DXGI_ADAPTER_FLAG_REMOTE = 1,
  DXGI_ADAPTER_FLAG_SOFTWARE = 2,
};

// Description has a fixed size, so a name must fit in 127 characters and a terminator. Flags takes
// DXGI_ADAPTER_FLAG bits.
struct DXGI_ADAPTER_DESC1 {
  WCHAR Description[128];
  UINT VendorId;
  UINT DeviceId;
  UINT SubSysId;
  UINT Revision;
  SIZE_T DedicatedVideoMemory;
  SIZE_T DedicatedSystemMemory;
  SIZE_T SharedSystemMemory;
  LUID AdapterLuid;
  UINT Flags;
};

constexpr UINT DXGI_ENUM_MODES_INTERLACED = 1;
constexpr UINT DXGI_ENUM_MODES_SCALING = 2;

constexpr UINT DXGI_PRESENT_TEST = 1;

// Calls go through the virtual table, so the order of the methods here and in the derived
// interfaces is part of the contract: inserting or reordering one breaks callers that were built
// earlier.
class IDXGIObject : public IUnknown {
 public:
  virtual HRESULT GetParent(REFIID riid, void** ppParent) = 0;
};

class IDXGIDeviceSubObject : public IDXGIObject {
 public:
  virtual HRESULT GetDevice(REFIID riid, void** ppDevice) = 0;
};

class IDXGIOutput : public IDXGIObject {
 public:
  // With pDesc NULL, *pNumModes receives the count; otherwise up to
  // *pNumModes modes are written (DXGI_ERROR_MORE_DATA when that is too few).
  virtual HRESULT GetDisplayModeList(DXGI_FORMAT EnumFormat, UINT Flags, UINT* pNumModes, DXGI_MODE_DESC* pDesc) = 0;
};

class IDXGIAdapter : public IDXGIObject {
 public:
  // Outputs are counted from 0; a caller raises the index until it gets DXGI_ERROR_NOT_FOUND.
  virtual HRESULT EnumOutputs(UINT Output, IDXGIOutput** ppOutput) = 0;
};

class IDXGIAdapter1 : public IDXGIAdapter {
 public:
  virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) = 0;
};

class IDXGISwapChain : public IDXGIDeviceSubObject {
 public:
  virtual HRESULT Present(UINT SyncInterval, UINT Flags) = 0;
  virtual HRESULT GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) = 0;
  virtual HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput* pTarget) = 0;
  virtual HRESULT GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) = 0;
  virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* pDesc) = 0;
  virtual HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                                UINT SwapChainFlags) = 0;
  virtual HRESULT ResizeTarget(const DXGI_MODE_DESC* pNewTargetParameters) = 0;
  virtual HRESULT GetLastPresentCount(UINT* pLastPresentCount) = 0;
};

class IDXGIFactory : public IDXGIObject {
 public:
  // The device arrives as a bare IUnknown, so an implementation has to find out for itself whether
  // it is one it can use.
  virtual HRESULT CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) = 0;
};

class IDXGIFactory1 : public IDXGIFactory {
 public:
  virtual HRESULT EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) = 0;
};

class IDXGIDevice : public IDXGIObject {
 public:
  virtual HRESULT GetAdapter(IDXGIAdapter** pAdapter) = 0;
};

class IDXGIDevice1 : public IDXGIDevice {
 public:
  virtual HRESULT SetMaximumFrameLatency(UINT MaxLatency) = 0;
  virtual HRESULT GetMaximumFrameLatency(UINT* pMaxLatency) = 0;
};

extern "C" {
// C linkage keeps the name unmangled, so it can be looked up as a string. The pointer type below
// must keep the same signature, as nothing checks a looked-up function against it.
HRESULT CreateDXGIFactory1(REFIID riid, void** ppFactory);
using PFN_CREATE_DXGI_FACTORY1 = HRESULT (*)(REFIID riid, void** ppFactory);
}

#pragma GCC visibility pop
