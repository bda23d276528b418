/*
 * Queues a client's frames in a ring and feeds them to the audio output as float samples in the
 * device's mix format. The client fills a separate block through GetBuffer, ReleaseBuffer copies
 * it into the ring, and Supply, called by the output, takes frames from the other end and sets the
 * client's event to ask for more. Initialize must come first, and a stream made for event
 * callbacks needs SetEvent before Start. m_runLock orders starting, stopping and resetting, and is
 * taken before m_lock, which guards the queue.
 */
#include "platform/audio/mmdevapi/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audiolog.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/standin.h"
#include "platform/sync.h"

namespace mmdevapi {
namespace {

constexpr int64_t kHundredNsPerSecond = 10000000;
// What a dirty block holds in every byte (as float samples about 0.19).
constexpr uint8_t kDirtyByte = 0x3E;

}  // namespace

Stream::~Stream() {
  // The client stops the stream before it goes; this is for a stream whose
  // services outlived it.
  if (m_outputOpen) plat::CloseAudioOutput();
  // Gives back the reference SetEvent took, after the output is closed, so no delivery can still
  // be about to set the event.
  plat::ReleaseEventHandle(m_eventHandle);
}

HRESULT Stream::Initialize(const WAVEFORMATEX* format, DWORD flags, REFERENCE_TIME duration) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_initialized) return AUDCLNT_E_ALREADY_INITIALIZED;
  if (!format) return E_POINTER;
  if (duration < 0) return E_INVALIDARG;
  SampleLayout layout;
  if (!DescribeFormat(format, &layout)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
  const uint32_t period = PeriodFrames();
  // The buffer holds the duration asked for, at the device's pace, and at
  // least a few periods (a duration of 0 asks for the least).
  const int64_t asked = duration >= 2 * kHundredNsPerSecond ? int64_t{m_device.mixRate} * 2
                                                             : duration * m_device.mixRate / kHundredNsPerSecond;
  // At a mix rate of 48000 a period is 480 frames: a duration of 1000000 (100 ms) gives 4800
  // frames, 0 is raised to 960, and two seconds or more give 96000. Long durations are cut before
  // the multiplication, which could otherwise overflow.
  const uint32_t frames = static_cast<uint32_t>(
      std::clamp<int64_t>(asked, int64_t{period} * kMinBufferPeriods, int64_t{m_device.mixRate} * 2));
  // Nothing is stored until every check has passed, so a refused call leaves the stream as it was
  // and Initialize may be tried again.
  m_layout = layout;
  m_blockAlign = format->nBlockAlign;
  m_bufferFrames = frames;
  m_ring.assign(static_cast<size_t>(frames) * m_blockAlign, 0);
  // As large as the ring, so GetBuffer can hand out the whole buffer without reallocating.
  m_pending.assign(m_ring.size(), 0);
  m_readFrame = 0;
  m_padding = 0;
  m_flags = flags;
  m_initialized = true;
  return S_OK;
}

bool Stream::Initialized(DWORD* flags) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (flags) *flags = m_flags;
  return m_initialized;
}

HRESULT Stream::BufferFrames(UINT32* frames) {
  if (!frames) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  *frames = m_bufferFrames;
  return S_OK;
}

HRESULT Stream::Padding(UINT32* frames) {
  if (!frames) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  *frames = m_padding;
  return S_OK;
}

HRESULT Stream::SetEvent(HANDLE event) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  if (!(m_flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK)) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
  if (!event) return E_INVALIDARG;
  if (m_eventHandle) return E_INVALIDARG;  // set once, as the output keeps waiting on it
  // With a reference of its own, the stream can go on setting the event after the client closes
  // its handle.
  m_event = plat::RetainEventHandle(event);
  m_eventHandle = event;
  return S_OK;
}

HRESULT Stream::Start() {
  std::lock_guard<std::mutex> run(m_runLock);
  plat::Event* event = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
    if (m_started) return AUDCLNT_E_NOT_STOPPED;
    if ((m_flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) && !m_eventHandle) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
    // Copied so that m_lock can be released before the output opens: the pump started there calls
    // Supply, which takes that lock.
    event = m_event;
  }
  plat::AudioOutputFormat format;
  format.sample = plat::AudioSample::kFloat32;
  format.channels = m_device.mixChannels;
  format.rate = m_device.mixRate;
  format.periodFrames = PeriodFrames();
  // The supplier owns the stream, so it cannot be destroyed while the output may call it; closing
  // the output drops this reference.
  std::shared_ptr<Stream> self = shared_from_this();
  // The output's thread (or a test stepping it) waits for the thread that
  // waits on the event: the render thread.
  if (!plat::OpenAudioOutput(
          format, [self](void* destination, uint32_t frames) { return self->Supply(destination, frames); }, event)) {
    // m_started is still false here, so the client may call Start again. An output already opened
    // by another stream ends up here too.
    plat::AudioLog("mmdevapi: the audio output did not open");
    return AUDCLNT_E_DEVICE_IN_USE;
  }
  m_outputOpen = true;
  m_started = true;
  return S_OK;
}

