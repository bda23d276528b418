#pragma once
// The recording proxy's own objects, handed out in place of the driver's:
// texture records, vertex, index and constant buffers and effects. The real
// driver makes its object only when the creation is replayed on the thread
// that owns the window; the proxy object then holds it. What a caller writes
// into them (buffer contents, effect values) is copied into the command
// stream, so the caller's memory is free again at once.
//
// Code that draws through a proxy gives these objects back to the same
// proxy. Deleting a proxy object never frees the driver's object: the
// recorded free does that, and the proxy deletes its own object only once
// the command buffer that freed it has been replayed.
#include <atomic>
#include <cstdint>

#include "include/gkgl.h"
#include "include/gkglbuffers.h"

class GKGL_Proxy;

// A texture record: what the proxy's GKGL::CreateTexture answers (as the
// opaque GKGLTexture*). The size is the image's at creation and the created
// texture's once the creation has been replayed.
struct TextureProxy {
  GKGLTexture* driverTexture = nullptr;  // the replay's; null until created and after the free
  uint64_t reserved0 = 0;
  int32_t flags = 0;
  // Written by the replay, read by the recording thread (render size).
  std::atomic<int32_t> width{0};
  std::atomic<int32_t> height{0};
  int32_t reserved1 = 0;
  // Written by the replay: whether the driver made the texture.
  static constexpr int32_t kPending = 0, kMade = 1, kRefused = 2;
  std::atomic<int32_t> creation{kPending};

  static TextureProxy* From(GKGLTexture* texture) { return reinterpret_cast<TextureProxy*>(texture); }
  GKGLTexture* AsTexture() { return reinterpret_cast<GKGLTexture*>(this); }
};

// The driver texture a record holds; null for a null record.
inline GKGLTexture* DriverTextureOf(GKGLTexture* record) {
  return record ? TextureProxy::From(record)->driverTexture : nullptr;
}

// What the three buffer proxies share: the real buffer once made, the CPU
// copy that stands in for it when the driver could not make one, and the
// staging block a Lock hands out until Unlock records the upload.
template <class Interface>
class ProxyBuffer : public Interface {
 public:
  ProxyBuffer(GKGL_Proxy* owner, int32_t byteSize) : m_owner(owner), m_byteSize(byteSize) {}
  ~ProxyBuffer() override;
  ProxyBuffer(const ProxyBuffer&) = delete;
  ProxyBuffer& operator=(const ProxyBuffer&) = delete;

  // A staging block of size bytes (the whole buffer for 0) for the range at
  // offset; 0 when the range does not lie inside the buffer.
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override;
  // Records the upload of the staged bytes; 1.
  int32_t Unlock() override;

  // Replay side: the upload's bytes into the real buffer, or into the CPU
  // copy when there is none. The free of the real buffer and of the copy.
  void ReplayUpload(const uint8_t* bytes, uint32_t offset, uint32_t size, int32_t flags);
  void ReleaseCopy();

  Interface* m_real = nullptr;   // the replay's; null until created, when the driver failed, after the free
  uint8_t* m_cpuCopy = nullptr;  // byte size bytes, only without a real buffer
  GKGL_Proxy* m_owner;
  int32_t m_byteSize;
  int32_t m_lockFlags = 0;
  int32_t m_lockSize = 0;
  int32_t m_lockOffset = 0;
  uint8_t* m_staging = nullptr;

 protected:
  // Told of each upload as it is recorded: the staged bytes at their offset.
  virtual void Staged(const uint8_t* /*bytes*/, uint32_t /*offset*/, uint32_t /*size*/) {}
};

class GKGLVB_Proxy : public ProxyBuffer<GKGLVB> {
 public:
  GKGLVB_Proxy(GKGL_Proxy* owner, int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic)
      : ProxyBuffer(owner, count * stride),
        m_count(count),
        m_stride(stride),
        m_vertexFormat(vertexFormat),
        m_dynamic(dynamic) {}
  int32_t GetCount() override { return m_vertexFormat; }

  // Where the buffer's positions lie (model space): the box of every
  // position uploaded since the last upload of the whole buffer. Unknown
  // when a position was not a number, an upload cut a vertex or the format
  // has no plain three-float position; none before anything was uploaded.
  enum class Positions : int32_t { kNone, kKnown, kUnknown };
  Positions PositionState() const { return m_positions; }
  const float* PositionMin() const { return m_positionMin; }
  const float* PositionMax() const { return m_positionMax; }

  int32_t m_count;
  int32_t m_stride;
  int32_t m_vertexFormat;
  int32_t m_dynamic;

 protected:
  void Staged(const uint8_t* bytes, uint32_t offset, uint32_t size) override;

 private:
  Positions m_positions = Positions::kNone;
  float m_positionMin[3] = {};
  float m_positionMax[3] = {};
};

class GKGLIB_Proxy : public ProxyBuffer<GKGLIB> {
 public:
  GKGLIB_Proxy(GKGL_Proxy* owner, int32_t byteSize, int32_t indexSize, int32_t third)
      : ProxyBuffer(owner, byteSize), m_indexSize(indexSize), m_third(third) {}

  int32_t m_indexSize;
  int32_t m_third;
};

class GKGLCB_Proxy : public ProxyBuffer<GKGLCB> {
 public:
  GKGLCB_Proxy(GKGL_Proxy* owner, int32_t byteSize, int32_t second) : ProxyBuffer(owner, byteSize), m_second(second) {}

  int32_t m_second;
};

extern template class ProxyBuffer<GKGLVB>;
extern template class ProxyBuffer<GKGLIB>;
extern template class ProxyBuffer<GKGLCB>;

// An effect of the real driver as the recording thread sees it: the value
// setters record into the proxy given as their GKGL argument and reach the
// real effect when replayed; the queries go to the real effect at once.
class GKGLEffect_Proxy : public GKGLEffect {
 public:
  // Wraps a real effect. The Direct3D flag decides which value of a
  // parameter handle names the parameter; it comes from the driver's
  // description, which the proxy passes on.
  static GKGLEffect_Proxy* Create(GKGL* proxy, GKGLEffect* real);
  GKGLEffect_Proxy(GKGLEffect* real, int32_t direct3D) : m_real(real), m_direct3D(direct3D) {}

  int32_t SetValue(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl, int32_t element) override;
  int32_t SetValueArray(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL* gl,
                        int32_t element) override;
  int32_t SetFloat4(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat3(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat2(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetFloat(const GKGLEffectHandle* handle, const float* value, GKGL* gl, int32_t element) override;
  int32_t SetMatrix(const GKGLEffectHandle* handle, const Matrix4* value, GKGL* gl, int32_t element) override;
  int32_t SetTexture(const GKGLEffectHandle* handle, GKGLTexture* texture, int32_t value, GKGL* gl) override;
  int32_t SelectPass(const GKGLEffectHandle* handle, GKGLCB* value, GKGL* gl) override;
  int32_t GetParameterByName(const char* name, GKGLEffectHandle* out) override;
  void Reserved11(GKGLEffectHandle* out) override;
  bool IsValidHandle(const GKGLEffectHandle* handle, GKGL* gl) override;
  int32_t Reserved13() override { return m_real ? m_real->Reserved13() : 0; }
  int32_t Reserved14() override { return m_real ? m_real->Reserved14() : 0; }

  GKGLEffect* m_real;  // not owned
  int32_t m_direct3D;
};

// The real effect a bind of the proxy passes on: an effect proxy's own, or
// the argument itself when it is not an effect proxy.
GKGLEffect* RealEffectOf(GKGLEffect* effect);
