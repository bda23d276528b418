// The proxy's buffer and effect objects: staging of buffer writes, and effect
// values recorded into the proxy that draws with them.
#include "gk/supervisor/gkgl_proxyobjects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "include/modelist.h"

// --- Buffers.

namespace {

// The record Unlock puts in the command stream. It carries the address of the staging block, not
// its bytes, so the block has to outlive the replay; Unlock therefore hands it to DeferRelease
// instead of freeing it.
template <class Interface>
struct Upload {
  ProxyBuffer<Interface>* object;
  uint8_t* staging;
  uint32_t offset;
  uint32_t size;
  int32_t flags;
  int32_t reserved;
};

template <class Interface>
void ReplayUploadRecord(GKGL*, void* payload) {
  const auto* u = static_cast<const Upload<Interface>*>(payload);
  u->object->ReplayUpload(u->staging, u->offset, u->size, u->flags);
}

}  // namespace

template <class Interface>
ProxyBuffer<Interface>::~ProxyBuffer() {
  // A block locked and never unlocked was never recorded; nothing else frees it.
  std::free(m_staging);
}

template <class Interface>
int32_t ProxyBuffer<Interface>::Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) {
  const uint32_t bytes = static_cast<uint32_t>(m_byteSize);
  // An empty buffer refuses every call here, since even offset 0 is not below 0 bytes.
  if (!out || size > bytes || offset >= bytes) return 0;
  // A size of 0 asks for the whole buffer, so it passes only with offset 0: for 64 bytes, Lock(16,
  // 0) gives lockSize 64, more than the 48 that remain, and answers 0. The check below subtracts
  // because offset is already known to be less than bytes, while offset + lockSize could wrap.
  const uint32_t lockSize = size ? size : bytes;
  // The range must lie inside the buffer, so that no replay writes past it.
  if (lockSize > bytes - offset) return 0;
  // A second Lock before Unlock starts over: the first block was never recorded.
  std::free(m_staging);
  m_staging = static_cast<uint8_t*>(gkmalloc(lockSize));
  m_lockSize = static_cast<int32_t>(lockSize);
  m_lockOffset = static_cast<int32_t>(offset);
  m_lockFlags = flags;
  *out = m_staging;
  return 1;
}

template <class Interface>
int32_t ProxyBuffer<Interface>::Unlock() {
  // An Unlock with no block outstanding still answers 1 and records nothing.
  if (!m_staging) return 1;
  // Called at record time, while the staged bytes are complete and still owned here, so a vertex
  // buffer's box is up to date before the upload is replayed.
  Staged(m_staging, static_cast<uint32_t>(m_lockOffset), static_cast<uint32_t>(m_lockSize));
  new (m_owner->RecordCommand(&ReplayUploadRecord<Interface>, sizeof(Upload<Interface>))) Upload<Interface>{
      this, m_staging, static_cast<uint32_t>(m_lockOffset), static_cast<uint32_t>(m_lockSize), m_lockFlags, 0};
  // The block now belongs to the owner's deferred releases. Clearing m_staging keeps the next Lock
  // and the destructor from freeing it a second time.
  m_owner->DeferRelease(GKGL_Proxy::kReleaseBlock, m_staging);
  m_staging = nullptr;
  m_lockSize = m_lockOffset = m_lockFlags = 0;
  return 1;
}

template <class Interface>
void ProxyBuffer<Interface>::ReplayUpload(const uint8_t* bytes, uint32_t offset, uint32_t size, int32_t flags) {
  if (m_real) {
    void* target = nullptr;
    if (!m_real->Lock(offset, size, &target, flags)) return;  // the driver could not map it: skipped
    if (target) std::memcpy(target, bytes, size);
    m_real->Unlock();
    return;
  }
  // No real buffer: the bytes are kept in a copy of the whole buffer, so a
  // draw that reads it (indices) stays inside it.
  if (!m_cpuCopy) {
    // Made by the first upload that finds no real buffer, and zeroed so that ranges no upload has
    // covered read as zero.
    m_cpuCopy = static_cast<uint8_t*>(gkmalloc(static_cast<size_t>(m_byteSize)));
    std::memset(m_cpuCopy, 0, static_cast<size_t>(m_byteSize));
  }
  // Needs no range check: Lock has already held offset and size to the same m_byteSize.
  std::memcpy(m_cpuCopy + offset, bytes, size);
}

