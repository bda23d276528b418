/*
 * Implements the recorded buffer locks and effect calls. Each logging call builds one line from
 * the object's name, the slot's name and its arguments and hands it to the owning recorder's Log,
 * whether or not the call then succeeds. Bytes written to a buffer show up as a digest of the
 * locked range, taken at Unlock; effect values show up as digests or as lists of floats. Lock and
 * Unlock share the locked flag and range, so a store has one lock open at a time. IsValidHandle is
 * the one effect slot here that logs nothing.
 */
#include "tests/support/recordinggkgl/recordingobjects.h"

#include <cstring>

#include "tests/support/recordinggkgl/recordingformat.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace kestest {

using recordingformat::Digest;
using recordingformat::Floats;

namespace {

std::string HandleText(const GKGLEffectHandle* h) {
  if (!h) return "null";
  std::string text(1, '(');
  text += std::to_string(h->index);
  text += ' ';
  text += std::to_string(h->fogIndex);
  text += ')';
  return text;
}

}  // namespace

int32_t RecordingStore::Lock(uint32_t offset, uint32_t size, void** out, int32_t flags) {
  const std::string line = m_owner->Log(m_name + ".Lock(" + std::to_string(offset) + ", " + std::to_string(size) +
                                        ", " + std::to_string(flags) + ")");
  // Size 0 means the rest of the store: of 64 bytes, Lock(16, 0) covers 48. The log line keeps the
  // 0 the caller passed. An offset at or past the end subtracts nothing, so the result cannot
  // wrap.
  if (size == 0) size = static_cast<uint32_t>(m_bytes.size()) - (offset < m_bytes.size() ? offset : 0);
  // Comparing size with what is left after offset avoids a 32-bit sum that could wrap, and relies
  // on the offset test before it. A second lock while one is open fails and leaves the first as it
  // was.
  if (!out || m_locked || offset > m_bytes.size() || size > m_bytes.size() - offset) return 0;
  m_locked = true;
  m_lockOffset = offset;
  m_lockSize = size;
  *out = m_bytes.data() + offset;
  return 1;
}

int32_t RecordingStore::Unlock() {
  // The digest tells what the caller wrote while the buffer was locked.
  const std::string written = m_locked ? Digest(m_bytes.data() + m_lockOffset, m_lockSize) : "-";
  // Without an open lock the logged line ends in "-", and the call still returns 1.
  m_locked = false;
  m_owner->Log(m_name + ".Unlock() " + written);
  return 1;
}

int32_t RecordingEffect::SetValue(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL*,
                                  int32_t element) {
  m_owner->Log(m_name + ".SetValue(" + HandleText(handle) + ", " + Digest(data, size) + ", " + std::to_string(size) +
               ", " + std::to_string(element) + ")");
  return data ? 1 : 0;
}

int32_t RecordingEffect::SetValueArray(const GKGLEffectHandle* handle, const void* data, uint32_t size, GKGL*,
                                       int32_t element) {
  m_owner->Log(m_name + ".SetValueArray(" + HandleText(handle) + ", " + Digest(data, size) + ", " +
               std::to_string(size) + ", " + std::to_string(element) + ")");
  return data ? 1 : 0;
}

// slot is the public name to log and n the number of floats to read; only a null value makes the
// result 0.
int32_t RecordingEffect::SetFloats(const char* slot, const GKGLEffectHandle* handle, const float* value, int n,
                                   int32_t element) {
  m_owner->Log(m_name + "." + slot + "(" + HandleText(handle) + ", " + Floats(value, n) + ", " +
               std::to_string(element) + ")");
  return value ? 1 : 0;
}

int32_t RecordingEffect::SetFloat4(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) {
  return SetFloats("SetFloat4", h, v, 4, e);
}
int32_t RecordingEffect::SetFloat3(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) {
  return SetFloats("SetFloat3", h, v, 3, e);
}
int32_t RecordingEffect::SetFloat2(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) {
  return SetFloats("SetFloat2", h, v, 2, e);
}
int32_t RecordingEffect::SetFloat(const GKGLEffectHandle* h, const float* v, GKGL*, int32_t e) {
  return SetFloats("SetFloat", h, v, 1, e);
}

int32_t RecordingEffect::SetMatrix(const GKGLEffectHandle* handle, const Matrix4* value, GKGL*, int32_t element) {
  // The matrix is read as 16 floats in a row from its first element; a null one is passed on as
  // null, not dereferenced.
  m_owner->Log(m_name + ".SetMatrix(" + HandleText(handle) + ", " +
               Floats(value ? &value->m[0][0] : nullptr, 16, '[', ']') + ", " + std::to_string(element) + ")");
  return value ? 1 : 0;
}

int32_t RecordingEffect::SetTexture(const GKGLEffectHandle* handle, GKGLTexture* texture, int32_t value, GKGL*) {
  m_owner->Log(m_name + ".SetTexture(" + HandleText(handle) + ", " + m_owner->NameOf(texture) + ", " +
               std::to_string(value) + ")");
  return 1;
}

int32_t RecordingEffect::SelectPass(const GKGLEffectHandle* handle, GKGLCB* value, GKGL*) {
  m_owner->Log(m_name + ".SelectPass(" + HandleText(handle) + ", " + m_owner->NameOf(value) + ")");
  return 1;
}

int32_t RecordingEffect::GetParameterByName(const char* name, GKGLEffectHandle* out) {
  m_owner->Log(m_name + ".GetParameterByName(\"" + (name ? name : "") + "\")");
  GKGLEffectHandle h;
  // There is no break, so the later of two equal names wins: in {"a", "b", "a"}, "a" gives index
  // 2. A null name matches nothing and is logged as "".
  for (size_t i = 0; name && i < m_parameters->size(); ++i)
    if ((*m_parameters)[i] == name) h.index = static_cast<int32_t>(i);
  if (out) *out = h;
  return h.index >= 0 ? 1 : 0;
}

void RecordingEffect::Reserved11(GKGLEffectHandle* out) {
  m_owner->Log(m_name + ".Reserved11()");
  if (out) *out = GKGLEffectHandle{};
}

// Looks at the sign of the index only, not at whether it lies within the parameter list.
bool RecordingEffect::IsValidHandle(const GKGLEffectHandle* handle, GKGL*) { return handle && handle->index >= 0; }

}  // namespace kestest
