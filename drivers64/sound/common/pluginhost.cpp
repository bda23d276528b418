#include "drivers64/sound/common/pluginhost.h"

#include <atomic>

#include "include/gkinifuncs.h"

namespace soundplugin {
namespace {

// Written once at load on the loading thread, read by the audio thread as
// it logs.
std::atomic<DriverHostFuncs*> g_host{nullptr};

}  // namespace

void InitDriverHost(DriverHostFuncs* host, int32_t /*kind*/) { g_host.store(host, std::memory_order_release); }

DriverHostFuncs* Host() { return g_host.load(std::memory_order_acquire); }

GKIniFuncsIF* HostIni() {
  DriverHostFuncs* host = Host();
  return host ? host->ini : nullptr;
}

GKLogFuncsIF* HostLog() {
  DriverHostFuncs* host = Host();
  return host ? host->log : nullptr;
}

int ConfigGetInt(const char* section, const char* key, int defaultValue) {
  GKIniFuncsIF* ini = HostIni();
  return ini ? ini->GetInt(section, key, defaultValue, "config.ini") : defaultValue;
}

}  // namespace soundplugin
