#pragma once
// The sound driver on the voice-graph audio engine: the XAudio2 form of the
// sessionmix driver. One render thread per Init feeds a 32-bit float source
// voice from a ring of numframes buffers of framesize frames ([winrtsnd]),
// refilling each buffer the voice has finished as its callback wakes the
// thread. Its lines go to the host's named log "xaudio2error.log".
#include <cstdint>
#include <vector>

#include "drivers64/sound/sessionmix/sessionmixdriver.h"
#include "platform/audio/xaudio2.h"

inline constexpr const char* kVoicegraphLog = "xaudio2error.log";

class GKVoicegraphDriver final : public GKSessionmixDriver {
 public:
  // Probes the engine: a machine where it cannot be made has IsValid 0.
  explicit GKVoicegraphDriver(GKWindowHandle window);
  ~GKVoicegraphDriver() override;

  // [winrtsnd] framesize and numframes outside these bounds are replaced by
  // the defaults, with a log line.
  static constexpr int32_t kMinFrameSize = 64;
  static constexpr int32_t kMaxFrameSize = 65536;
  static constexpr int32_t kMinNumFrames = 1;
  static constexpr int32_t kMaxNumFrames = 16;

 protected:
  int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) override;
  sndapi::HRESULT RenderThread() override { return VoicegraphThreadEntry(); }

 private:
  sndapi::HRESULT VoicegraphThreadEntry();
  sndapi::HRESULT XAudio2RenderThread();
  // Fills buffer index of the ring from the host's mix.
  void FillBuffer(uint32_t index, uint32_t channels);

  // Made by each Init (the last one's freed by it, or by the destructor):
  // channels × framesize × numframes floats, and one record per buffer.
  std::vector<float> m_samples;
  std::vector<sndapi::XAUDIO2_BUFFER> m_buffers;
};