HRESULT Stream::Stop() {
  std::lock_guard<std::mutex> run(m_runLock);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  }
  // Stopping twice is harmless. Queued frames stay in the ring, so a later Start goes on from them
  // unless Reset drops them.
  if (!m_started) return S_FALSE;
  m_started = false;
  if (m_outputOpen) {
    m_outputOpen = false;
    // Joins the output's pump, which may be waiting for m_lock in Supply.
    plat::CloseAudioOutput();
  }
  return S_OK;
}

HRESULT Stream::Reset() {
  std::lock_guard<std::mutex> run(m_runLock);
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  if (m_started) return AUDCLNT_E_NOT_STOPPED;
  if (m_bufferOut) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
  m_padding = 0;
  m_readFrame = 0;
  return S_OK;
}

HRESULT Stream::GetBuffer(UINT32 frames, BYTE** data) {
  if (!data) return E_POINTER;
  *data = nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  if (m_bufferOut) return AUDCLNT_E_OUT_OF_ORDER;
  // m_padding never exceeds m_bufferFrames, so the subtraction cannot wrap. With 960 frames and
  // 480 queued, at most 480 may be asked for.
  if (frames > m_bufferFrames - m_padding) return AUDCLNT_E_BUFFER_TOO_LARGE;
  // A block of its own: the writer fills it while the output reads the ring.
  std::fill_n(m_pending.begin(), static_cast<size_t>(frames) * m_blockAlign,
              m_device.dirtyBuffers ? kDirtyByte : uint8_t{0});
  m_pendingFrames = frames;
  m_bufferOut = true;
  *data = m_pending.data();
  return S_OK;
}

HRESULT Stream::ReleaseBuffer(UINT32 frames, DWORD flags) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return AUDCLNT_E_NOT_INITIALIZED;
  // With no block out, releasing zero frames is accepted as nothing to do.
  if (!m_bufferOut) return frames == 0 ? S_OK : AUDCLNT_E_OUT_OF_ORDER;
  if (frames > m_pendingFrames) return AUDCLNT_E_INVALID_SIZE;
  const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
  // The first free frame follows the queued ones: in a ring of 960, reading at 720 with 480 queued
  // puts it at 1200 % 960 = 240. GetBuffer checked the room, and Supply can only have added to it
  // since, so unread frames are not overwritten.
  uint32_t write = (m_readFrame + m_padding) % m_bufferFrames;
  for (uint32_t i = 0; i < frames; ++i) {
    uint8_t* to = m_ring.data() + static_cast<size_t>(write) * m_blockAlign;
    if (silent)
      std::memset(to, 0, m_blockAlign);
    else
      std::memcpy(to, m_pending.data() + static_cast<size_t>(i) * m_blockAlign, m_blockAlign);
    write = (write + 1) % m_bufferFrames;
  }
  m_padding += frames;
  m_bufferOut = false;
  m_pendingFrames = 0;
  return S_OK;
}

void Stream::SetSampleRate(uint32_t rate) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_sampleRate = rate;
}

uint32_t Stream::Supply(void* destination, uint32_t frames) {
  plat::Event* event = nullptr;
  uint32_t taken = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A stalled device takes nothing and sets no event, so the padding stays put and the client is
    // not woken.
    if (m_device.stalled) return 0;
    taken = std::min(frames, m_padding);
    auto* out = static_cast<float*>(destination);
    const uint32_t channels = m_device.mixChannels;
    for (uint32_t i = 0; i < taken; ++i) {
      const uint8_t* frame = m_ring.data() + static_cast<size_t>(m_readFrame) * m_blockAlign;
      // Channels are matched by index: a mono stream on a stereo device sounds in the first and
      // leaves the second silent, while stream channels beyond the device's are dropped.
      for (uint32_t c = 0; c < channels; ++c)
        out[static_cast<size_t>(i) * channels + c] = c < m_layout.channels ? plat::SampleOfFrame(frame, m_layout, c) : 0.0f;
      m_readFrame = (m_readFrame + 1) % m_bufferFrames;
    }
    m_padding -= taken;
    event = m_event;
  }
  // Set after the lock is released, so the woken thread does not run straight into it, and set
  // even when nothing was queued, so a client that fell behind is still asked for frames.
  if (event) event->Set();
  return taken;
}

}  // namespace mmdevapi