template <class Interface>
void ProxyBuffer<Interface>::ReleaseCopy() {
  std::free(m_cpuCopy);
  m_cpuCopy = nullptr;
  m_real = nullptr;  // freed by the driver; later draws skip the object
}

// The member bodies are in this file and the header declares these instantiations extern, so a
// further buffer interface needs a line in both places.
template class ProxyBuffer<GKGLVB>;
template class ProxyBuffer<GKGLIB>;
template class ProxyBuffer<GKGLCB>;

// Grows the box by the uploaded positions. A partial upload never shrinks it, even where it
// overwrites the vertex that set a bound, so the box may be larger than the current contents need
// but still encloses them.
void GKGLVB_Proxy::Staged(const uint8_t* bytes, uint32_t offset, uint32_t size) {
  // The position comes first: three floats for codes 2 and 6 to 14 (the
  // blend values follow it); code 4 is already in screen pixels.
  const int32_t position = m_vertexFormat & 0xe;
  const auto stride = static_cast<uint32_t>(m_stride);
  // A whole upload replaces every vertex, so the box starts afresh. This is also the only way out
  // of kUnknown.
  if (offset == 0 && size == static_cast<uint32_t>(m_byteSize)) m_positions = Positions::kNone;
  if (m_positions == Positions::kUnknown) return;
  // Only whole vertices can be read: with stride 32, offset 64 and size 96 cover vertices 2 to 4,
  // while offset 16 would start inside one. The stride test must stay ahead of the remainders, as
  // it also stops a division by zero.
  if (position == 0 || position == 4 || stride < 12 || offset % stride != 0 || size % stride != 0) {
    m_positions = Positions::kUnknown;
    return;
  }
  for (uint32_t at = 0; at < size; at += stride) {
    float p[3];
    // Copied out because the staged bytes are not declared as floats; 12 bytes always remain, as
    // size is a multiple of a stride of at least 12.
    std::memcpy(p, bytes + at, sizeof p);
    // A NaN fails both comparisons below and would leave the box looking valid, so it has to be
    // caught first.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      m_positions = Positions::kUnknown;
      return;
    }
    for (int i = 0; i < 3; ++i) {
      // The state stays kNone through all three axes of the first vertex, which therefore sets
      // both bounds. (1, 5, -2) followed by (3, 4, 0) gives minimum (1, 4, -2) and maximum (3, 5,
      // 0).
      if (m_positions == Positions::kNone || p[i] < m_positionMin[i]) m_positionMin[i] = p[i];
      if (m_positions == Positions::kNone || p[i] > m_positionMax[i]) m_positionMax[i] = p[i];
    }
    m_positions = Positions::kKnown;
  }
}

// --- Effects.

