// The device object of "dsound.dll": made on the default device, with its
// capabilities and a cooperative level on a live window; it makes the
// primary buffer and secondary buffers of a playable format. Each call
// records itself in the call journal and answers a failure armed there
// before doing anything.
#include <new>
#include <string>

#include "platform/audio/dsound/directsound.h"
#include "platform/audio/dsounddevice.h"
#include "platform/audio/journal.h"
#include "platform/audio/standin.h"
#include "platform/window.h"

namespace dsound {
namespace {

// The rates a secondary buffer may play at.
constexpr DWORD kMinRate = 8000;
constexpr DWORD kMaxRate = 192000;

// Records the call in the journal and narrows the armed code to an HRESULT. Zero means that
// nothing was armed, so the callers test the answer for nonzero and otherwise go on.
HRESULT Armed(const char* call, const std::string& detail = std::string()) {
  return static_cast<HRESULT>(plat::RecordApiCall(call, detail));
}

}  // namespace

HRESULT Device::QueryInterface(REFIID iid, void** out) {
  return Answer(iid == IID_IUnknown || iid == IID_IDirectSound8 ? static_cast<IDirectSound8*>(this) : nullptr, out);
}

HRESULT Device::Initialize(const GUID* device) {
  if (const HRESULT forced = Armed("IDirectSound8::Initialize", device ? GuidText(*device) : "default")) return forced;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_initialized) return DSERR_ALREADYINITIALIZED;
  // A GUID is refused whatever it names, since only the default device exists. m_initialized stays
  // false here, so a later Initialize may still succeed.
  if (!plat::CurrentDirectSoundDevice().present || device) return DSERR_NODRIVER;
  m_initialized = true;
  return DS_OK;
}

HRESULT Device::GetCaps(DSCAPS* caps) {
  if (const HRESULT forced = Armed("IDirectSound8::GetCaps")) return forced;
  // The caller must fill in dwSize before the call; a structure of another size is refused before
  // anything is written to it.
  if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return DSERR_UNINITIALIZED;
  *caps = DSCAPS{};
  // Clearing the structure wiped the caller's dwSize as well, so it is set again.
  caps->dwSize = sizeof(DSCAPS);
  caps->dwMinSecondarySampleRate = kMinRate;
  caps->dwMaxSecondarySampleRate = kMaxRate;
  caps->dwPrimaryBuffers = 1;
  return DS_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD level) {
  if (const HRESULT forced = Armed("IDirectSound8::SetCooperativeLevel", plat::ApiDetail("level=%u", level)))
    return forced;
  // The levels run from 1 to 4; 0 is kept in m_level for "none set yet" and cannot be asked for.
  if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  // The level belongs to a window that exists now.
  if (!plat::IsWindow(window)) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_initialized) return DSERR_UNINITIALIZED;
  m_level = level;
  return DS_OK;
}

DWORD Device::Level() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_level;
}

HRESULT Device::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) {
  // Cleared before the journal is asked, so the caller finds null after a failure of any kind, an
  // armed one included.
  if (buffer) *buffer = nullptr;
  const std::string detail =
      description ? plat::ApiDetail("flags=0x%x bytes=%u", description->dwFlags, description->dwBufferBytes)
                  : std::string("no description");
  if (const HRESULT forced = Armed("IDirectSound8::CreateSoundBuffer", detail)) return forced;
  if (!buffer || !description || description->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
  if (outer) return CLASS_E_NOAGGREGATION;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialized) return DSERR_UNINITIALIZED;
    // Level 0 means that no SetCooperativeLevel has succeeded yet; any level at all is enough to
    // create buffers.
    if (m_level == 0) return DSERR_PRIOLEVELNEEDED;
  }
  const DWORD flags = description->dwFlags;
  SampleLayout layout;
  if (flags & DSBCAPS_PRIMARYBUFFER) {
    // The primary buffer has no ring, and its format comes later through SetFormat, so a size or a
    // format here is an error. Its layout stays as default-constructed.
    if (description->dwBufferBytes != 0 || description->lpwfxFormat) return DSERR_INVALIDPARAM;
  } else {
    if (!DescribeFormat(description->lpwfxFormat, &layout)) return DSERR_BADFORMAT;
    if (layout.rate < kMinRate || layout.rate > kMaxRate) return DSERR_BADFORMAT;
    const DWORD bytes = description->dwBufferBytes;
    // The ring must hold whole frames, so that wrapping at its end never splits one. With
    // nBlockAlign 4, a size of 4096 passes, while 4098 leaves a remainder of 2 and is refused.
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % description->lpwfxFormat->nBlockAlign != 0)
      return DSERR_INVALIDPARAM;
  }
  try {
    // The ring and its shadow are each allocated at the full size. If either fails, the
    // constructor has not yet reached its AddRef on the device, so the device's count is
    // unchanged, and the exception becomes an HRESULT instead of crossing the COM boundary.
    auto* made = new Buffer(this, flags, description->dwBufferBytes, description->lpwfxFormat, layout);
    *buffer = made;
    return DS_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace dsound

extern "C" __attribute__((visibility("default"))) sndapi::HRESULT KesCreateComObject(const sndapi::CLSID* clsid,
                                                                                   const sndapi::IID* iid,
                                                                                   void** object) {
  return plat::CreateComObjectOf<dsound::Device>(sndapi::CLSID_DirectSound8, clsid, iid, object);
}
