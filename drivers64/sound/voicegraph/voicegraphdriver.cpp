#include "drivers64/sound/voicegraph/voicegraphdriver.h"

#include "drivers64/sound/common/pluginlog.h"
#include "platform/audio/com.h"

using soundplugin::WriteLog;

GKVoicegraphDriver::GKVoicegraphDriver(GKWindowHandle window)
    : GKSessionmixDriver(window, kVoicegraphLog, "Voicegraph") {
  // Zero frames would divide the ring's index by zero, huge ones overflow
  // the sample memory.
  if (m_framesize < kMinFrameSize || m_framesize > kMaxFrameSize) {
    WriteLog(kVoicegraphLog, true, "framesize %d is outside %d..%d; using 2048.\n", m_framesize, kMinFrameSize,
             kMaxFrameSize);
    m_framesize = 2048;
  }
  if (m_numframes < kMinNumFrames || m_numframes > kMaxNumFrames) {
    WriteLog(kVoicegraphLog, true, "numframes %d is outside %d..%d; using 3.\n", m_numframes, kMinNumFrames,
             kMaxNumFrames);
    m_numframes = 3;
  }
  // Can the engine be made here?
  const sndapi::HRESULT com = sndapi::CoInitializeEx(nullptr, sndapi::COINIT_MULTITHREADED);
  sndapi::IXAudio2* engine = nullptr;
  const sndapi::HRESULT hr = sndapi::XAudio2Create(&engine, 0, sndapi::XAUDIO2_DEFAULT_PROCESSOR);
  if (sndapi::SUCCEEDED(hr)) {
    engine->Release();
  } else {
    WriteLog(kVoicegraphLog, true, "XAudio2Create() failed: 0x%08x\n", static_cast<unsigned>(hr));
    m_isvista = 0;
  }
  if (sndapi::SUCCEEDED(com)) sndapi::CoUninitialize();
}

GKVoicegraphDriver::~GKVoicegraphDriver() {
  // A render thread still running uses the ring: it ends before the ring
  // goes (the sessionmix part's own Shutdown follows).
  try {
    if (HasRenderThread()) Stop();
  } catch (...) {
  }
}

int32_t GKVoicegraphDriver::Start(int32_t mode, int32_t rate, SoundCallback* callback) {
  // A thread still running plays from the ring about to be replaced.
  if (HasRenderThread()) GKSessionmixDriver::Stop();
  const size_t channels = ChannelsOfMode(mode);
  const auto framesize = static_cast<size_t>(m_framesize);
  const auto numframes = static_cast<size_t>(m_numframes);
  m_samples.assign(channels * framesize * numframes, 0.0f);
  m_buffers.assign(numframes, sndapi::XAUDIO2_BUFFER{});
  return GKSessionmixDriver::Start(mode, rate, callback);
}
