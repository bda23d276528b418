// The buffers of "dsound.dll". A secondary buffer is a ring of its format's
// frames: while it plays, the audio output takes one period at a time from
// the play cursor on (wrapping when it loops, silence after its end when it
// does not), and each notification whose position the period passed is
// signalled once the period has played. Each call records itself in the
// call journal and answers a failure armed there before doing anything.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/audio/audiolog.h"
#include "platform/audio/dsound/directsound.h"
#include "platform/audio/dsounddevice.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/standin.h"
#include "platform/sync.h"

namespace dsound {
namespace {

HRESULT BufferCall(const char* call, const std::string& detail = std::string()) {
  return static_cast<HRESULT>(plat::RecordApiCall(call, detail));
}

// Whether the byte at lies in the len bytes from start on, around a ring of
// size bytes.
bool Passed(DWORD at, DWORD start, uint64_t len, DWORD size) {
  // A stretch as long as the ring touches every byte. Otherwise the distance is measured forward
  // from start: with size 4096, start 3072 and len 2048, byte 512 lies 512 + 4096 - 3072 = 1536
  // ahead and is passed, while byte 2048 lies 3072 ahead and is not. The sum is made in 64 bits so
  // that it cannot overflow.
  if (len >= size) return true;
  const uint64_t distance = at >= start ? at - start : static_cast<uint64_t>(at) + size - start;
  return distance < len;
}

}  // namespace

Buffer::Buffer(Device* device, DWORD flags, DWORD bytes, const WAVEFORMATEX* format, const SampleLayout& layout)
    : m_device(device),
      m_flags(flags),
      m_bytes(bytes),
      m_blockAlign(format ? format->nBlockAlign : 0),
      m_layout(layout),
      m_ring(bytes, 0),
      m_shadow(bytes, 0) {
  // The device must outlive the buffer, because SetFormat asks it for its level; the destructor
  // gives this reference back.
  m_device->AddRef();
  // The period is fixed when the buffer is made, so a later change of the device settings does not
  // reach it. With 512 frames of 4 bytes it is 2048 bytes; for a primary buffer made without a
  // format it is 0.
  m_periodBytes = std::clamp<uint32_t>(plat::CurrentDirectSoundDevice().periodFrames, 16, 65536) * m_blockAlign;
}

Buffer::~Buffer() {
  // This comes first: it closes the output, whose supplier calls back into this object, and it may
  // still signal stop events, which need the references that m_positions holds.
  EndPlaying();
  for (const DSBPOSITIONNOTIFY& p : m_positions) plat::ReleaseEventHandle(p.hEventNotify);
  m_device->Release();
}

HRESULT Buffer::QueryInterface(REFIID iid, void** out) {
  void* found = nullptr;
  // IUnknown is answered through the same base each time, so that comparing IUnknown pointers
  // identifies the object. The class has two interface bases, so each pointer has to be cast to
  // its own base before it becomes void*.
  if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
    found = static_cast<IDirectSoundBuffer*>(this);
  else if (iid == IID_IDirectSoundNotify && !Primary() && (m_flags & DSBCAPS_CTRLPOSITIONNOTIFY))
    found = static_cast<IDirectSoundNotify*>(this);
  return Answer(found, out);
}

HRESULT Buffer::GetCaps(DSBCAPS* caps) {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::GetCaps")) return forced;
  if (!caps || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  *caps = DSBCAPS{};
  caps->dwSize = sizeof(DSBCAPS);
  caps->dwFlags = m_flags;
  caps->dwBufferBytes = m_bytes;
  return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::GetCurrentPosition")) return forced;
  // A primary buffer has m_bytes 0, and the remainder below would divide by it.
  if (Primary()) return DSERR_INVALIDCALL;
  // The write cursor lies one period after the play cursor, around the ring: with 4096 bytes, a
  // period of 2048 and the play cursor at 3072, it is (3072 + 2048) % 4096 = 1024. Either pointer
  // may be null.
  std::lock_guard<std::mutex> guard(m_lock);
  if (play) *play = m_play;
  // What the output has taken already: the next period is safe to write.
  if (write) *write = static_cast<DWORD>((static_cast<uint64_t>(m_play) + m_periodBytes) % m_bytes);
  return DS_OK;
}

HRESULT Buffer::GetStatus(DWORD* status) {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::GetStatus")) return forced;
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(m_lock);
  *status = (m_playing ? DSBSTATUS_PLAYING : 0) | (m_playing && m_looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT Buffer::Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                     DWORD flags) {
  // The results are cleared before any check, so a failed Lock leaves no stale region behind.
  if (region1) *region1 = nullptr;
  if (bytes1) *bytes1 = 0;
  if (region2) *region2 = nullptr;
  if (bytes2) *bytes2 = 0;
  if (const HRESULT forced =
          BufferCall("IDirectSoundBuffer::Lock", plat::ApiDetail("offset=%u bytes=%u flags=0x%x", offset, bytes, flags)))
    return forced;
  if (Primary()) return DSERR_INVALIDCALL;
  if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(m_lock);
  // The flags override the arguments: the first replaces bytes, the second offset. With both set,
  // the lock covers the whole ring starting at the write cursor. The range check has to follow, as
  // it judges the final values.
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = m_bytes;
  if (flags & DSBLOCK_FROMWRITECURSOR)
    offset = static_cast<DWORD>((static_cast<uint64_t>(m_play) + m_periodBytes) % m_bytes);
  if (offset >= m_bytes || bytes == 0 || bytes > m_bytes) return DSERR_INVALIDPARAM;
  // With a ring of 4096, offset 3072 and 2048 bytes asked for, the first region is 1024 bytes at
  // 3072 and the second 1024 bytes at 0.
  const DWORD first = std::min(bytes, m_bytes - offset);
  const DWORD second = region2 && bytes2 ? bytes - first : 0;
  // The shadow is refreshed from the ring first, so bytes that the client leaves alone go back
  // with the values they had at the time of the lock.
  std::memcpy(m_shadow.data() + offset, m_ring.data() + offset, first);
  if (second) std::memcpy(m_shadow.data(), m_ring.data(), second);
  *region1 = m_shadow.data() + offset;
  *bytes1 = first;
  if (second) {
    *region2 = m_shadow.data();
    *bytes2 = second;
  }
  return DS_OK;
}

bool Buffer::InShadow(const void* at, DWORD bytes) const {
  const auto* p = static_cast<const uint8_t*>(at);
  const uint8_t* begin = m_shadow.data();
  // The length is compared with the room left rather than added to the pointer, which could run
  // past the address range. A pointer just at the end passes only with a length of 0.
  return p >= begin && p <= begin + m_bytes && bytes <= static_cast<size_t>(begin + m_bytes - p);
}

HRESULT Buffer::Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::Unlock", plat::ApiDetail("bytes=%u+%u", bytes1, bytes2)))
    return forced;
  if (Primary()) return DSERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(m_lock);
  // Both regions are checked before either is copied, so a bad second region leaves the ring
  // untouched.
  if (!region1 || !InShadow(region1, bytes1) || (region2 && !InShadow(region2, bytes2))) return DSERR_INVALIDPARAM;
  // The shadow and the ring have the same layout, so a region's offset in one is its offset in the
  // other. Only the byte counts given here are copied, which may be fewer than were locked.
  const size_t at1 = static_cast<size_t>(static_cast<uint8_t*>(region1) - m_shadow.data());
  std::memcpy(m_ring.data() + at1, region1, bytes1);
  if (region2 && bytes2) {
    const size_t at2 = static_cast<size_t>(static_cast<uint8_t*>(region2) - m_shadow.data());
    std::memcpy(m_ring.data() + at2, region2, bytes2);
  }
  return DS_OK;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* format) {
  SampleLayout layout;
  // Described before the journal call because the recorded detail needs the layout; the failure
  // itself is answered only after the checks on the buffer kind and the level.
  const bool described = DescribeFormat(format, &layout);
  const std::string detail = described ? plat::ApiDetail("%s channels=%u rate=%u", layout.isFloat ? "float" : "pcm16",
                                                         layout.channels, layout.rate)
                                       : std::string("unplayable format");
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::SetFormat", detail)) return forced;
  if (!Primary()) return DSERR_INVALIDCALL;
  // Level takes the device's own lock, so it is asked before this buffer's lock is taken and the
  // two are not nested here.
  if (m_device->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!described) return DSERR_BADFORMAT;
  std::lock_guard<std::mutex> guard(m_lock);
  m_primaryFormat = *format;
  return DS_OK;
}

HRESULT Buffer::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
  // The detail lists the offsets as far as it has room.
  std::string detail = plat::ApiDetail("count=%u offsets=", count);
  // This runs before the null check below, hence the test of positions in the condition.
  for (DWORD i = 0; positions && i < count && detail.size() < 140; ++i)
    detail += plat::ApiDetail(i ? ",%u" : "%u", positions[i].dwOffset);
  if (const HRESULT forced = BufferCall("IDirectSoundNotify::SetNotificationPositions", detail)) return forced;
  if (count > 0 && !positions) return DSERR_INVALIDPARAM;
  // The whole list is checked before anything changes, so one bad entry leaves the old positions
  // in force. A count of 0 passes and clears them.
  for (DWORD i = 0; i < count; ++i) {
    const DSBPOSITIONNOTIFY& p = positions[i];
    if (!p.hEventNotify || (p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= m_bytes)) return DSERR_INVALIDPARAM;
  }
  std::vector<DSBPOSITIONNOTIFY> kept(positions, positions + count);
  std::vector<DSBPOSITIONNOTIFY> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_playing) return DSERR_INVALIDCALL;
    // References are taken only once the call can no longer be refused, so the early return above
    // has none to give back. The new ones are taken before the old ones are released, so an event
    // found in both lists never drops to zero in between.
    for (const DSBPOSITIONNOTIFY& p : kept) plat::RetainEventHandle(p.hEventNotify);
    dropped.swap(m_positions);
    m_positions = std::move(kept);
  }
  for (const DSBPOSITIONNOTIFY& p : dropped) plat::ReleaseEventHandle(p.hEventNotify);
  return DS_OK;
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::Play", plat::ApiDetail("flags=0x%x", flags))) return forced;
  if (Primary()) return DS_OK;  // the primary buffer plays whenever a secondary one does
  HANDLE quiet = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set even when the buffer already plays: a second Play only changes the looping, which Supply
    // reads when it reaches the end of the ring.
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    if (m_playing) return DS_OK;
    // Set before the output opens, since Supply may be called at once and delivers only silence
    // while this is false.
    m_playing = true;
    // The client's thread waits on the event of its notifications: the
    // stepped clock lets it answer each period before the next one plays.
    for (const DSBPOSITIONNOTIFY& p : m_positions) {
      if (p.dwOffset != DSBPN_OFFSETSTOP) {
        quiet = p.hEventNotify;
        break;
      }
    }
  }
  plat::AudioOutputFormat output;
  output.sample = m_layout.isFloat ? plat::AudioSample::kFloat32 : plat::AudioSample::kS16;
  output.channels = m_layout.channels;
  output.rate = m_layout.rate;
  output.periodFrames = m_periodBytes / m_blockAlign;
  // This reference lasts as long as the output may wait on the event: EndPlaying releases it after
  // closing, or the failure path below does. Without a suitable position both the handle and the
  // event are null.
  plat::Event* quietEvent = plat::RetainEventHandle(quiet);
  // Not under the lock: the output's pump may ask for a period at once.
  if (!plat::OpenAudioOutput(
          output, [this](void* destination, uint32_t frames) { return Supply(destination, frames); }, quietEvent)) {
    plat::AudioLog("dsound: the audio output did not open");
    plat::ReleaseEventHandle(quiet);
    std::lock_guard<std::mutex> guard(m_lock);
    m_playing = false;
    return DSERR_ALLOCATED;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_outputOpen = true;
  m_quietHandle = quiet;
  return DS_OK;
}