namespace {

// The largest value one effect setter may copy into a command buffer.
constexpr uint32_t kMaxEffectValueBytes = 0x1000000;

// Tells ReplayEffectValue which setter to call. A new entry needs a case there, or its records are
// dropped without a message.
enum EffectSlot : int32_t {
  kSetValue = 1,
  kSetValueArray,
  kSetFloat4,
  kSetFloat3,
  kSetFloat2,
  kSetFloat,
  kSetMatrix,
};

// Holds the handle by value, since the caller's pointer need not last until the replay; present
// keeps a null handle distinct from a default one.
struct StoredHandle {
  GKGLEffectHandle value;
  int32_t present;
  int32_t reserved;
  const GKGLEffectHandle* Get() const { return present ? &value : nullptr; }
};

StoredHandle Store(const GKGLEffectHandle* handle) {
  return handle ? StoredHandle{*handle, 1, 0} : StoredHandle{GKGLEffectHandle{}, 0, 0};
}

// A value setter as recorded; the value's bytes follow.
struct EffectValue {
  GKGLEffect* effect;
  StoredHandle handle;
  int32_t slot;
  int32_t element;
  uint32_t size;
  uint32_t reserved;
};

void ReplayEffectValue(GKGL*, void* payload) {
  const auto* v = static_cast<const EffectValue*>(payload);
  // The value starts directly behind the struct, in the extra size bytes RecordValue asked for.
  const void* bytes = v + 1;
  const auto* floats = static_cast<const float*>(bytes);
  GKGLEffect* e = v->effect;
  switch (v->slot) {
    case kSetValue:
      e->SetValue(v->handle.Get(), bytes, v->size, nullptr, v->element);
      break;
    case kSetValueArray:
      e->SetValueArray(v->handle.Get(), bytes, v->size, nullptr, v->element);
      break;
    case kSetFloat4:
      e->SetFloat4(v->handle.Get(), floats, nullptr, v->element);
      break;
    case kSetFloat3:
      e->SetFloat3(v->handle.Get(), floats, nullptr, v->element);
      break;
    case kSetFloat2:
      e->SetFloat2(v->handle.Get(), floats, nullptr, v->element);
      break;
    case kSetFloat:
      e->SetFloat(v->handle.Get(), floats, nullptr, v->element);
      break;
    case kSetMatrix:
      e->SetMatrix(v->handle.Get(), static_cast<const Matrix4*>(bytes), nullptr, v->element);
      break;
    default:
      break;
  }
}

// Keeps the texture record rather than its driver texture, which may still be null when the setter
// is called. The replay looks it up, after any creation recorded earlier.
struct EffectTexture {
  GKGLEffect* effect;
  GKGLTexture* record;
  StoredHandle handle;
  int32_t value;
  int32_t reserved;
};

struct EffectPass {
  GKGLEffect* effect;
  GKGLCB* value;
  StoredHandle handle;
};

// The proxy a setter records into. Anything else is a wrong route: reported,
// and the caller's GKGL is then used directly.
GKGL_Proxy* RecorderOf(GKGL* gl) {
  // A null gl also yields null here, so it takes the same reported, direct route as a foreign
  // GKGL.
  auto* proxy = dynamic_cast<GKGL_Proxy*>(gl);
  GK_ASSERT(proxy != nullptr);
  return proxy;
}

// Records a value setter; the answer is the setter's.
int32_t RecordValue(GKGLEffect* real, GKGL_Proxy* proxy, int32_t slot, const GKGLEffectHandle* handle, const void* data,
                    uint32_t size, int32_t element) {
  // The 1 answered below means recorded; what the real setter answers at replay is not passed
  // back.
  if (!data || !real) return 0;
  // The limit also keeps the sum of header and value size within 32 bits.
  if (!GK_ASSERT(size <= kMaxEffectValueBytes)) return 0;
  auto* v = new (proxy->RecordCommand(&ReplayEffectValue, static_cast<uint32_t>(sizeof(EffectValue) + size)))
      EffectValue{real, Store(handle), slot, element, size, 0};
  if (size) std::memcpy(v + 1, data, size);
  return 1;
}

// Whether a driver's description names a Direct3D driver.
bool NamesDirect3D(const char* description) {
  return description &&
         (std::strstr(description, "DirectX") || std::strcmp(description, "Rastermill GKGL driver") == 0);
}

}  // namespace

GKGLEffect_Proxy* GKGLEffect_Proxy::Create(GKGL* proxy, GKGLEffect* real) {
  // With no proxy, mode list or description the flag is 0, and IsValidHandle then follows the fog
  // rule.
  const ModeList* modes = proxy ? proxy->GetModeList() : nullptr;
  return new GKGLEffect_Proxy(real, NamesDirect3D(modes ? modes->description : nullptr) ? 1 : 0);
}

// The value setters share this shape: record into the proxy given as gl, or call the real effect
// at once when gl is not one. The fixed-size setters pass their own byte count, such as 16 for
// four floats.
int32_t GKGLEffect_Proxy::SetValue(const GKGLEffectHandle* h, const void* data, uint32_t size, GKGL* gl,
                                   int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetValue(h, data, size, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetValue, h, data, size, element);
}

