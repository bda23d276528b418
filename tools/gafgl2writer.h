#pragma once
// Writes gafgl2 mesh files (the mesh tool's output, and the fixtures of
// tests, benchmarks and fuzz seeds): chunks are nested by Begin/End, which
// patch each chunk's size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gafgl2 {

class GafGl2Writer {
 public:
  GafGl2Writer() {
    Begin("FORM");
    Tag("GAF1");
  }
  // The finished file (closes the FORM chunk once).
  std::string Finish() {
    while (!m_open.empty()) End();
    return m_bytes;
  }

  GafGl2Writer& Tag(const char* tag) {
    m_bytes.append(tag, 4);
    return *this;
  }
  GafGl2Writer& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  GafGl2Writer& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  GafGl2Writer& Floats(const std::vector<float>& values) {
    for (float f : values) F32(f);
    return *this;
  }
  GafGl2Writer& Bytes(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
  }
  // 32 bytes, NUL-padded (a 32-character name has no NUL).
  GafGl2Writer& FixedName(const std::string& name) {
    std::string field = name.substr(0, 32);
    field.resize(32, '\0');
    return Bytes(field);
  }
  // The name and its NUL, one more byte when that count is odd.
  GafGl2Writer& PaddedName(const std::string& name) {
    m_bytes += name;
    m_bytes.push_back('\0');
    if ((name.size() + 1) & 1) m_bytes.push_back('\0');
    return *this;
  }
  GafGl2Writer& Begin(const char* tag) {
    Tag(tag);
    m_open.push_back(m_bytes.size());
    return U32(0);
  }
  GafGl2Writer& End() {
    const size_t at = m_open.back();
    m_open.pop_back();
    const auto size = static_cast<uint32_t>(m_bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) m_bytes[at + static_cast<size_t>(i)] = static_cast<char>(size >> (8 * i));
    return *this;
  }
  // A chunk of four floats (COLR, AMBI, SPEC).
  GafGl2Writer& Colour(const char* tag, float r, float g, float b, float a) {
    return Begin(tag).Floats({r, g, b, a}).End();
  }
  GafGl2Writer& TextChunk(const char* tag, const std::string& text) { return Begin(tag).Bytes(text).End(); }

  // A "PRI2" (fixed material name) or "PRI3" (padded) triangle list with
  // positions, normals, `sets` texture sets and indices; an empty material
  // writes none.
  GafGl2Writer& Triangles(const char* tag, const std::string& material, const std::vector<float>& positions,
                          const std::vector<uint32_t>& indices, uint32_t sets = 1, bool normals = true) {
    const auto n = static_cast<uint32_t>(positions.size() / 3);
    Begin(tag).U32(material.empty() ? 0 : 1).U32(6).U32(n);
    U32(static_cast<uint32_t>(indices.size())).U32(1).U32(normals ? 1 : 0).U32(sets).U32(1);
    Floats(positions);
    if (normals)
      for (uint32_t i = 0; i < n; ++i) Floats({0, 0, 1});
    const uint32_t pairs = sets == 2 ? 2 * n : sets == 0 ? 0 : n;
    for (uint32_t i = 0; i < pairs; ++i) Floats({0.25f * static_cast<float>(i), 0.5f});
    for (uint32_t i : indices) U32(i);
    if (!material.empty()) {
      if (std::string(tag) == "PRI3") PaddedName(material); else FixedName(material);
    }
    if (std::string(tag) == "PRIM")
      for (uint32_t i = 0; i < n; ++i) U32(0);
    return End();
  }
  // A "PRI3" triangle list with its own normals and one texture set:
  // positions and normals three floats a vertex, uvs two.
  GafGl2Writer& Mesh(const std::string& material, const std::vector<float>& positions,
                     const std::vector<float>& normals, const std::vector<float>& uvs,
                     const std::vector<uint32_t>& indices) {
    const auto n = static_cast<uint32_t>(positions.size() / 3);
    Begin("PRI3").U32(material.empty() ? 0 : 1).U32(6).U32(n);
    U32(static_cast<uint32_t>(indices.size())).U32(1).U32(1).U32(1).U32(1);
    Floats(positions).Floats(normals).Floats(uvs);
    for (uint32_t i : indices) U32(i);
    if (!material.empty()) PaddedName(material);
    return End();
  }
  // A fixed-name attachment ("HIER").
  GafGl2Writer& Attachment(const std::string& name, std::vector<float> pose, uint32_t type,
                           const std::string& properties = "") {
    Begin("HIER").FixedName(name).Floats(pose).U32(type);
    if (!properties.empty()) Bytes(properties).Bytes(std::string(1, '\0'));
    return End();
  }

 private:
  std::string m_bytes;
  std::vector<size_t> m_open;
};

// One triangle at (0,0,0), (1,0,0), (0,1,0).
inline std::vector<float> OneTriangle() { return {0, 0, 0, 1, 0, 0, 0, 1, 0}; }

}  // namespace gafgl2
