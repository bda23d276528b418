/*
 * Mixes the queued buffers of started source voices into each period the audio output asks for,
 * and tells clients on a separate thread when a buffer has run out. Buffers enter a voice's queue
 * in SubmitSourceBuffer; Supply drains them through MixInto and leaves a notice for each finished
 * one, and NoticeLoop turns the notices into callbacks. All of this shares m_lock, which is let go
 * before a client is called. Initialize must come first, then the mastering voice, then source
 * voices at its rate.
 */
#include "platform/audio/xaudio2/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/audio/audiolog.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/standin.h"
#include "platform/audio/xaudio2engine.h"

namespace xaudio2 {
namespace {

constexpr uint32_t kDefaultChannels = 2;
constexpr uint32_t kDefaultRate = 44100;
// The output's period: a hundredth of a second.
constexpr uint32_t kPeriodsPerSecond = 100;
// A settle waits in slices so that it sees a voice stopped meanwhile; all
// of them together bound it against a client thread that has gone.
constexpr uint32_t kSettleSliceMs = 20;
// 500 slices of 20 ms bound the wait for one event at about 10 seconds.
constexpr uint32_t kSettleSlices = 500;

// Records the call in the journal and gives back the result forced on it. Callers go on only when
// that is zero; the void methods ignore it.
HRESULT Armed(const char* call, const std::string& detail = std::string()) {
  return static_cast<HRESULT>(plat::RecordApiCall(call, detail));
}

}  // namespace

// --- source voice ---------------------------------------------------------

HRESULT SourceVoice::Start(UINT32, UINT32) {
  if (const HRESULT forced = Armed("IXAudio2SourceVoice::Start")) return forced;
  std::lock_guard<std::mutex> guard(m_engine.m_lock);
  m_started = true;
  return S_OK;
}

HRESULT SourceVoice::Stop(UINT32, UINT32) {
  if (const HRESULT forced = Armed("IXAudio2SourceVoice::Stop")) return forced;
  std::lock_guard<std::mutex> guard(m_engine.m_lock);
  m_started = false;
  // Lets a settle under way give up. The queue and the head's played count stay, so a later Start
  // resumes in mid-buffer.
  ++m_engine.m_changes;
  return S_OK;
}

HRESULT SourceVoice::SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const void*) {
  // Locked before the journal entry, unlike in Start and Stop, because the detail reads the
  // queue's length.
  std::lock_guard<std::mutex> guard(m_engine.m_lock);
  const std::string detail =
      buffer ? plat::ApiDetail("data=%p bytes=%u queued=%zu", static_cast<const void*>(buffer->pAudioData), buffer->AudioBytes,
                       m_queue.size())
             : std::string("no buffer");
  if (const HRESULT forced = Armed("IXAudio2SourceVoice::SubmitSourceBuffer", detail)) return forced;
  // Whole frames only: with a block of 4 bytes, 4096 bytes make 1024 frames and 4098 are refused.
  if (!buffer || !buffer->pAudioData || buffer->AudioBytes < m_blockAlign || buffer->AudioBytes % m_blockAlign != 0)
    return XAUDIO2_E_INVALID_CALL;
  if (m_queue.size() >= XAUDIO2_MAX_QUEUED_BUFFERS) return XAUDIO2_E_INVALID_CALL;
  // Only the pointer is kept, so the client must leave the audio data in place until the buffer
  // has left the queue.
  m_queue.push_back(Queued{buffer->pAudioData, buffer->AudioBytes / m_blockAlign, 0, buffer->pContext});
  return S_OK;
}

// With three buffers queued and 100 frames of the first played, one stays; if none of the first
// was played, the queue ends up empty.
HRESULT SourceVoice::FlushSourceBuffers() {
  if (const HRESULT forced = Armed("IXAudio2SourceVoice::FlushSourceBuffers")) return forced;
  std::lock_guard<std::mutex> guard(m_engine.m_lock);
  // A buffer partly played stays; the others go without a callback.
  const bool keepHead = !m_queue.empty() && m_queue.front().played > 0;
  while (m_queue.size() > (keepHead ? 1u : 0u)) m_queue.pop_back();
  ++m_engine.m_changes;
  return S_OK;
}

