#pragma once
// Writes GAF mesh packs for tests, benchmarks and fuzz seeds. Call in file
// order: Version, Table (versions with a table), Materials, then records;
// TableEntryHere patches a table entry's offset to the current position.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestest {

struct GafPackMaterial {
  float rgb[3] = {1, 1, 1};
  float transparency = 0;
  float selfIllumination = 0;
  std::string texture;      // also the whole record of a "GAF Test2" material
  std::string illumination;  // "GAF Test4b" only
};

struct GafPackFace {
  uint32_t position[3];
  uint32_t texcoord[3];
  uint32_t material;
  double normal[3][3];
};

class GafPackWriter {
 public:
  explicit GafPackWriter(const std::string& version) : m_version(version) { Fixed(version); }

  GafPackWriter& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  GafPackWriter& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  GafPackWriter& F64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  GafPackWriter& Fixed(const std::string& text, size_t bytes = 32) {
    std::string field = text.substr(0, bytes);
    field.resize(bytes, '\0');
    m_bytes += field;
    return *this;
  }
  // The table's names; every offset is 0 until patched.
  GafPackWriter& Table(const std::vector<std::string>& names) {
    U32(static_cast<uint32_t>(names.size()));
    for (const std::string& n : names) {
      Fixed(n);
      m_offsets.push_back(m_bytes.size());
      U32(0);
    }
    return *this;
  }
  GafPackWriter& TableEntryHere(size_t entry) {
    const auto at = static_cast<uint32_t>(m_bytes.size());
    for (int i = 0; i < 4; ++i) m_bytes[m_offsets[entry] + static_cast<size_t>(i)] = static_cast<char>(at >> (8 * i));
    return *this;
  }
  GafPackWriter& Materials(const std::vector<GafPackMaterial>& materials) {
    U32(static_cast<uint32_t>(materials.size()));
    for (const GafPackMaterial& m : materials) {
      if (m_version == "GAF Test2") {
        Fixed(m.texture);
        continue;
      }
      F32(m.rgb[0]).F32(m.rgb[1]).F32(m.rgb[2]).F32(m.transparency).F32(m.selfIllumination).Fixed(m.texture);
      if (m_version == "GAF Test4b") Fixed("", 32).Fixed(m.illumination).Fixed("", 64);
    }
    return *this;
  }
  // The marker, the names, the skipped blocks and a key list of one entry.
  GafPackWriter& RecordHeader(const std::string& name) {
    U32(1).Fixed(name).Fixed("second").Fixed("", 40);
    return U32(1).U32(7).U32(8).Fixed("", 12).U32(0);
  }
  // A "GAF Test4" triangle list with positions, texture pairs and indices.
  GafPackWriter& Triangles(uint32_t material, const std::vector<float>& positions,
                           const std::vector<uint32_t>& indices) {
    const auto n = static_cast<uint32_t>(positions.size() / 3);
    U32(material).U32(6).U32(n).U32(static_cast<uint32_t>(indices.size())).U32(1).U32(0).U32(1).U32(1);
    for (float f : positions) F32(f);
    for (uint32_t i = 0; i < n; ++i) F32(0.5f).F32(0.25f);
    for (uint32_t i : indices) U32(i);
    return *this;
  }
  GafPackWriter& EndPrimitives() { return U32(0).U32(0xFFFFFFFFu); }
  // A "GAF Test2"/"GAF Test3" record after its header.
  GafPackWriter& FaceMesh(const std::vector<float>& positions, const std::vector<float>& texcoords,
                          const std::vector<GafPackFace>& faces) {
    U32(static_cast<uint32_t>(positions.size() / 3));
    for (float f : positions) F32(f);
    U32(static_cast<uint32_t>(texcoords.size() / 3));
    for (float f : texcoords) F32(f);
    U32(static_cast<uint32_t>(faces.size()));
    for (const GafPackFace& f : faces) {
      for (uint32_t x : f.position) U32(x);
      for (uint32_t x : f.texcoord) U32(x);
      U32(f.material);
      for (const auto& corner : f.normal)
        for (double d : corner) F64(d);
      U32(0);
    }
    return *this;
  }
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_version;
  std::string m_bytes;
  std::vector<size_t> m_offsets;
};

}  // namespace kestest
