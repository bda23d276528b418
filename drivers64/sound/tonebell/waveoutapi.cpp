/*
 * Loads the waveOut module and fills a table of function pointers from it, releasing the module on
 * destruction. Loaded answers true only when every lookup succeeded; without the module the
 * pointers stay null.
 */
#include "drivers64/sound/tonebell/waveoutapi.h"

namespace {

template <class Fn>
bool Find(plat::ModuleHandle module, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(plat::FindModuleSymbol(module, name));
  return *out != nullptr;
}

}  // namespace

WaveOutApi::WaveOutApi() : m_module(plat::LoadModule("waveout.dll")) {
  if (!m_module) return;
  bool all = true;
  // The &= does not short-circuit, so the later lookups still run after a miss.
  all &= Find(m_module, "waveOutGetNumDevs", &getNumDevs);
  all &= Find(m_module, "waveOutGetDevCapsA", &getDevCaps);
  all &= Find(m_module, "waveOutOpen", &open);
  all &= Find(m_module, "waveOutPrepareHeader", &prepare);
  all &= Find(m_module, "waveOutWrite", &write);
  all &= Find(m_module, "waveOutUnprepareHeader", &unprepare);
  all &= Find(m_module, "waveOutReset", &reset);
  all &= Find(m_module, "waveOutClose", &close);
  all &= Find(m_module, "waveOutGetErrorTextA", &errorText);
  m_loaded = all;
}

WaveOutApi::~WaveOutApi() {
  if (m_module) plat::FreeModule(m_module);
}