void SourceVoice::GetState(XAUDIO2_VOICE_STATE* state) {
  Armed("IXAudio2SourceVoice::GetState");
  if (!state) return;
  std::lock_guard<std::mutex> guard(m_engine.m_lock);
  // A null context may also be one the client submitted, so only BuffersQueued tells an empty
  // queue.
  state->pCurrentBufferContext = m_queue.empty() ? nullptr : m_queue.front().context;
  state->BuffersQueued = static_cast<UINT32>(m_queue.size());
  // Counts frames, not single channel values, over the voice's whole life; stopping and flushing
  // do not reset it.
  state->SamplesPlayed = m_samplesPlayed;
}

void SourceVoice::DestroyVoice() {
  Armed("IXAudio2SourceVoice::DestroyVoice");
  // Deletes this voice, so nothing after the call may touch a member.
  m_engine.EndSourceVoice(this);
}

// Runs under the caller's m_lock. It adds to what out holds, which is how several voices sum.
// Asked for 441 frames with 300 left in the head and 1000 in the next buffer, it takes 300, drops
// the head, takes 141 more and answers 441.
uint32_t SourceVoice::MixInto(float* out, uint32_t frames, uint32_t channels, std::vector<void*>* ended) {
  uint32_t done = 0;
  while (done < frames && !m_queue.empty()) {
    Queued& head = m_queue.front();
    const uint32_t n = std::min(frames - done, head.frames - head.played);
    for (uint32_t i = 0; i < n; ++i) {
      const BYTE* frame = head.data + static_cast<size_t>(head.played + i) * m_blockAlign;
      float* to = out + static_cast<size_t>(done + i) * channels;
      // Channels a voice has beyond the output's count are left out.
      for (uint32_t c = 0; c < channels; ++c) {
        // A mono voice is heard on every channel; channels a voice lacks
        // are silent.
        if (c < m_layout.channels)
          to[c] += plat::SampleOfFrame(frame, m_layout, c);
        else if (m_layout.channels == 1)
          to[c] += plat::SampleOfFrame(frame, m_layout, 0);
      }
    }
    head.played += n;
    done += n;
    m_samplesPlayed += n;
    if (head.played == head.frames) {
      // The context is saved first, as head refers into the queue and dies with the pop.
      ended->push_back(head.context);
      m_queue.pop_front();
    }
  }
  return done;
}

// --- mastering voice ------------------------------------------------------

void MasteringVoice::DestroyVoice() {
  Armed("IXAudio2MasteringVoice::DestroyVoice");
  m_engine.EndMasteringVoice();
}

// --- engine ---------------------------------------------------------------

Engine::~Engine() {
  // Works on a copy, since EndSourceVoice takes m_lock itself and erases from m_sources. The
  // thread is stopped last because ending a voice may wait for its callback to finish there.
  std::vector<SourceVoice*> sources;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    sources = m_sources;
  }
  for (SourceVoice* voice : sources) EndSourceVoice(voice);
  EndMasteringVoice();
  StopThread();
}

HRESULT Engine::QueryInterface(REFIID iid, void** out) {
  return Answer(iid == IID_IUnknown || iid == IID_IXAudio2 ? static_cast<IXAudio2*>(this) : nullptr, out);
}

HRESULT Engine::Initialize(UINT32 flags, UINT32 processor) {
  if (const HRESULT forced = Armed("IXAudio2::Initialize", plat::ApiDetail("flags=0x%x processor=0x%x", flags, processor)))
    return forced;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_initialized) return XAUDIO2_E_INVALID_CALL;
  if (!m_thread.Start([this] { return NoticeLoop(); }, "XAudio2 Engine")) return E_FAIL;
  // EndSourceVoice compares with this id to recognise a call made from inside a callback.
  m_threadId = m_thread.Id();
  m_initialized = true;
  return S_OK;
}

