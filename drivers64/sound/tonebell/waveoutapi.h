#pragma once
// The waveOut functions, found by name in "waveout.dll" through the module
// loader; the module is held while the table lives.
#include "platform/audio/waveout.h"
#include "platform/module.h"

class WaveOutApi {
 public:
  WaveOutApi();
  ~WaveOutApi();
  WaveOutApi(const WaveOutApi&) = delete;
  WaveOutApi& operator=(const WaveOutApi&) = delete;

  // True when the module and every function were found.
  bool Loaded() const { return m_loaded; }

  sndapi::WaveOutGetNumDevsFn getNumDevs = nullptr;
  sndapi::WaveOutGetDevCapsAFn getDevCaps = nullptr;
  sndapi::WaveOutOpenFn open = nullptr;
  sndapi::WaveOutHeaderFn prepare = nullptr;
  sndapi::WaveOutHeaderFn write = nullptr;
  sndapi::WaveOutHeaderFn unprepare = nullptr;
  sndapi::WaveOutDeviceFn reset = nullptr;
  sndapi::WaveOutDeviceFn close = nullptr;
  sndapi::WaveOutGetErrorTextAFn errorText = nullptr;

 private:
  plat::ModuleHandle m_module = nullptr;
  bool m_loaded = false;
};
