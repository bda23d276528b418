/*
 * Lets code lock buffers and set effect values with plain memory and a log behind the GKGL
 * interfaces. The three buffer classes forward Lock and Unlock to a RecordingStore, which owns the
 * bytes and the lock state; RecordingEffect keeps no values and just logs them. Stores and effects
 * hold a bare pointer to their RecordingGKGL, so it must still exist whenever a logging call is
 * made. RecordingTexture is plain data with no calls of its own.
 */
#pragma once
// The buffers, textures and effects a RecordingGKGL makes. Each logs its own
// slot calls into its recorder's log under its name ("vb1.Lock(0, 64, 0)").
#include <cstdint>
#include <string>
#include <vector>

#include "include/gkglbuffers.h"

namespace kestest {

// A declaration is enough because only pointers are held here; the .cpp includes the full class to
// call Log and NameOf.
class RecordingGKGL;

// The recorder's driver textures; GKGLTexture stays opaque to everyone else.
struct RecordingTexture {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t flags = 0;
  int32_t format = 0;
  // The top level's texels as handed over, when the recorder keeps them.
  std::vector<uint8_t> texels;
};

// The byte store behind a buffer's Lock.
class RecordingStore {
 public:
  // The bytes start at zero and no method resizes the vector, so a pointer given out by Lock stays
  // valid while the store lives.
  RecordingStore(RecordingGKGL* owner, std::string name, uint32_t bytes)
      : m_owner(owner), m_name(std::move(name)), m_bytes(bytes) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags);
  int32_t Unlock();
  const std::string& Name() const { return m_name; }
  // Shows the current contents, including bytes already written through a lock that is still open.
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  RecordingGKGL* m_owner;
  std::string m_name;
  std::vector<uint8_t> m_bytes;
  // Set by a successful Lock and read by Unlock for its digest; meaningful only while m_locked is
  // true.
  uint32_t m_lockOffset = 0, m_lockSize = 0;
  bool m_locked = false;
};

class RecordingVB : public GKGLVB {
 public:
  RecordingVB(RecordingGKGL* owner, std::string name, uint32_t bytes, int32_t format)
      : m_store(owner, std::move(name), bytes), m_format(format) {}
  // Returns the format given at construction, despite the name; no count is kept.
  int32_t GetCount() override { return m_format; }
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override {
    return m_store.Lock(offset, size, out, flags);
  }
  int32_t Unlock() override { return m_store.Unlock(); }
  // Public, so the name and bytes can be read without going through the buffer interface.
  RecordingStore m_store;

 private:
  int32_t m_format;
};

class RecordingIB : public GKGLIB {
 public:
  RecordingIB(RecordingGKGL* owner, std::string name, uint32_t bytes) : m_store(owner, std::move(name), bytes) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override {
    return m_store.Lock(offset, size, out, flags);
  }
  int32_t Unlock() override { return m_store.Unlock(); }
  RecordingStore m_store;
};

class RecordingCB : public GKGLCB {
 public:
  RecordingCB(RecordingGKGL* owner, std::string name, uint32_t bytes) : m_store(owner, std::move(name), bytes) {}
  int32_t Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) override {
    return m_store.Lock(offset, size, out, flags);
  }
  int32_t Unlock() override { return m_store.Unlock(); }
  RecordingStore m_store;
};

class RecordingEffect : public GKGLEffect {
 public:
  // The parameter list is borrowed, not copied: it must outlive the effect's lookups, and a name's
  // position in it becomes the handle's index.
  RecordingEffect(RecordingGKGL* owner, std::string name, const std::vector<std::string>* parameters)
      : m_owner(owner), m_name(std::move(name)), m_parameters(parameters) {}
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
  const std::string& Name() const { return m_name; }

 private:
  // Common body of the SetFloat slots, which differ only in the logged name and in n, 1 to 4.
  int32_t SetFloats(const char* slot, const GKGLEffectHandle* handle, const float* value, int n, int32_t element);

  RecordingGKGL* m_owner;
  std::string m_name;
  const std::vector<std::string>* m_parameters;
};

}  // namespace kestest