HRESULT Engine::CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 inputChannels, UINT32 inputSampleRate,
                                     UINT32 flags, UINT32 deviceIndex, const void*) {
  // Cleared before any check, so a failed call leaves the caller with null.
  if (voice) *voice = nullptr;
  if (const HRESULT forced = Armed("IXAudio2::CreateMasteringVoice",
                                   plat::ApiDetail("channels=%u rate=%u flags=0x%x device=%u", inputChannels,
                                           inputSampleRate, flags, deviceIndex)))
    return forced;
  if (!voice) return E_POINTER;
  const uint32_t channels = inputChannels == XAUDIO2_DEFAULT_CHANNELS ? kDefaultChannels : inputChannels;
  const uint32_t rate = inputSampleRate == XAUDIO2_DEFAULT_SAMPLERATE ? kDefaultRate : inputSampleRate;
  if (channels > 8 || rate < 8000 || rate > 192000 || deviceIndex != 0) return E_INVALIDARG;
  auto* made = new (std::nothrow) MasteringVoice(*this);
  if (!made) return E_OUTOFMEMORY;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // One mastering voice at a time, and none before Initialize has started the thread.
    if (!m_initialized || m_mastering) {
      delete made;
      return XAUDIO2_E_INVALID_CALL;
    }
    // Filled in before the output opens, so that the first Supply finds the channel count and the
    // stalled flag.
    m_mastering = made;
    m_channels = channels;
    m_rate = rate;
    // Clock mode and stall are read once here; a later change is seen only when the next mastering
    // voice is made.
    m_stepped = plat::CurrentAudioClock() == plat::AudioClock::kStepped;
    m_stalled = plat::CurrentXAudio2Engine().stalled;
  }
  plat::AudioOutputFormat format;
  format.sample = plat::AudioSample::kFloat32;
  format.channels = channels;
  format.rate = rate;
  // 44100 gives 441 frames; the division rounds down, so 22050 gives 220.
  format.periodFrames = rate / kPeriodsPerSecond;
  // The output's thread (or a test stepping it) waits for the engine's
  // thread, which waits for the threads its callbacks woke.
  if (!plat::OpenAudioOutput(
          format, [this](void* destination, uint32_t frames) { return Supply(destination, frames); }, &m_wake)) {
    plat::AudioLog("xaudio2: the audio output did not open");
    std::lock_guard<std::mutex> guard(m_lock);
    // Taken back so that a later call may try again.
    m_mastering = nullptr;
    delete made;
    return XAUDIO2_E_DEVICE_INVALIDATED;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputOpen = true;
  }
  *voice = made;
  return S_OK;
}

HRESULT Engine::CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags,
                                  float maxFrequencyRatio, IXAudio2VoiceCallback* callback, const void*,
                                  const void*) {
  if (voice) *voice = nullptr;
  SampleLayout layout;
  const bool described = DescribeFormat(format, &layout);
  const std::string detail =
      described ? plat::ApiDetail("%s channels=%u rate=%u flags=0x%x ratio=%.1f callback=%s", layout.isFloat ? "float" : "pcm16",
                          layout.channels, layout.rate, flags, static_cast<double>(maxFrequencyRatio),
                          callback ? "yes" : "no")
                : std::string("unplayable format");
  if (const HRESULT forced = Armed("IXAudio2::CreateSourceVoice", detail)) return forced;
  if (!voice) return E_POINTER;
  if (!described) return XAUDIO2_E_INVALID_CALL;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
  if (!(maxFrequencyRatio >= 1.0f / XAUDIO2_MAX_FREQ_RATIO && maxFrequencyRatio <= XAUDIO2_MAX_FREQ_RATIO))
    return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_lock);
  // Voices are mixed frame for frame without resampling, so a 48000 voice cannot join a 44100 mix.
  if (!m_mastering || layout.rate != m_rate) return XAUDIO2_E_INVALID_CALL;
  auto* made = new (std::nothrow) SourceVoice(*this, layout, format->nBlockAlign, callback);
  if (!made) return E_OUTOFMEMORY;
  // The list is what Supply mixes from; the new voice is skipped there until its Start.
  m_sources.push_back(made);
  *voice = made;
  return S_OK;
}

HRESULT Engine::StartEngine() {
  if (const HRESULT forced = Armed("IXAudio2::StartEngine")) return forced;
  std::lock_guard<std::mutex> guard(m_lock);
  // m_running is true from the outset, so this matters only after a StopEngine.
  m_running = true;
  return S_OK;
}

void Engine::StopEngine() {
  Armed("IXAudio2::StopEngine");
  std::lock_guard<std::mutex> guard(m_lock);
  // Supply then leaves the queues untouched, and the voices keep their places and started state.
  m_running = false;
}

uint32_t Engine::Supply(void* destination, uint32_t frames) {
  bool ended = false;
  // Without a started voice the silence is meant; with one, the frames past
  // what the best fed voice had are a dropout (its queue ran dry).
  uint32_t supplied = frames;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // No queue moves while stalled, so no notice arises either.
    if (m_stalled) return 0;
    if (!m_running) return frames;  // silence
    auto* out = static_cast<float*>(destination);
    std::vector<void*> contexts;
    bool started = false;
    uint32_t most = 0;
    for (SourceVoice* voice : m_sources) {
      if (!voice->m_started) continue;
      started = true;
      contexts.clear();
      // The best fed voice decides: of 441 frames asked, voices with 300 and 100 give 300, a
      // dropout of 141.
      most = std::max(most, voice->MixInto(out, frames, m_channels, &contexts));
      for (void* context : contexts) m_notices.push_back(Notice{voice, context});
      ended = ended || !contexts.empty();
    }
    if (started) supplied = most;
  }
  // One Set may stand for several notices, which is why NoticeLoop empties the deque before it
  // waits again.
  if (ended) m_wake.Set();
  return supplied;
}

