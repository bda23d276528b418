#include "gk/scene/loadgafpack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "gk/messagetable.h"
#include "gk/scene/gaflimits.h"
#include "gk/supervisor/primshapes.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "gk/vfswholefile.h"
#include "include/supermaterial.h"

namespace {

constexpr uint32_t kEndOfPrimitives = 0xFFFFFFFFu;

enum class Version { Test2, Test3, Test4, Test4b };

// A cached pack material: the names it was made from, the record's values
// (textured materials keep white as their colour), and one reference.
struct GAFMaterial {
  std::string name, name2;
  float rgb[3] = {};
  float alpha = 1, selfIllumination = 0;
  SuperMaterial* material = nullptr;
};

// The fields a "GAF Test3"/"GAF Test4" record is matched on, compared as the
// record's values are: floats by ==, so 0 and -0 are one value and a NaN
// matches nothing.
struct FieldsKey {
  const GAFMaterial* entry;
  bool operator==(const FieldsKey& o) const {
    const GAFMaterial& a = *entry;
    const GAFMaterial& b = *o.entry;
    return a.name == b.name && a.name2 == b.name2 && a.alpha == b.alpha && a.rgb[0] == b.rgb[0] &&
           a.rgb[1] == b.rgb[1] && a.rgb[2] == b.rgb[2] && a.selfIllumination == b.selfIllumination;
  }
};
struct FieldsHash {
  static size_t Bits(float f) {
    uint32_t v = 0;
    if (f != 0) std::memcpy(&v, &f, 4);  // -0 hashes as 0, which it equals
    return v;
  }
  size_t operator()(const FieldsKey& k) const {
    const GAFMaterial& e = *k.entry;
    size_t h = std::hash<std::string>()(e.name) * 31 + std::hash<std::string>()(e.name2);
    for (float f : {e.rgb[0], e.rgb[1], e.rgb[2], e.alpha, e.selfIllumination}) h = h * 1000003 + Bits(f);
    return h;
  }
};
bool Comparable(const GAFMaterial& e) {
  for (float f : {e.rgb[0], e.rgb[1], e.rgb[2], e.alpha, e.selfIllumination})
    if (std::isnan(f)) return false;
  return true;
}

// Every pack's textured materials, shared by later packs. A record finds its
// entry by a key, never by a walk over the cache: the cache grows with every
// pack read, and a walk per record cost a pack of n names n^2 comparisons
// at every read. Each key leads to the last entry made that matches, as a
// walk from the first entry to the last keeping each match would find.
struct PackCache {
  std::deque<GAFMaterial> entries;  // in the order made; never moved
  // A "GAF Test2" record compares the name alone.
  std::unordered_map<std::string, const GAFMaterial*> byName;
  // The others compare every field (an entry with a NaN field matches no
  // record, so it is not keyed).
  std::unordered_map<FieldsKey, const GAFMaterial*, FieldsHash> byFields;
  uint32_t nextName = 0;

