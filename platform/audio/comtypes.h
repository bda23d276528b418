#pragma once
// The scalar types, result codes, identifiers and the reference-counted
// object base that the sound interfaces of this layer are made of (the
// waveOut, DirectSound, WASAPI, XAudio2 and "Avrt.dll" shapes the sound
// plug-ins call). They live in namespace sndapi so that they never meet the
// Direct3D layer's declarations of the same names.
//
// Interfaces and classes are told apart by 128-bit identifiers, printed
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" where they are logged.
#include <atomic>
#include <cstdint>
#include <string>

#pragma GCC visibility push(default)

namespace sndapi {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using FLOAT = float;
using HRESULT = int32_t;
using MMRESULT = uint32_t;
using HANDLE = void*;
using LPVOID = void*;
using WCHAR = char16_t;
using REFERENCE_TIME = int64_t;  // in units of 100 ns

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

constexpr HRESULT HResult(uint32_t code) { return static_cast<HRESULT>(code); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// General results.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HResult(0x80004002u);
constexpr HRESULT E_POINTER = HResult(0x80004003u);
constexpr HRESULT E_FAIL = HResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HResult(0x8007000Eu);
constexpr HRESULT E_HANDLE = HResult(0x80070006u);
constexpr HRESULT E_INVALIDARG = HResult(0x80070057u);
constexpr HRESULT E_NOTFOUND = HResult(0x80070490u);  // e.g. no default endpoint

// Object creation.
constexpr HRESULT RPC_E_CHANGED_MODE = HResult(0x80010106u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HResult(0x80040110u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HResult(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = HResult(0x800401F0u);

// The audio client.
constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = HResult(0x88890001u);
constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = HResult(0x88890002u);
constexpr HRESULT AUDCLNT_E_WRONG_ENDPOINT_TYPE = HResult(0x88890003u);
constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = HResult(0x88890004u);
constexpr HRESULT AUDCLNT_E_NOT_STOPPED = HResult(0x88890005u);
constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = HResult(0x88890006u);
constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = HResult(0x88890007u);
constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = HResult(0x88890008u);
constexpr HRESULT AUDCLNT_E_INVALID_SIZE = HResult(0x88890009u);
constexpr HRESULT AUDCLNT_E_DEVICE_IN_USE = HResult(0x8889000Au);
constexpr HRESULT AUDCLNT_E_BUFFER_OPERATION_PENDING = HResult(0x8889000Bu);
constexpr HRESULT AUDCLNT_E_SERVICE_NOT_RUNNING = HResult(0x88890010u);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED = HResult(0x88890011u);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = HResult(0x88890014u);
constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_ERROR = HResult(0x88890016u);
constexpr HRESULT AUDCLNT_E_BUFFER_ERROR = HResult(0x88890018u);

// The XAudio2 engine.
constexpr HRESULT XAUDIO2_E_INVALID_CALL = HResult(0x88960001u);
constexpr HRESULT XAUDIO2_E_XMA_DECODER_ERROR = HResult(0x88960002u);
constexpr HRESULT XAUDIO2_E_XAPO_CREATION_FAILED = HResult(0x88960003u);
constexpr HRESULT XAUDIO2_E_DEVICE_INVALIDATED = HResult(0x88960004u);

// waveOut results.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string GuidText(const GUID& guid);

// The interface every object of these shapes starts with.
constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Reference counting and interface look-up for an object with one or more
// interfaces: one AddRef, Release and QueryInterface serve them all.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return m_refs.load(std::memory_order_acquire); }

 protected:
  ComObject() = default;
  ~ComObject() override = default;

  // The common tail of QueryInterface: found is the interface pointer for
  // the identifier asked for, or null.
  HRESULT Answer(void* found, void** out) {
    if (!out) return E_POINTER;
    *out = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

}  // namespace sndapi

#pragma GCC visibility pop
