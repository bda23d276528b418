/*
 * Sets its own manual-reset event at each buffer's end; the event stays set until the waiting
 * thread resets it.
 */
#include "drivers64/sound/voicegraph/streamingvoicecallback.h"

StreamingVoiceCallback::StreamingVoiceCallback()
    : m_event(sndapi::CreateEventA(nullptr, sndapi::kTrue, sndapi::kFalse, nullptr)) {}

StreamingVoiceCallback::~StreamingVoiceCallback() {
  if (m_event) sndapi::CloseHandle(m_event);
}

void StreamingVoiceCallback::OnBufferEnd(void*) {
  if (m_event) sndapi::SetEvent(m_event);
}
