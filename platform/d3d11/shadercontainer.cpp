/*
 * Decodes the layer's shader container in a single forward pass, each field checked before the
 * next is read. The reader refuses to run past the end, and the parser adds the format's own
 * rules: known version and stage, bindable and distinct inputs, and a source that fills the rest
 * exactly. The first broken rule ends the parse with a log line.
 */
#include "platform/d3d11/shadercontainer.h"

#include <cstring>

#include "platform/d3d11/log.h"
#include "platform/d3d11/semantics.h"

namespace kd3d11 {
namespace {

// Reads forward through the bytes; every read is checked against what
// remains.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_left(length) {}
  bool Bytes(void* out, size_t n) {
    // Compared with what is left before anything moves, so a failed read consumes nothing.
    if (n > m_left) return false;
    std::memcpy(out, m_bytes, n);
    m_bytes += n;
    m_left -= n;
    return true;
  }
  bool U8(uint8_t& out) { return Bytes(&out, 1); }
  bool U32(uint32_t& out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    // Assembled byte by byte, so neither host byte order nor alignment matters: 01 02 00 00 reads
    // as 513.
    out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
          static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool Text(std::string& out, size_t n) {
    if (n > m_left) return false;
    out.assign(reinterpret_cast<const char*>(m_bytes), n);
    m_bytes += n;
    m_left -= n;
    return true;
  }
  size_t Left() const { return m_left; }

 private:
  const uint8_t* m_bytes;
  size_t m_left;
};

}  // namespace

HRESULT ParseShaderContainer(const void* bytes, size_t length, ShaderContainer& out, const char* call) {
  if (!bytes || length == 0) return Refuse(call, "no shader bytecode");
  Reader in(static_cast<const uint8_t*>(bytes), length);
  char magic[4], tag[4];
  if (!in.Bytes(magic, 4) || std::memcmp(magic, "DXBC", 4) != 0) return Refuse(call, "not a shader container");
  if (!in.Bytes(tag, 4) || std::memcmp(tag, "KGLS", 4) != 0)
    return Refuse(call, "bytecode of another compiler; this layer takes only its own GLSL containers");
  uint32_t version = 0, stage = 0;
  if (!in.U32(version) || version != kShaderContainerVersion) return Refuse(call, "container version not known");
  // Range-checked as an integer before it becomes a ShaderStage.
  if (!in.U32(stage) || stage > static_cast<uint32_t>(ShaderStage::kPixel)) return Refuse(call, "unknown stage");
  // Until here out is untouched; a refusal further down leaves it partly filled, so callers must
  // go by the result.
  out = ShaderContainer();
  out.stage = static_cast<ShaderStage>(stage);
  if (out.stage == ShaderStage::kVertex) {
    uint32_t count = 0;
    if (!in.U32(count) || count > kMaxShaderInputs) return Refuse(call, "input count out of range");
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t nameLength = 0, index = 0;
      ShaderInput input;
      if (!in.U8(nameLength) || nameLength == 0 || !in.Text(input.semantic, nameLength) || !in.U8(index))
        return Refuse(call, "truncated input list");
      input.index = index;
      if (AttributeLocation(input.semantic, input.index) < 0) {
        Log("%s: input %s%u has no attribute binding", call, input.semantic.c_str(), input.index);
        return E_INVALIDARG;
      }
      // Compares as the binding table does, without case: COLOR 0 and color 0 would claim the same
      // attribute location.
      for (const ShaderInput& seen : out.inputs)
        if (SameSemantic(seen.semantic, input.semantic) && seen.index == input.index)
          return Refuse(call, "an input listed twice");
      out.inputs.push_back(std::move(input));
    }
  }
  uint32_t sourceLength = 0;
  // Must equal the bytes left, so trailing data is refused and the read below cannot fall short.
  if (!in.U32(sourceLength) || sourceLength == 0 || sourceLength > kMaxShaderSource || sourceLength != in.Left())
    return Refuse(call, "source length does not match the container");
  in.Text(out.source, sourceLength);
  if (out.source.find('\0') != std::string::npos) return Refuse(call, "source holds a NUL byte");
  return S_OK;
}

}  // namespace kd3d11
