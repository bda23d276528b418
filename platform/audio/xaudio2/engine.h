#pragma once
// The engine behind the COM object of "xaudio2_7.dll": its voices, the
// audio output its mastering voice opens, and its own thread, which calls
// the source voices' clients back at each buffer's end. Every member under
// m_lock unless said otherwise; no client is called while it is held.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/xaudio2.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace xaudio2 {

using namespace sndapi;

class Engine;

class SourceVoice final : public IXAudio2SourceVoice {
 public:
  SourceVoice(Engine& engine, const SampleLayout& layout, uint32_t blockAlign, IXAudio2VoiceCallback* callback)
      : m_engine(engine), m_layout(layout), m_blockAlign(blockAlign), m_callback(callback) {}

  HRESULT Start(UINT32 flags, UINT32 operationSet) override;
  HRESULT Stop(UINT32 flags, UINT32 operationSet) override;
  HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void* bufferWma) override;
  HRESULT FlushSourceBuffers() override;
  void GetState(XAUDIO2_VOICE_STATE* state) override;
  void DestroyVoice() override;

 private:
  friend class Engine;
  struct Queued {
    const BYTE* data;
    uint32_t frames;
    uint32_t played;  // frames of it already played
    void* context;
  };
  // Adds up to frames frames of the queued buffers to out (channels per
  // frame), ending buffers as they run out: their contexts go to ended.
  // Answers the frames it had.
  uint32_t MixInto(float* out, uint32_t frames, uint32_t channels, std::vector<void*>* ended);

  Engine& m_engine;
  const SampleLayout m_layout;
  const uint32_t m_blockAlign;
  IXAudio2VoiceCallback* const m_callback;
  bool m_started = false;
  std::deque<Queued> m_queue;
  uint64_t m_samplesPlayed = 0;
};

class MasteringVoice final : public IXAudio2MasteringVoice {
 public:
  explicit MasteringVoice(Engine& engine) : m_engine(engine) {}
  void DestroyVoice() override;

 private:
  Engine& m_engine;
};

class Engine final : public ComObject<IXAudio2> {
 public:
  Engine() = default;
  ~Engine() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT Initialize(UINT32 flags, UINT32 processor) override;
  HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 inputChannels, UINT32 inputSampleRate,
                               UINT32 flags, UINT32 deviceIndex, const void* effectChain) override;
  HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags,
                            float maxFrequencyRatio, IXAudio2VoiceCallback* callback, const void* sendList,
                            const void* effectChain) override;
  HRESULT StartEngine() override;
  void StopEngine() override;

 private:
  friend class SourceVoice;
  friend class MasteringVoice;
  struct Notice {
    SourceVoice* voice;
    void* context;
  };

  // What the audio output asks for: one period of the voices' mix.
  uint32_t Supply(void* destination, uint32_t frames);
  // The engine's thread: calls the clients back, one notice at a time.
  uint32_t NoticeLoop();
  // Stepped clock: waits (bounded) until the thread a callback woke is
  // blocked again, so that what it does in answer is done before the next
  // period is taken.
  void SettleWoken(HANDLE event, uint64_t changes);
  void EndSourceVoice(SourceVoice* voice);
  void EndMasteringVoice();
  void StopThread();

  std::mutex m_lock;
  std::condition_variable m_callDone;
  bool m_initialized = false;
  bool m_running = true;  // StartEngine / StopEngine
  MasteringVoice* m_mastering = nullptr;
  uint32_t m_channels = 0;
  uint32_t m_rate = 0;
  bool m_outputOpen = false;
  bool m_stepped = false;
  bool m_stalled = false;
  std::vector<SourceVoice*> m_sources;
  std::deque<Notice> m_notices;
  SourceVoice* m_calling = nullptr;  // the voice whose client the thread is calling
  uint64_t m_changes = 0;            // voices stopped, flushed or ended: a settle gives up
  bool m_stopping = false;

  plat::Event m_wake;  // the thread's only wait: the output's quiet event
  plat::Thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace xaudio2