  void Add(GAFMaterial entry) {
    const GAFMaterial& e = entries.emplace_back(std::move(entry));
    byName[e.name] = &e;
    if (Comparable(e)) byFields.insert_or_assign(FieldsKey{&e}, &e);
  }
  const GAFMaterial* FindName(const std::string& name) const {
    const auto found = byName.find(name);
    return found != byName.end() ? found->second : nullptr;
  }
  const GAFMaterial* FindFields(const GAFMaterial& record) const {
    const auto found = byFields.find(FieldsKey{&record});
    return found != byFields.end() ? found->second : nullptr;
  }
};

PackCache& Cache() {
  static PackCache cache;
  return cache;
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Left() const { return m_size - m_at; }
  size_t At() const { return m_at; }
  size_t Read() const { return m_read; }
  bool Seek(size_t at) {
    if (at > m_size) return false;
    m_at = at;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    const uint8_t* p = m_data + m_at;
    v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    Advance(4);
    return true;
  }
  bool F32(float& f) {
    uint32_t v;
    if (!U32(v)) return false;
    std::memcpy(&f, &v, 4);
    return true;
  }
  bool F64(double& d) {
    if (Left() < 8) return false;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | m_data[m_at + static_cast<size_t>(i)];
    std::memcpy(&d, &v, 8);
    Advance(8);
    return true;
  }
  bool Skip(size_t n) {
    if (n > Left()) return false;
    Advance(n);
    return true;
  }
  // A fixed text field: up to its NUL, at most `bytes` characters.
  bool Name(std::string& out, size_t bytes) {
    if (Left() < bytes) return false;
    const char* p = reinterpret_cast<const char*>(m_data + m_at);
    out.assign(p, strnlen(p, bytes));
    Advance(bytes);
    return true;
  }

 private:
  void Advance(size_t n) {
    m_at += n;
    m_read += n;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  size_t m_read = 0;  // every byte read, however often
};

void FreePrimitive(GKPrimitive* p) {
  p->FreeData();
  delete p;
}
using PrimitivePtr = std::unique_ptr<GKPrimitive, void (*)(GKPrimitive*)>;

PrimitivePtr NewTriangles() {
  PrimitivePtr p(new GKPrimitive, FreePrimitive);
  p->type = kPrimIndexedTriangleList;
  p->indexCount = 0;
  return p;
}

// Files the bytes a read took into the scan's count however it returns.
struct ScanCount {
  const Bytes& in;
  GafPackScan& scan;
  ~ScanCount() { scan.bytes = in.Read(); }
};

class PackReader {
 public:
  PackReader(const char* name, const char* file) : m_name(name ? name : ""), m_file(file ? file : "") {}
  ~PackReader() {
    for (SuperMaterial* m : m_table)
      if (m) g_supervisor->ReleaseMaterial(m);
    if (m_mesh) m_mesh->Release();
  }

  // False for an unknown version; else the mesh read, or null.
  bool Read(const uint8_t* data, size_t size, GKMesh*& mesh, GafPackScan& scan) {
    Bytes in(data, size);
    const ScanCount counted{in, scan};
    m_scan = &scan;
    std::string version;
    if (!in.Name(version, 32)) return false;
    if (version == "GAF Test2") m_version = Version::Test2;
    else if (version == "GAF Test3") m_version = Version::Test3;
    else if (version == "GAF Test4") m_version = Version::Test4;
    else if (version == "GAF Test4b") m_version = Version::Test4b;
    else return false;
    const bool tabled = m_version == Version::Test4 || m_version == Version::Test4b;
    size_t start = 0;
    uint32_t count;
    if (tabled) {
      if (!in.U32(count) || count > in.Left() / 36) return Fail("mesh table past the file");
      for (uint32_t i = 0; i < count; ++i) {
        std::string entry;
        uint32_t offset = 0;
        in.Name(entry, 32);
        in.U32(offset);
        if (std::strncmp(entry.c_str(), m_name.c_str(), 32) == 0) start = offset;
      }
    }
    const size_t recordSize = m_version == Version::Test2 ? 32 : m_version == Version::Test4b ? 180 : 52;
    if (!in.U32(count) || count > in.Left() / recordSize) return Fail("material table past the file");
    for (uint32_t i = 0; i < count; ++i) ReadMaterial(in);
    if (tabled && !in.Seek(start)) return true;
    // A failed attempt goes on from the furthest byte it read, never back to
    // just after its marker: a record that claims the rest of the file would
    // otherwise be read again from every marker in it, the square of the
    // pack's size in all. A real pack's records follow one another, so the
    // next one starts where a refused one ends.
    for (uint32_t marker; in.U32(marker);) {
      if (marker != 1) continue;
      ++scan.attempts;
      if ((tabled ? ReadTableMesh(in) : ReadFaceMesh(in))) {
        mesh = m_mesh;
        m_mesh = nullptr;
        return true;
      }
      if (m_mesh) m_mesh->Release();
      m_mesh = nullptr;
    }
    return true;
  }

 private:
  bool Fail(const char* why) {
    LogPrintf(g_game_log, "LoadGAF: %s in %s\n", why, LogName(m_file).c_str());
    return true;
  }

  static SuperMaterial* NewPackMaterial() {
    const std::string name = kGafPackMaterialPrefix + std::to_string(Cache().nextName++);
    SuperMaterial* m = g_supervisor->GetMaterial(name.c_str());
    for (int i = 0; i < 4; ++i) m->textures[i] = nullptr;
    m->selfIllumination = 0;
    return m;
  }
  static SuperMaterial* Ref(SuperMaterial* m) { return m ? g_supervisor->GetMaterial(m->name) : nullptr; }
  static void Cached(const GAFMaterial& entry) {
    GAFMaterial copy = entry;
    copy.material = Ref(entry.material);
    Cache().Add(std::move(copy));
  }
  // The cached entry a record matches, counted as one comparison.
  SuperMaterial* Counted(const GAFMaterial* found) {
    if (!found) return nullptr;
    ++m_scan->cacheCompares;
    return found->material;
  }

  void ReadMaterial(Bytes& in) {
    if (m_version == Version::Test2) {
      std::string name;
      in.Name(name, 32);
      if (SuperMaterial* found = Counted(Cache().FindName(name))) {
        m_table.push_back(Ref(found));
        return;
      }
      SuperMaterial* m = NewPackMaterial();
      int rgb[3] = {255, 255, 255};
      if (name.rfind("color", 0) == 0) {
        if (name.size() > 6) std::sscanf(name.c_str() + 6, "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
        const float colour[4] = {std::clamp(rgb[0], 0, 255) / 255.0f, std::clamp(rgb[1], 0, 255) / 255.0f,
                                 std::clamp(rgb[2], 0, 255) / 255.0f, 1.0f};
        CopyColorToLinear(colour, m->diffuse);
      } else {
        const float white[4] = {1, 1, 1, 1};
        std::memcpy(m->diffuse, white, sizeof white);
        m->textures[0] = g_supervisor->GetTexture(("textures/" + name).c_str(), 257);
        GAFMaterial e;
        e.name = name;
        e.material = m;
        Cached(e);
      }
      m_table.push_back(m);
      return;
    }
    GAFMaterial e;
    float transparency = 0;
    const size_t begin = in.At();
    in.F32(e.rgb[0]);
    in.F32(e.rgb[1]);
    in.F32(e.rgb[2]);
    in.F32(transparency);
    in.F32(e.selfIllumination);
    in.Name(e.name, 32);
    if (m_version == Version::Test4b) {
      in.Skip(32);
      in.Name(e.name2, 32);
      in.Skip(64);
    }
    in.Seek(begin + (m_version == Version::Test4b ? 180 : 52));
    e.alpha = 1 - transparency;
    e.material = Counted(Cache().FindFields(e));
    if (e.material) {
      m_table.push_back(Ref(e.material));
      return;
    }
    SuperMaterial* m = NewPackMaterial();
    m->selfIllumination = e.selfIllumination;
    if (transparency != 0) m->flags |= 0x25;
    const float colour[4] = {e.rgb[0], e.rgb[1], e.rgb[2], e.alpha};
    CopyColorToLinear(colour, m->diffuse);
    if (!e.name.empty()) {
      m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
      m->textures[0] = g_supervisor->GetTexture(("textures/" + e.name).c_str(), 257);
    }
    if (!e.name2.empty()) m->textures[3] = g_supervisor->GetTexture(("textures/" + e.name2).c_str(), 257);
    e.material = m;
    if (!e.name.empty() || !e.name2.empty()) Cached(e);
    m_table.push_back(m);
  }

  // The two names, the skipped blocks and the key list.
  bool ReadHeader(Bytes& in, std::string& name) {
    std::string second;
    if (!in.Name(name, 32) || !in.Name(second, 32) || !in.Skip(40)) return false;
    uint32_t k;
    if (!in.U32(k)) return false;
    while (k != 0) {
      if (!in.Skip(8 + (k == 1 ? 12 : k == 2 ? 16 : 0)) || !in.U32(k)) return false;
    }
    return true;
  }

  SuperMaterial* Material(uint32_t index) const { return index < m_table.size() ? m_table[index] : nullptr; }

  void AddPart(PrimitivePtr prim, SuperMaterial* material) {
    prim->material = Ref(material);
    m_mesh->AddPart(prim.release(), nullptr, nullptr, nullptr, nullptr);
  }

  void Radius(const float* positions, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const float* p = positions + 3 * i;
      const float r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
      if (r2 > m_mesh->m_radiusSquared) m_mesh->m_radiusSquared = r2;
    }
    m_mesh->m_radius = std::sqrt(m_mesh->m_radiusSquared);
  }

  bool ReadTableMesh(Bytes& in) {
    std::string name;
    if (!ReadHeader(in, name) || std::strncmp(name.c_str(), m_name.c_str(), 32) != 0) return false;
    // A primitive's vertices are made whether or not it carries arrays for
    // them: the vertices of a record without arrays are held to one
    // primitive's worth, so 32 bytes never make a megabyte. The budget is
    // the whole scan's, as a refused record's vertices were made too: one
    // per record let every 170 bytes of a pack of refused records make and
    // clear 1.3 MB.
    if (!m_vertexBudget) m_vertexBudget = kGafMaxVertices + in.Left() / 4;
    size_t& vertexBudget = *m_vertexBudget;
    m_mesh = new GKMesh;
    for (;;) {
      uint32_t v[8] = {};
      if (!in.U32(v[0]) || !in.U32(v[1])) return false;
      if (v[1] == kEndOfPrimitives) break;
      for (int i = 2; i < 8; ++i)
        if (!in.U32(v[i])) return false;
      const uint32_t n = v[2], numIndices = v[3];
      if (v[1] != kPrimIndexedTriangleList) continue;  // carries no arrays
      if (n > kGafMaxVertices || n > vertexBudget) return false;
      vertexBudget -= n;
      m_scan->vertices += n;
      PrimitivePtr p = NewTriangles();
      const size_t count = n;
      p->count = static_cast<int32_t>(n);
      p->positions = static_cast<float*>(gkmalloc(std::max<size_t>(count, 1) * 12));
      p->texcoords = static_cast<float*>(gkmalloc(std::max<size_t>(count, 1) * 8));
      std::memset(p->positions, 0, count * 12);
      std::memset(p->texcoords, 0, count * 8);
      if (v[4] && !Floats(in, p->positions, count * 3)) return false;
      if (v[5]) {
        p->normals = static_cast<float*>(gkmalloc(std::max<size_t>(count, 1) * 12));
        if (!Floats(in, p->normals, count * 3)) return false;
      }
      if (v[6] && !Floats(in, p->texcoords, count * 2)) return false;
      if (v[7]) {
        if (numIndices > in.Left() / 4) return false;
        p->indices = static_cast<uint16_t*>(gkmalloc(std::max<size_t>(numIndices, 1) * 2));
        for (uint32_t i = 0; i < numIndices; ++i) {
          uint32_t index = 0;
          in.U32(index);
          if ((index & 0xFFFF) >= n) return false;
          p->indices[i] = static_cast<uint16_t>(index);
        }
        p->indexCount = static_cast<int32_t>(numIndices);
      }
      Radius(p->positions, count);
      AddPart(std::move(p), Material(v[0]));
    }
    return true;
  }

  static bool Floats(Bytes& in, float* out, size_t count) {
    if (count > in.Left() / 4) return false;
    for (size_t i = 0; i < count; ++i) in.F32(out[i]);
    return true;
  }

  struct Face {
    uint32_t position[3], texcoord[3], material;
    float normal[3][3];
  };

  bool ReadFaceMesh(Bytes& in) {
    std::string name;
    if (!ReadHeader(in, name)) return false;
    uint32_t count;
    if (!in.U32(count) || count > in.Left() / 12) return false;
    std::vector<float> positions(size_t{count} * 3);
    Floats(in, positions.data(), positions.size());
    uint32_t texCount;
    if (!in.U32(texCount) || texCount > in.Left() / 12) return false;
    std::vector<float> texcoords(size_t{texCount} * 3);
    Floats(in, texcoords.data(), texcoords.size());
    uint32_t faceCount;
    if (!in.U32(faceCount) || faceCount > in.Left() / 104) return false;
    std::vector<Face> faces(faceCount);
    for (Face& f : faces) {
      for (uint32_t& x : f.position) in.U32(x);
      for (uint32_t& x : f.texcoord) in.U32(x);
      in.U32(f.material);
      for (auto& corner : f.normal)
        for (float& x : corner) {
          double d = 0;
          in.F64(d);
          x = static_cast<float>(d);
        }
      in.Skip(4);
      for (int c = 0; c < 3; ++c)
        if (f.position[c] >= count || f.texcoord[c] >= texCount) return false;
    }
    if (name != m_name || texCount == 0) return false;
    m_mesh = new GKMesh;
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.material < b.material; });
    for (size_t run = 0; run < faces.size();) {
      size_t end = run;
      while (end < faces.size() && faces[end].material == faces[run].material) ++end;
      SuperMaterial* material = Material(faces[run].material);
      const bool textured = material && material->textures[0];
      std::unordered_map<uint64_t, uint16_t> vertices;
      std::vector<float> pos, uv, nrm;
      std::vector<uint16_t> indices;
      for (size_t f = run; f < end; ++f) {
        for (int c = 0; c < 3; ++c) {
          const Face& face = faces[f];
          const uint64_t key = textured ? uint64_t{face.texcoord[c]} * 65536 + face.position[c] : face.position[c];
          auto [it, added] = vertices.emplace(key, static_cast<uint16_t>(vertices.size()));
          if (added) {
            if (vertices.size() > kGafMaxVertices) return false;
            const float* p = &positions[size_t{face.position[c]} * 3];
            const float* t = &texcoords[size_t{face.texcoord[c]} * 3];
            pos.insert(pos.end(), p, p + 3);
            uv.push_back(1 - t[0]);
            uv.push_back(1 - t[1]);
            nrm.insert(nrm.end(), face.normal[c], face.normal[c] + 3);
          }
          indices.push_back(it->second);
        }
      }
      PrimitivePtr p = NewTriangles();
      const size_t n = vertices.size();
      m_scan->vertices += n;
      p->count = static_cast<int32_t>(n);
      p->positions = static_cast<float*>(gkmalloc(std::max<size_t>(n, 1) * 12));
      p->normals = static_cast<float*>(gkmalloc(std::max<size_t>(n, 1) * 12));
      p->texcoords = static_cast<float*>(gkmalloc(std::max<size_t>(n, 1) * 8));
      p->indices = static_cast<uint16_t*>(gkmalloc(std::max<size_t>(indices.size(), 1) * 2));
      std::memcpy(p->positions, pos.data(), n * 12);
      std::memcpy(p->normals, nrm.data(), n * 12);
      std::memcpy(p->texcoords, uv.data(), n * 8);
      std::memcpy(p->indices, indices.data(), indices.size() * 2);
      p->indexCount = static_cast<int32_t>(indices.size());
      AddPart(std::move(p), material);
      run = end;
    }
    Radius(positions.data(), count);
    return true;
  }

