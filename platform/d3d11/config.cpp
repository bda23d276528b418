// The configuration the layer runs with: defaults, or what a test set.
#include <mutex>

#include "platform/d3d11/testhooks.h"

namespace kd3d11 {
namespace {

struct ConfigStore {
  std::mutex lock;
  Config config;
};

ConfigStore& Store() {
  // The function-local static is built on first call, and C++ guarantees that this happens once
  // even when threads race to it.
  static ConfigStore store;
  return store;
}

DXGI_MODE_DESC Mode(UINT width, UINT height) {
  // The {60, 1} is the refresh rate as a fraction, so each mode runs at 60 Hz.
  return {width,
          height,
          {60, 1},
          DXGI_FORMAT_B8G8R8A8_UNORM,
          DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
          DXGI_MODE_SCALING_UNSPECIFIED};
}

}  // namespace

std::vector<DXGI_MODE_DESC> Config::DefaultOutputModes() {
  return {Mode(1024, 768), Mode(1280, 720), Mode(1280, 1024), Mode(1600, 900), Mode(1920, 1080)};
}

Config GetConfig() {
  ConfigStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  // The returned copy is made before the guard unlocks, so a concurrent SetConfig cannot change it
  // halfway.
  return store.config;
}

void SetConfig(const Config& config) {
  ConfigStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  store.config = config;
}

void ResetConfig() { SetConfig(Config()); }

}  // namespace kd3d11