HRESULT Buffer::Stop() {
  if (const HRESULT forced = BufferCall("IDirectSoundBuffer::Stop")) return forced;
  if (Primary()) return DS_OK;
  EndPlaying();
  return DS_OK;
}

void Buffer::EndPlaying() {
  bool close = false;
  bool wasPlaying = false;
  std::vector<HANDLE> stops;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The flags are taken and cleared in one step under the lock, so a further call, such as the
    // destructor's after Stop, finds nothing left to close or signal. The open output has its own
    // flag because a buffer that played to its end clears m_playing alone.
    wasPlaying = m_playing;
    m_playing = false;
    close = m_outputOpen;
    m_outputOpen = false;
    if (wasPlaying)
      for (const DSBPOSITIONNOTIFY& p : m_positions)
        if (p.dwOffset == DSBPN_OFFSETSTOP) {
          plat::RetainEventHandle(p.hEventNotify);
          stops.push_back(p.hEventNotify);
        }
  }
  // Not under the lock: closing joins the output's pump, which may be
  // waiting for it in Supply.
  if (close) plat::CloseAudioOutput();
  // The output waits on this event, so the reference is given up only after the output has been
  // closed.
  HANDLE quiet = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    quiet = m_quietHandle;
    m_quietHandle = nullptr;
  }
  plat::ReleaseEventHandle(quiet);
  // Set after the output has closed, so a client woken by a stop event finds it closed already.
  for (HANDLE event : stops) {
    SetEvent(event);
    plat::ReleaseEventHandle(event);
  }
}

