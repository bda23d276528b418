// The render thread of the XAudio2 form: makes the engine, a mastering
// voice and a float source voice, queues the whole ring of buffers, then
// refills each buffer the voice has finished, in ring order, each time the
// voice's callback wakes it, until the stop flag or 2000 ms without a
// buffer's end. Failures to make the engine or a voice end the thread.
#include <algorithm>
#include <cstring>

#include "drivers64/sound/common/pluginlog.h"
#include "drivers64/sound/common/stallwatch.h"
#include "drivers64/sound/voicegraph/streamingvoicecallback.h"
#include "drivers64/sound/voicegraph/voicegraphdriver.h"
#include "platform/audio/com.h"
#include "platform/audio/kernelevent.h"

using namespace sndapi;
using soundplugin::WriteLog;

namespace {

// The maximum frequency ratio the source voice is made with.
constexpr float kMaxFrequencyRatio = 4.0f;

// What the thread holds; given back on every way out, in this order.
struct Graph {
  bool comInitialised = false;
  IXAudio2* engine = nullptr;
  IXAudio2MasteringVoice* mastering = nullptr;
  IXAudio2SourceVoice* source = nullptr;

  ~Graph() {
    if (source) source->DestroyVoice();
    // Releasing the engine ends the mastering voice.
    if (engine) engine->Release();
    if (comInitialised) CoUninitialize();
  }
};

}  // namespace

HRESULT GKVoicegraphDriver::VoicegraphThreadEntry() {
  if (!m_callback.load(std::memory_order_acquire)) return S_OK;
  return XAudio2RenderThread();
}

void GKVoicegraphDriver::FillBuffer(uint32_t index, uint32_t channels) {
  const size_t frames = static_cast<size_t>(m_framesize);
  float* at = m_samples.data() + index * frames * channels;
  size_t left = frames;
  SoundCallback* mixer = m_callback.load(std::memory_order_acquire);
  while (mixer && left > 0) {
    const int32_t n = mixer->Mix(at, kSoundSampleFloat, static_cast<int32_t>(left), static_cast<int32_t>(channels));
    if (n <= 0) break;
    const size_t written = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    at += written * channels;
    left -= written;
  }
  // A mixer that runs dry leaves silence, not what the buffer played last
  // time round.
  std::memset(at, 0, left * channels * sizeof(float));
}

HRESULT GKVoicegraphDriver::XAudio2RenderThread() {
  StreamingVoiceCallback voiceCallback;
  const WORD channels = ChannelsOfMode(m_mode);
  const WAVEFORMATEXTENSIBLE format = FloatStreamFormat(channels, static_cast<DWORD>(m_rate));
  const uint32_t numframes = static_cast<uint32_t>(m_numframes);
  if (!voiceCallback.Event()) {
    WriteLog(LogName(), true, "Failed CreateEvent()\n");
    return E_FAIL;
  }

  Graph g;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) {
    g.comInitialised = true;
    hr = XAudio2Create(&g.engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
  }
  if (FAILED(hr)) {
    WriteLog(LogName(), true, "XAudio2Create() failed: 0x%08x\n", static_cast<unsigned>(hr));
    return hr;
  }
  hr = g.engine->CreateMasteringVoice(&g.mastering, 2, static_cast<UINT32>(m_rate), 0, 0, nullptr);
  if (FAILED(hr)) {
    WriteLog(LogName(), true, "g_engine->CreateMasteringVoice() failed: 0x%08x\n", static_cast<unsigned>(hr));
    return hr;
  }
  hr = g.engine->CreateSourceVoice(&g.source, &format.Format, 0, kMaxFrequencyRatio, &voiceCallback, nullptr,
                                   nullptr);
  if (FAILED(hr)) {
    WriteLog(LogName(), true, "g_engine->CreateSourceVoice() failed: 0x%08x\n", static_cast<unsigned>(hr));
    return hr;
  }
  PublishWakeEvent(voiceCallback.Event());

  // The whole ring, silent, queued in order.
  const UINT32 bufferBytes = static_cast<UINT32>(channels) * static_cast<UINT32>(m_framesize) * 4;
  std::fill(m_samples.begin(), m_samples.end(), 0.0f);
  for (uint32_t i = 0; i < numframes; ++i) {
    m_buffers[i] = XAUDIO2_BUFFER{};
    m_buffers[i].AudioBytes = bufferBytes;
    m_buffers[i].pAudioData = reinterpret_cast<const BYTE*>(m_samples.data()) + size_t{i} * bufferBytes;
    const HRESULT submitted = g.source->SubmitSourceBuffer(&m_buffers[i], nullptr);
    if (FAILED(submitted))
      WriteLog(LogName(), true, "%d: source->SubmitSourceBuffer() failed: 0x%08x\n", static_cast<int>(i),
               static_cast<unsigned>(submitted));
  }

  hr = g.source->Start(0, XAUDIO2_COMMIT_NOW);
  if (FAILED(hr)) {
    WriteLog(LogName(), true, "source->Start() failed: 0x%08x\n", static_cast<unsigned>(hr));
    m_stop.store(true, std::memory_order_release);
  } else {
    WriteLog(LogName(), true, "XAudio2 started, entering while loop.\n");
    ReportStartup(Startup::kStarted);
  }

  uint32_t index = 0;
  soundplugin::StallWatch stall("voicegraph");
  while (!m_stop.load(std::memory_order_acquire)) {
    if (WaitForSingleObjectEx(voiceCallback.Event(), kDeviceWaitMs, kTrue) != WAIT_OBJECT_0) {
      // A device that stalled (a loaded machine, a slow device) may come
      // back: the thread goes on waiting until it is stopped.
      if (stall.Missed()) WriteLog(LogName(), true, "WaitForSingleObject timed out.\n");
      continue;
    }
    stall.Signalled();
    ResetEvent(voiceCallback.Event());
    XAUDIO2_VOICE_STATE state{};
    g.source->GetState(&state);
    if (state.BuffersQueued >= numframes) continue;
    // The free buffers are the next ones in ring order; at most the whole
    // ring is filled in one round.
    for (uint32_t round = 0; round < numframes; ++round) {
      if (m_stop.load(std::memory_order_acquire) || !m_callback.load(std::memory_order_acquire)) break;
      FillBuffer(index, channels);
      const HRESULT submitted = g.source->SubmitSourceBuffer(&m_buffers[index], nullptr);
      if (FAILED(submitted)) {
        // The buffer stays free and is the next one filled: the ring keeps
        // its order, and a voice that refuses buffers is not fed in a loop.
        WriteLog(LogName(), true, "%d: source->SubmitSourceBuffer() failed: 0x%08x\n", static_cast<int>(index),
                 static_cast<unsigned>(submitted));
        break;
      }
      g.source->GetState(&state);
      index = (index + 1) % numframes;
      if (state.BuffersQueued >= numframes) break;
    }
  }

  WriteLog(LogName(), true, "XAudio2 stopped.\n");
  g.source->Stop(0, XAUDIO2_COMMIT_NOW);
  g.source->FlushSourceBuffers();
  g.source->DestroyVoice();
  g.source = nullptr;
  PublishWakeEvent(nullptr);
  return hr;
}
