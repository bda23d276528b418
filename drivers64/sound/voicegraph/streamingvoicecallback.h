#pragma once
// The voice callback of the XAudio2 driver's source voice: the engine calls
// it on its own thread, and it only sets its event at each buffer's end,
// which wakes the render thread to refill. It owns the event (manual reset,
// not set at first; null when it could not be made).
#include "platform/audio/kernelevent.h"
#include "platform/audio/xaudio2.h"

class StreamingVoiceCallback final : public sndapi::IXAudio2VoiceCallback {
 public:
  StreamingVoiceCallback();
  ~StreamingVoiceCallback();
  StreamingVoiceCallback(const StreamingVoiceCallback&) = delete;
  StreamingVoiceCallback& operator=(const StreamingVoiceCallback&) = delete;

  sndapi::HANDLE Event() const { return m_event; }

  void OnVoiceProcessingPassStart(sndapi::UINT32) override {}
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override {}
  void OnBufferStart(void*) override {}
  void OnBufferEnd(void*) override;
  void OnLoopEnd(void*) override {}
  void OnVoiceError(void*, sndapi::HRESULT) override {}

 private:
  sndapi::HANDLE m_event;
};
