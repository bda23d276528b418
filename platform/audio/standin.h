#pragma once
// What the sound interfaces' stand-in modules share: the text of a call's
// detail for the journal, a sample read from a frame of a playable format,
// the body of a module's COM factory, and the settings a test gives a
// stand-in's device.
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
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

// How a stand-in's device behaves: a test's settings while given, else the
// defaults of T.
template <class T>
class StandInSettings {
 public:
  T Current() const { return Forced().value_or(T{}); }
  // The test's settings, none when it gave none.
  std::optional<T> Forced() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_forced;
  }
  void Override(const T& settings) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_forced = settings;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_forced.reset();
  }

 private:
  mutable std::mutex m_lock;
  std::optional<T> m_forced;
};

}  // namespace plat
