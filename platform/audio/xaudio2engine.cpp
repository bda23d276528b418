/*
 * Reads, overrides and clears one engine setting shared by the whole process.
 */
#include "platform/audio/xaudio2engine.h"

#include "platform/audio/standin.h"

namespace plat {
namespace {

StandInSettings<XAudio2Engine>& TheEngineSettings() {
  // Never deleted, so calls made while the process exits still find it.
  static auto* settings = new StandInSettings<XAudio2Engine>();
  return *settings;
}

}  // namespace

XAudio2Engine CurrentXAudio2Engine() { return TheEngineSettings().Current(); }
void OverrideXAudio2Engine(const XAudio2Engine& engine) { TheEngineSettings().Override(engine); }
void ClearXAudio2EngineOverride() { TheEngineSettings().Clear(); }

}  // namespace plat