  std::string m_name, m_file;
  Version m_version = Version::Test2;
  std::vector<SuperMaterial*> m_table;  // one reference each while reading
  GKMesh* m_mesh = nullptr;
  GafPackScan* m_scan = nullptr;
  // The vertices the records tried may still make (see ReadTableMesh).
  std::optional<size_t> m_vertexBudget;
};

// Message 44 of the table.
std::string FormatMissing(const char* file) {
  const char* format = g_default_message_table[44] ? g_default_message_table[44] : "LoadGAF: Can't load %s\n";
  char text[512];
  std::snprintf(text, sizeof text, format, LogName(file).c_str());
  return text;
}

MeshLoaderCallback OrRegister(MeshLoaderCallback callback) {
  return callback ? callback : RegisterOrReleaseMesh;
}

}  // namespace

GKMesh* MakeDefaultSphereMesh() {
  auto* mesh = new GKMesh;
  auto* prim = new GKPrimitive;
  MakeSpherePrimitive(2.0f, 4, 2, 0, 0, prim);
  SuperMaterial* m = g_supervisor ? g_supervisor->GetMaterial(nullptr) : nullptr;
  if (m) {
    for (float& c : m->diffuse) c = 1.0f;
    m->selfIllumination = 1.0f;
  }
  prim->material = m;
  mesh->AddPart(prim, nullptr, nullptr, nullptr, nullptr);
  mesh->m_radius = 2.0f;
  mesh->m_radiusSquared = 4.0f;
  return mesh;
}

