#include "platform/audio/xaudio2engine.h"

#include <mutex>
#include <optional>

namespace plat {
namespace {

struct EngineState {
  std::mutex lock;
  std::optional<XAudio2Engine> forced;
};

EngineState& TheEngineState() {
  static auto* state = new EngineState();
  return *state;
}

}  // namespace

XAudio2Engine CurrentXAudio2Engine() {
  EngineState& s = TheEngineState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.forced.value_or(XAudio2Engine{});
}

void OverrideXAudio2Engine(const XAudio2Engine& engine) {
  EngineState& s = TheEngineState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced = engine;
}

void ClearXAudio2EngineOverride() {
  EngineState& s = TheEngineState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced.reset();
}

}  // namespace plat
