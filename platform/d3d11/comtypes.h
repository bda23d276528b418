#pragma once
// The Windows scalar types, result codes and the reference-counted object
// base that the Direct3D 11 and DXGI interfaces of this layer are made of.
// Interfaces are told apart by small tags rather than 128-bit identifiers.
#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

using BOOL = int32_t;
using INT = int32_t;
using UINT = uint32_t;
using UINT8 = uint8_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using FLOAT = float;
using SIZE_T = size_t;
using WCHAR = char16_t;
using HRESULT = int32_t;
using HMODULE = void*;
// A window is named by the platform layer's window handle value.
using HWND = uintptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT kHResult(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = kHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = kHResult(0x80004002u);
constexpr HRESULT E_POINTER = kHResult(0x80004003u);
constexpr HRESULT E_FAIL = kHResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = kHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = kHResult(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// The tag that names an interface in QueryInterface, GetParent and GetBuffer.
struct IID {
  uint32_t tag;
  constexpr bool operator==(const IID& other) const { return tag == other.tag; }
};
using REFIID = const IID&;

constexpr IID IID_IUnknown{0x0001};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

#pragma GCC visibility pop