GKMesh* LoadGAFPackFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                              MeshLoaderCallback callback, GafPackScan* scan) {
  if (!g_supervisor || !data) return nullptr;
  GKMesh* mesh = nullptr;
  {
    GafPackScan ignored;
    PackReader reader(name, file);
    if (!reader.Read(data, size, mesh, scan ? *scan : ignored)) return nullptr;
  }
  if (!mesh) mesh = MakeDefaultSphereMesh();
  callback = OrRegister(callback);
  callback(mesh, name ? name : "");
  return LoadedMesh(mesh, name ? name : "", callback);
}

GKMesh* LoadGAFPack(const char* name, const char* file, int /*reserved*/, MeshLoaderCallback callback,
                    size_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!g_supervisor) return nullptr;
  VfsFile* f = file ? VfsOpen(file, "rb", nullptr) : nullptr;
  if (!f) {
    LogPrintf(g_game_log, "%s", FormatMissing(file).c_str());
    GKMesh* mesh = MakeDefaultSphereMesh();
    callback = OrRegister(callback);
    callback(mesh, name ? name : "");
    return LoadedMesh(mesh, name ? name : "", callback);
  }
  // Open while the pack is read in place.
  const std::unique_ptr<VfsFile, VfsCloser> open(f);
  const int64_t size = VfsSize(f);
  const VfsWholeFile bytes(f, size > 0 && size <= kGafMaxFileBytes ? static_cast<size_t>(size) : 0);
  if (bytesRead) *bytesRead = bytes.Size();
  static const uint8_t kEmpty = 0;
  return LoadGAFPackFromMemory(name, file, bytes.Size() ? bytes.Data() : &kEmpty, bytes.Size(), callback);
}

size_t GAFMaterialCacheSize() { return Cache().entries.size(); }

void FreeGAFMaterialCache() {
  std::deque<GAFMaterial> entries = std::move(Cache().entries);
  Cache().entries.clear();
  Cache().byName.clear();
  Cache().byFields.clear();
  if (!g_supervisor) return;
  for (GAFMaterial& e : entries) g_supervisor->ReleaseMaterial(e.material);
}
