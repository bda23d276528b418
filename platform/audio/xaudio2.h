#pragma once
// The voice-graph audio engine the XAudio2 driver calls: the engine (a COM
// class), one mastering voice that plays through the audio output
// (platform/audio/output.h), and source voices fed with queued buffers that
// call their client back at each buffer's end. The objects live in the
// stand-in module "xaudio2_7.dll" (libkxaudio2.so, platform/audio/xaudio2),
// created through CoCreateInstance with the engine's class id.
//
// The identifiers are this project's own.
#include "platform/audio/com.h"
#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr CLSID CLSID_XAudio2{0x6B657303, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11}};
constexpr IID IID_IXAudio2{0x6B657303, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12}};

constexpr UINT32 XAUDIO2_DEFAULT_PROCESSOR = 0x00000001;
constexpr UINT32 XAUDIO2_DEFAULT_CHANNELS = 0;
constexpr UINT32 XAUDIO2_DEFAULT_SAMPLERATE = 0;
constexpr UINT32 XAUDIO2_COMMIT_NOW = 0;
constexpr UINT32 XAUDIO2_END_OF_STREAM = 0x0040;
constexpr float XAUDIO2_MAX_FREQ_RATIO = 1024.0f;
// Buffers a source voice queues at most.
constexpr UINT32 XAUDIO2_MAX_QUEUED_BUFFERS = 64;

// One buffer handed to a source voice; the caller keeps its audio data
// alive until the buffer has ended or been flushed.
struct XAUDIO2_BUFFER {
  UINT32 Flags;
  UINT32 AudioBytes;
  const BYTE* pAudioData;
  UINT32 PlayBegin;
  UINT32 PlayLength;
  UINT32 LoopBegin;
  UINT32 LoopLength;
  UINT32 LoopCount;
  void* pContext;
};

struct XAUDIO2_VOICE_STATE {
  void* pCurrentBufferContext;
  // Buffers queued, the one playing included.
  UINT32 BuffersQueued;
  UINT64 SamplesPlayed;
};

// What a source voice calls on the engine's own thread. The engine holds
// none of its locks while it calls.
class IXAudio2VoiceCallback {
 public:
  virtual void OnVoiceProcessingPassStart(UINT32 bytesRequired) = 0;
  virtual void OnVoiceProcessingPassEnd() = 0;
  virtual void OnStreamEnd() = 0;
  virtual void OnBufferStart(void* bufferContext) = 0;
  virtual void OnBufferEnd(void* bufferContext) = 0;
  virtual void OnLoopEnd(void* bufferContext) = 0;
  virtual void OnVoiceError(void* bufferContext, HRESULT error) = 0;

 protected:
  ~IXAudio2VoiceCallback() = default;
};

// Voices belong to their engine: DestroyVoice ends one (no callback of it
// runs once it returns); releasing the engine ends those left.
class IXAudio2Voice {
 public:
  virtual void DestroyVoice() = 0;

 protected:
  ~IXAudio2Voice() = default;
};

class IXAudio2MasteringVoice : public IXAudio2Voice {
 protected:
  ~IXAudio2MasteringVoice() = default;
};

class IXAudio2SourceVoice : public IXAudio2Voice {
 public:
  virtual HRESULT Start(UINT32 flags, UINT32 operationSet) = 0;
  virtual HRESULT Stop(UINT32 flags, UINT32 operationSet) = 0;
  // The buffer is copied; its audio data is not.
  virtual HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void* bufferWma) = 0;
  // Drops the queued buffers that are not playing.
  virtual HRESULT FlushSourceBuffers() = 0;
  virtual void GetState(XAUDIO2_VOICE_STATE* state) = 0;

 protected:
  ~IXAudio2SourceVoice() = default;
};

class IXAudio2 : public IUnknown {
 public:
  virtual HRESULT Initialize(UINT32 flags, UINT32 processor) = 0;
  // One mastering voice per engine; it opens the audio output at the rate
  // and channels asked for (0: 44100 Hz, 2 channels).
  virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 inputChannels, UINT32 inputSampleRate,
                                       UINT32 flags, UINT32 deviceIndex, const void* effectChain) = 0;
  // A source voice of 16-bit PCM or 32-bit float at the mastering voice's
  // rate (the engine converts no rates).
  virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags,
                                    float maxFrequencyRatio, IXAudio2VoiceCallback* callback, const void* sendList,
                                    const void* effectChain) = 0;
  virtual HRESULT StartEngine() = 0;
  virtual void StopEngine() = 0;
};

// The engine made and initialised in one call, as a client does.
inline HRESULT XAudio2Create(IXAudio2** engine, UINT32 flags, UINT32 processor) {
  if (!engine) return E_POINTER;
  *engine = nullptr;
  IXAudio2* made = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  hr = made->Initialize(flags, processor);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *engine = made;
  return S_OK;
}

}  // namespace sndapi

#pragma GCC visibility pop