uint32_t Buffer::Supply(void* destination, uint32_t frames) {
  std::vector<HANDLE> woken;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t wanted = static_cast<uint64_t>(frames) * m_blockAlign;
    uint64_t done = 0;
    const DWORD start = m_play;
    // Each round copies up to the end of the ring at most. With 4096 bytes, the cursor at 3072 and
    // 2048 wanted, the first round copies 1024 and wraps to 0; a looping buffer then copies 1024
    // more, while any other stops and the remaining 1024 bytes become silence.
    while (m_playing && done < wanted) {
      const uint64_t n = std::min<uint64_t>(wanted - done, m_bytes - m_play);
      std::memcpy(out + done, m_ring.data() + m_play, n);
      done += n;
      m_play = static_cast<DWORD>((m_play + n) % m_bytes);
      if (m_play == 0 && !m_looping) m_playing = false;  // played to its end
    }
    std::memset(out + done, 0, wanted - done);
    for (const DSBPOSITIONNOTIFY& p : m_positions) {
      // Measured with done, not wanted, so that silence after the end passes no position.
      if (p.dwOffset == DSBPN_OFFSETSTOP || !Passed(p.dwOffset, start, done, m_bytes)) continue;
      // An event used for several positions in the same period is set once.
      if (std::find(woken.begin(), woken.end(), p.hEventNotify) != woken.end()) continue;
      // Held while set outside the lock: the positions may change meanwhile.
      plat::RetainEventHandle(p.hEventNotify);
      woken.push_back(p.hEventNotify);
    }
  }
  // Set after m_lock is released, so a woken client can call Lock without first running into this
  // thread's hold on it.
  for (HANDLE event : woken) {
    SetEvent(event);
    plat::ReleaseEventHandle(event);
  }
  // Silence counts as supplied, so the answer is the full count even after the end.
  return frames;
}

}  // namespace dsound