uint32_t Engine::NoticeLoop() {
  for (;;) {
    m_wake.Wait();
    for (;;) {
      Notice notice{};
      uint64_t changes = 0;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // Checked ahead of the deque, so notices still pending at shutdown are dropped.
        if (m_stopping) return 0;
        if (m_notices.empty()) break;
        notice = m_notices.front();
        m_notices.pop_front();
        // Set under the same lock as the pop: EndSourceVoice either finds the notice still queued
        // and removes it, or sees its voice here and waits.
        m_calling = notice.voice;
        // Read before the callback, so that a Stop made in answer to it already counts as a
        // change.
        changes = m_changes;
      }
      plat::RecordApiCall("IXAudio2VoiceCallback::OnBufferEnd");
      plat::EventSetRecorder woken;
      // Called without m_lock, as the client may submit, stop or destroy from here. The voice may
      // be gone afterwards, so notice.voice is not used again.
      if (notice.voice->m_callback) notice.voice->m_callback->OnBufferEnd(notice.context);
      bool stepped = false;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // Cleared before the settle, so a thread ending this voice need not wait for that as well.
        m_calling = nullptr;
        stepped = m_stepped;
      }
      m_callDone.notify_all();
      if (stepped)
        for (HANDLE event : woken.Handles()) SettleWoken(event, changes);
    }
  }
}

void Engine::SettleWoken(HANDLE event, uint64_t changes) {
  plat::Event* waitable = plat::RetainEventHandle(event);
  for (uint32_t i = 0; i < kSettleSlices; ++i) {
    if (waitable->AwaitBlockedWaiters(1, kSettleSliceMs)) break;
    std::lock_guard<std::mutex> guard(m_lock);
    // A stopped voice's client may never wait on the event again; without this check the settle
    // would run to its full bound.
    if (m_stopping || m_changes != changes) break;
  }
  plat::ReleaseEventHandle(event);
}

void Engine::EndSourceVoice(SourceVoice* voice) {
  {
    std::unique_lock<std::mutex> guard(m_lock);
    auto it = std::find(m_sources.begin(), m_sources.end(), voice);
    // Only the caller that takes the voice out of the list goes on to delete it.
    if (it == m_sources.end()) return;
    m_sources.erase(it);
    // Notices hold bare pointers, so those still queued must go before the voice does.
    m_notices.erase(std::remove_if(m_notices.begin(), m_notices.end(),
                                   [voice](const Notice& n) { return n.voice == voice; }),
                    m_notices.end());
    ++m_changes;
    // No callback of the voice runs once it is gone (unless it is ended
    // from inside its own callback).
    if (std::this_thread::get_id() != m_threadId)
      m_callDone.wait(guard, [&] { return m_calling != voice; });
  }
  delete voice;
}

void Engine::EndMasteringVoice() {
  MasteringVoice* voice = nullptr;
  bool close = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Both members are taken and cleared in one step, so a second call, such as the destructor's
    // after DestroyVoice, finds nothing to close or delete.
    voice = m_mastering;
    m_mastering = nullptr;
    close = m_outputOpen;
    m_outputOpen = false;
  }
  // Not under the lock: closing joins the output's pump, which may be
  // waiting for it in Supply.
  if (close) plat::CloseAudioOutput();
  delete voice;
}

void Engine::StopThread() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set before the wake, so that the woken thread sees it; a settle under way also ends on it.
    m_stopping = true;
  }
  m_wake.Set();
  m_thread.Join();
}

}  // namespace xaudio2

// Exported with C linkage, so the module's users can find it under its plain name.
extern "C" __attribute__((visibility("default"))) sndapi::HRESULT KesCreateComObject(const sndapi::CLSID* clsid,
                                                                                   const sndapi::IID* iid,
                                                                                   void** object) {
  return plat::CreateComObjectOf<xaudio2::Engine>(sndapi::CLSID_XAudio2, clsid, iid, object);
}