int32_t GKGLEffect_Proxy::SetValueArray(const GKGLEffectHandle* h, const void* data, uint32_t size, GKGL* gl,
                                        int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetValueArray(h, data, size, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetValueArray, h, data, size, element);
}

int32_t GKGLEffect_Proxy::SetFloat4(const GKGLEffectHandle* h, const float* value, GKGL* gl, int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetFloat4(h, value, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetFloat4, h, value, 16, element);
}

int32_t GKGLEffect_Proxy::SetFloat3(const GKGLEffectHandle* h, const float* value, GKGL* gl, int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetFloat3(h, value, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetFloat3, h, value, 12, element);
}

int32_t GKGLEffect_Proxy::SetFloat2(const GKGLEffectHandle* h, const float* value, GKGL* gl, int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetFloat2(h, value, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetFloat2, h, value, 8, element);
}

int32_t GKGLEffect_Proxy::SetFloat(const GKGLEffectHandle* h, const float* value, GKGL* gl, int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetFloat(h, value, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetFloat, h, value, 4, element);
}

int32_t GKGLEffect_Proxy::SetMatrix(const GKGLEffectHandle* h, const Matrix4* value, GKGL* gl, int32_t element) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetMatrix(h, value, gl, element) : 0;
  return RecordValue(m_real, proxy, kSetMatrix, h, value, sizeof(Matrix4), element);
}

int32_t GKGLEffect_Proxy::SetTexture(const GKGLEffectHandle* h, GKGLTexture* texture, int32_t value, GKGL* gl) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SetTexture(h, texture, value, gl) : 0;
  if (!m_real) return 0;
  new (proxy->RecordCommand(
      [](GKGL*, void* payload) {
        const auto* t = static_cast<const EffectTexture*>(payload);
        t->effect->SetTexture(t->handle.Get(), DriverTextureOf(t->record), t->value, nullptr);
      },
      sizeof(EffectTexture))) EffectTexture{m_real, texture, Store(h), value, 0};
  return 1;
}

int32_t GKGLEffect_Proxy::SelectPass(const GKGLEffectHandle* h, GKGLCB* value, GKGL* gl) {
  GKGL_Proxy* proxy = RecorderOf(gl);
  if (!proxy) return m_real ? m_real->SelectPass(h, value, gl) : 0;
  if (!m_real) return 0;
  new (proxy->RecordCommand(
      [](GKGL*, void* payload) {
        const auto* p = static_cast<const EffectPass*>(payload);
        // Only a constant buffer of the proxy that the driver has made reaches it.
        auto* buffer = dynamic_cast<GKGLCB_Proxy*>(p->value);
        // For a null, foreign or unmade buffer the whole SelectPass call is skipped, not just its
        // buffer argument.
        if (buffer && buffer->m_real) p->effect->SelectPass(p->handle.Get(), buffer->m_real, nullptr);
      },
      sizeof(EffectPass))) EffectPass{m_real, value, Store(h)};
  return 1;
}

int32_t GKGLEffect_Proxy::GetParameterByName(const char* name, GKGLEffectHandle* out) {
  if (m_real) return m_real->GetParameterByName(name, out);
  if (out) *out = GKGLEffectHandle{};
  return 0;
}

void GKGLEffect_Proxy::Reserved11(GKGLEffectHandle* out) {
  if (m_real) m_real->Reserved11(out);
}

// For a handle with index 3 and fogIndex -1, Direct3D answers true regardless of fog; another
// driver answers true with fog off and false with it on. A null gl counts as fog off.
bool GKGLEffect_Proxy::IsValidHandle(const GKGLEffectHandle* handle, GKGL* gl) {
  if (!m_real || !handle) return false;
  if (m_direct3D) return handle->index >= 0;
  // Drivers of other kinds keep a second program for fog.
  const bool fog = gl && gl->IsFogEnabled() != 0;
  return (fog ? handle->fogIndex : handle->index) >= 0;
}

// Null comes back for a null argument and also for an effect proxy that has no real effect, so
// callers must expect it.
GKGLEffect* RealEffectOf(GKGLEffect* effect) {
  if (auto* proxy = dynamic_cast<GKGLEffect_Proxy*>(effect)) return proxy->m_real;
  return effect;
}
