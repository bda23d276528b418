#pragma once
// What the sound interfaces' stand-in modules share: the text of a call's
// detail for the journal, a sample read from a frame of a playable format,
// and the body of a module's COM factory.
#include <cstdint>
#include <new>
#include <string>

#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"

namespace plat {

// printf into a short text (at most 159 characters).
std::string ApiDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Channel channel of a frame of 16-bit PCM or 32-bit float, as a float.
float SampleOfFrame(const uint8_t* frame, const sndapi::SampleLayout& layout, uint32_t channel);

// The body of a stand-in module's KesCreateComObject serving one class:
// makes a T and answers the interface asked for.
template <class T>
sndapi::HRESULT CreateComObjectOf(const sndapi::CLSID& served, const sndapi::CLSID* clsid, const sndapi::IID* iid,
                                  void** object) {
  using namespace sndapi;
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!clsid || !iid) return E_POINTER;
  if (*clsid != served) return REGDB_E_CLASSNOTREG;
  try {
    auto* made = new (std::nothrow) T();
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(*iid, object);
    made->Release();
    return hr;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace plat
