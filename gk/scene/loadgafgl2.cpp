/*
 * Turns a FORM/GAF1 chunk file into meshes in one pass. Material chunks fill in supervisor
 * materials by name; object chunks build a mesh from their sub-chunks, bake it to a plain one when
 * it has level data, build its buffers and hand it to the callback. Primitives find their
 * materials through the supervisor by name, while the reader keeps its own references until the
 * end. An object that fails is logged and dropped, and the next ones are still read. The file
 * entry point reads the bytes whole and passes them to the in-memory one.
 */
#include "gk/scene/loadgafgl2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gk/colorconv.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "gk/scene/gaflimits.h"
#include "gk/scene/gkpmesh.h"
#include "gk/scene/loadgafpack.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "gk/vfswholefile.h"
#include "include/supermaterial.h"

namespace {

constexpr size_t kFixedName = 32;
constexpr size_t kObjectNameLimit = 128;
constexpr size_t kMaterialNameLimit = 255;
constexpr uint32_t kMaxPartMaterials = 4096;

// A bounded cursor over one chunk's bytes: every read checks what remains.
class Cursor {
 public:
  Cursor(const uint8_t* begin, const uint8_t* end) : m_at(begin), m_end(end) {}
  size_t Left() const { return static_cast<size_t>(m_end - m_at); }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    // Put together byte by byte, so the little-endian value reads the same on any host and m_at
    // needs no alignment: bytes 01 02 00 00 give 513.
    v = uint32_t{m_at[0]} | uint32_t{m_at[1]} << 8 | uint32_t{m_at[2]} << 16 | uint32_t{m_at[3]} << 24;
    m_at += 4;
    return true;
  }
  bool F32(float& v) {
    uint32_t bits;
    if (!U32(bits)) return false;
    std::memcpy(&v, &bits, 4);
    return true;
  }
  bool Floats(float* out, size_t count) {
    // Dividing what is left avoids the overflow that count * 4 could have. Past this test no F32
    // below can fail.
    if (count > Left() / 4) return false;
    for (size_t i = 0; i < count; ++i) F32(out[i]);
    return true;
  }
  bool Skip(size_t bytes) {
    if (bytes > Left()) return false;
    m_at += bytes;
    return true;
  }
  bool Tag(char out[4]) {
    if (Left() < 4) return false;
    std::memcpy(out, m_at, 4);
    m_at += 4;
    return true;
  }
  // A fixed 32-byte name: its text up to a NUL, at most 32 characters.
  bool FixedName(std::string& out) {
    if (Left() < kFixedName) return false;
    out.assign(reinterpret_cast<const char*>(m_at), strnlen(reinterpret_cast<const char*>(m_at), kFixedName));
    m_at += kFixedName;
    return true;
  }
  // A padded name: up to and including its NUL, plus one byte when that
  // count is odd; only the first `limit` characters are kept.
  bool PaddedName(std::string& out, size_t limit) {
    const void* nul = std::memchr(m_at, 0, Left());
    if (!nul) return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_at);
    out.assign(reinterpret_cast<const char*>(m_at), std::min(length, limit));
    // Used sizes are even: "abc" takes 3 + 1 = 4 bytes, "ab" takes 3 and is rounded up to 4. The
    // min below covers data that ends at the NUL, without its pad byte.
    size_t used = length + 1;
    if (used & 1) ++used;
    m_at += std::min(used, Left());
    return true;
  }
  // `bytes` bytes as a name (up to a NUL, at most `limit` characters).
  bool Text(std::string& out, size_t bytes, size_t limit) {
    if (bytes > Left()) return false;
    const size_t length = strnlen(reinterpret_cast<const char*>(m_at), std::min(bytes, limit));
    out.assign(reinterpret_cast<const char*>(m_at), length);
    m_at += bytes;
    return true;
  }
  // The next sub-chunk; a body past the end is cut to it.
  bool Chunk(char tag[4], Cursor& body) {
    uint32_t size;
    if (!Tag(tag) || !U32(size)) return false;
    const size_t bytes = std::min<size_t>(size, Left());
    body = Cursor(m_at, m_at + bytes);
    // Moves past the whole body at once, so a caller may ignore a tag or leave its body half read
    // and still find the next chunk. No pad byte is skipped after an odd size.
    m_at += bytes;
    return true;
  }
  const uint8_t* At() const { return m_at; }

 private:
  const uint8_t* m_at;
  const uint8_t* m_end;
};

bool Is(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

// Names of the pack materials are private: a file cannot reach them.
bool Reserved(const std::string& name) { return name.rfind(kGafPackMaterialPrefix, 0) == 0; }

// The effects definition of that name, or null.
const FXDefinition* EffectDefinition(const std::string& name) {
  return g_fxinfo ? g_fxinfo->FindDefinition(name.c_str()) : nullptr;
}

// One reader serves one file. m_plain and m_pmesh belong to the object being read; the materials,
// the vertex budget and the result last for the whole file. g_supervisor must be set, which
// LoadGKMeshesFromMemory checks.
class Gafgl2Reader {
 public:
  Gafgl2Reader(const char* name, const char* file, MeshLoaderCallback callback)
      : m_name(name), m_file(file ? file : ""), m_callback(callback ? callback : RegisterOrReleaseMesh) {}
  ~Gafgl2Reader() {
    // By now each primitive that uses one of these has fetched it by name for itself.
    for (SuperMaterial* m : m_materials) g_supervisor->ReleaseMaterial(m);
  }

  GKMesh* Read(const uint8_t* data, size_t size) {
    // A triangle array's vertices are made whether or not it carries arrays
    // for them: over the whole file, in one object or many, those made
    // without their bytes are held to one primitive's worth, as in the
    // packs, so 40 bytes never make a megabyte. A vertex read from the file
    // takes at least four of its bytes, so a real file never meets the
    // budget.
    m_vertexBudget = kGafMaxVertices + size / 4;
    Cursor file(data, data + size);
    char tag[4];
    uint32_t formSize;
    if (!file.Tag(tag) || !Is(tag, "FORM") || !file.U32(formSize)) return nullptr;
    // A form size larger than the data is cut to it, so a truncated file still gives the objects
    // before the cut; bytes after the form are ignored.
    Cursor form(file.At(), file.At() + std::min<size_t>(formSize, file.Left()));
    if (!form.Tag(tag) || !Is(tag, "GAF1")) return nullptr;
    Cursor body(nullptr, nullptr);
    while (form.Chunk(tag, body)) {
      if (Is(tag, "MAT1") || Is(tag, "MAT2")) {
        ReadMaterial(body, Is(tag, "MAT2"));
      } else if (Is(tag, "GOBJ") || Is(tag, "GOB2")) {
        ReadObject(body, Is(tag, "GOB2"));
      }
    }
    return m_result;
  }

 private:
  void ReadMaterial(Cursor c, bool padded) {
    std::string name;
    if (!(padded ? c.PaddedName(name, kMaterialNameLimit) : c.FixedName(name))) return;
    // A name with an effects definition makes no plain material here; ReadPrimitive looks up the
    // same definition and asks the effects factory first.
    if (EffectDefinition(name)) return;
    if (Reserved(name)) {
      LogPrintf(g_game_log, "LoadGKMeshes: material '%s' in '%s' refused: reserved name\n", LogName(name).c_str(),
                LogName(m_file).c_str());
      return;
    }
    SuperMaterial* m = g_supervisor->GetMaterial(name.c_str());
    if (!m) return;
    m_materials.push_back(m);
    Cursor sub(nullptr, nullptr);
    char tag[4];
    while (c.Chunk(tag, sub)) {
      float v[4] = {};
      std::string text;
      // Each test also reads the body. A COLR shorter than 16 bytes fails here, matches no later
      // tag and leaves the material as it was.
      if (Is(tag, "COLR") && sub.Floats(v, 4)) {
        CopyColorToLinear(v, m->diffuse);
      } else if (Is(tag, "AMBI") && sub.Floats(v, 4)) {
        CopyColorToLinear(v, m->ambient);
      } else if (Is(tag, "SPEC") && sub.Floats(v, 4)) {
        CopyColorToLinear(v, m->specular);
        // The fourth float is the exponent, not an alpha, so specular[3] is set after the copy. An
        // exponent of 200 becomes 128, and a black specular colour makes it 0.
        m->specular[3] = 1.0f;
        m->specularExponent = std::min(v[3], 128.0f);
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) m->specularExponent = 0;
      } else if (Is(tag, "DIFF") && sub.Text(text, sub.Left(), kMaterialNameLimit)) {
        // A filled slot is kept: materials are shared by name, so an earlier chunk may already
        // have set this one up.
        if (!m->textures[0]) m->textures[0] = FindMeshTexture(text.c_str(), 257);
        // White whether or not a texture was found. Sub-chunks apply in file order, so a later
        // COLR puts its own colour back. The alpha is left alone, as the test after the loop needs
        // it.
        m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
      } else if (Is(tag, "BUMP") && sub.Text(text, sub.Left(), kMaterialNameLimit)) {
        if (!m->textures[1]) m->textures[1] = FindMeshTexture(text.c_str(), 33);
      } else if (Is(tag, "REFL") && sub.Text(text, sub.Left(), kMaterialNameLimit)) {
        if (!m->textures[2]) m->textures[2] = FindMeshTexture(text.c_str(), 257);
      } else if (Is(tag, "ILUM") && sub.F32(v[0])) {
        m->selfIllumination = v[0];
        // F32 has moved past the value, so what remains is an optional texture name: a 12-byte
        // body holds 4 bytes of value and 8 of name.
        if (sub.Left() >= 1 && sub.Text(text, sub.Left(), kMaterialNameLimit) && !m->textures[3])
          m->textures[3] = FindMeshTexture(text.c_str(), 257);
      } else if (Is(tag, "SHAD") && sub.Text(text, sub.Left(), kMaterialNameLimit)) {
        if (!m->fragmentProgram) m->fragmentProgram = FindShader(("shaders/" + text).c_str(), 1);
      } else if (Is(tag, "FLAG") && sub.U32(m->flags)) {
        m->flags &= ~0x100u;
      }
    }
    // Done after the loop because COLR and FLAG may come in either order. With an alpha below 1
    // and bit 0 unset, 37 replaces all the flags the file gave.
    if (m->diffuse[3] < 1.0f && !(m->flags & 1)) m->flags = 37;
  }

  // The mesh the next part goes to: the progressive one once made.
  GKMesh* Target() {
    if (m_pmesh) return m_pmesh;
    // Made on first need, so an object without any mesh chunk leaves both pointers null and
    // nothing reaches the callback.
    if (!m_plain) m_plain = new GKMesh;
    return m_plain;
  }

  // Builds one object: sub-chunks fill the mesh through Target(), the first failure ends the loop,
  // and the mesh is then released or finished. It is the reader's to release until the callback
  // receives it.
  void ReadObject(Cursor c, bool padded) {
    std::string objectName;
    if (!(padded ? c.PaddedName(objectName, kObjectNameLimit) : c.FixedName(objectName))) return;
    // The previous object's mesh was released or handed on, so only the pointers are reset.
    m_plain = nullptr;
    m_pmesh = nullptr;
    const char* failure = nullptr;
    Cursor sub(nullptr, nullptr);
    char tag[4];
    while (!failure && c.Chunk(tag, sub)) {
      if (Is(tag, "INFO")) {
        float v[2] = {};
        if (!sub.Floats(v, 2)) {
          failure = "short INFO";
        } else {
          Target()->m_radius = v[0];
          Target()->m_radiusSquared = v[1];
        }
      } else if (Is(tag, "HIER") || Is(tag, "HIE2")) {
        failure = ReadAttachment(sub, Is(tag, "HIE2"));
      } else if (Is(tag, "PRIM") || Is(tag, "PRI2") || Is(tag, "PRI3")) {
        failure = ReadPrimitive(sub, tag);
      } else if (Is(tag, "PMSH") || Is(tag, "PMH2")) {
        failure = ReadProgressive(sub, Is(tag, "PMH2"));
      }
    }
    // At most one of the two is set, because ReadProgressive releases the plain mesh when it makes
    // the progressive one.
    GKMesh* mesh = m_pmesh ? static_cast<GKMesh*>(m_pmesh) : m_plain;
  // (Registering may free a duplicate, so nothing of it is used after the callback.)
    if (failure) {
      LogPrintf(g_game_log, "LoadGKMeshes: object '%s' in '%s' refused: %s\n", LogName(objectName).c_str(),
                LogName(m_file).c_str(), failure);
      if (mesh) mesh->Release();
      return;
    }
    if (!mesh) return;
    if (m_pmesh) {
      // Must come first: LevelsValid checks the splits against the m_partprims list built here.
      // Bad level data costs the object only its levels, not its parts.
      m_pmesh->MatchParts();
      if (!LevelsValid()) {
        LogPrintf(g_game_log, "LoadGKMeshes: level data of '%s' in '%s' dropped: it leaves its parts\n",
                  LogName(objectName).c_str(), LogName(m_file).c_str());
        m_pmesh->m_levels.clear();
      }
      // Bake moves the vertex arrays into the new mesh, so the progressive one is of no further
      // use and is released at once.
      mesh = m_pmesh->Bake(1000.0f);
      m_pmesh->Release();
      m_pmesh = nullptr;
      if (!mesh) return;
    }
    // Has to precede the callback, after which this mesh may no longer exist.
    mesh->CreateBuffers();
    m_callback(mesh, objectName.c_str());
    // The name read was cut to 128 characters, so a longer m_name matches on its first 128. Of two
    // objects with the wanted name, the later one is returned.
    if (m_name && std::strncmp(objectName.c_str(), m_name, kObjectNameLimit) == 0)
      m_result = LoadedMesh(mesh, objectName.c_str(), m_callback);
  }

  const char* ReadAttachment(Cursor c, bool padded) {
    auto a = std::make_shared<MeshAttachment>();
    float v[7] = {};
    uint32_t type;
    if (!(padded ? c.PaddedName(a->name, kObjectNameLimit) : c.FixedName(a->name)) || !c.Floats(v, 7) ||
        !c.U32(type))
      return "short attachment";
    a->position = {v[0], v[1], v[2]};
    const float length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5] + v[6] * v[6]);
    // Scales the quaternion to unit length: 0, 0, 0, 2 becomes 0, 0, 0, 1. A zero, infinite or NaN
    // length would spoil the division, so the default orientation stays.
    if (length > 0 && std::isfinite(length)) a->orientation = {v[3] / length, v[4] / length, v[5] / length, v[6] / length};
    a->type = static_cast<int32_t>(type);
    if (c.Left()) c.Text(a->properties, c.Left(), c.Left());
    Target()->m_attachments.push_back(std::move(a));
    return nullptr;
  }

  // Deleter for a primitive no mesh has yet: an early return in ReadPrimitive gives back whatever
  // arrays were allocated by then.
  static void FreePrimitive(GKPrimitive* p) {
    p->FreeData();
    delete p;
  }

  // Reads counts, arrays and material name in file order and adds the primitive only at the end. A
  // returned text refuses the whole object; null lets it go on, even when this primitive was left
  // out.
  const char* ReadPrimitive(Cursor c, const char tag[4]) {
    uint32_t hasMaterial, type, n;
    // Called for its effect: an object whose primitives are all left out still has a mesh to hand
    // on.
    Target();
    if (!c.U32(hasMaterial) || !c.U32(type) || !c.U32(n)) return "short primitive";
    if (n > kGafMaxVertices) return "too many vertices";
    // Only the low byte picks the layout; for kinds 6 and 7 the higher bits are kept in
    // prim->type.
    const uint32_t kind = type & 0xFF;
    std::unique_ptr<GKPrimitive, void (*)(GKPrimitive*)> prim(new GKPrimitive, FreePrimitive);
    prim->type = kPrimIndexedTriangleList;  // until the arrays are read
    bool arrays = false;
    if (kind == 6 || kind == 7) {
      // Charged before anything is allocated, and not given back if the primitive is refused
      // later.
      if (n > m_vertexBudget) return "more vertices than the file holds";
      m_vertexBudget -= n;
      arrays = true;
      uint32_t numIndices, hasPositions, hasNormals, sets, hasIndices;
      if (!c.U32(numIndices) || !c.U32(hasPositions) || !c.U32(hasNormals) || !c.U32(sets) || !c.U32(hasIndices))
        return "short primitive";
      const size_t count = n;
      prim->count = static_cast<int32_t>(n);
      prim->type = static_cast<int32_t>(type);
      // The max keeps the request above zero bytes when there are no vertices.
      prim->positions = static_cast<float*>(gkmalloc(std::max<size_t>(count, 1) * 3 * sizeof(float)));
      if (hasPositions) {
        if (!c.Floats(prim->positions, count * 3)) return "short positions";
      } else {
        std::memset(prim->positions, 0, count * 3 * sizeof(float));
      }
      if (hasNormals) {
        prim->normals = static_cast<float*>(gkmalloc(std::max<size_t>(count, 1) * 3 * sizeof(float)));
        if (!c.Floats(prim->normals, count * 3)) return "short normals";
      }
      // Two sets share one array: 3 vertices then take 6 pairs, or 12 floats. Any other nonzero
      // value is read as one set.
      const size_t pairs = sets == 2 ? 2 * count : count;
      prim->texcoords = static_cast<float*>(gkmalloc(std::max<size_t>(pairs, 1) * 2 * sizeof(float)));
      if (sets == 0) {
        std::memset(prim->texcoords, 0, pairs * 2 * sizeof(float));
      } else if (!c.Floats(prim->texcoords, pairs * 2)) {
        return "short texture coordinates";
      }
      if (sets == 2) prim->type |= 0x2000;
      prim->indexCount = 0;
      if (hasIndices) {
        // Tested before the allocation, so the count cannot ask for more indices than the chunk
        // holds, and no U32 in the loop can fail.
        if (numIndices > c.Left() / 4) return "short indices";
        prim->indices = static_cast<uint16_t*>(gkmalloc(std::max<size_t>(numIndices, 1) * sizeof(uint16_t)));
        for (uint32_t i = 0; i < numIndices; ++i) {
          uint32_t v = 0;
          c.U32(v);
          // Only the low 16 bits are stored, so only they are tested: 0x10002 counts as 2 and
          // passes with 3 vertices. With no vertices, every index is refused.
          if ((v & 0xFFFF) >= n) return "an index past the vertices";
          prim->indices[i] = static_cast<uint16_t>(v);
        }
        prim->indexCount = static_cast<int32_t>(numIndices);
      }
    } else {
      // These kinds are not drawn, but their fields must be stepped over to reach the material
      // name: 20 bytes for kind 1, 12 for 4 and 5, 8 for the others below 8, none from 8 up.
      const size_t skip = kind == 1 ? 20 : (kind == 4 || kind == 5) ? 12 : kind < 8 ? 8 : 0;
      if (!c.Skip(skip)) return "short primitive";
    }
    std::string material;
    if (hasMaterial) {
      const bool fixed = !Is(tag, "PRI3");
      if (!(fixed ? c.FixedName(material) : c.PaddedName(material, kMaterialNameLimit))) return "short material name";
    }
    // PRIM, unlike the other two tags, must end in 4 more bytes per vertex; they are checked for
    // but not used.
    if (Is(tag, "PRIM") && !c.Skip(size_t{n} * 4)) return "short extra vertex array";
    if (Reserved(material)) return "a reserved material name";
    // Only triangle arrays carry geometry; the others would draw from
    // arrays they do not have.
    if (!arrays) return nullptr;
    // Such a primitive is left out without failing the object.
    if (material.find("Material #") != std::string::npos) return nullptr;
    FXMaterial* fx = nullptr;
    // An effect material takes precedence; the supervisor's material is fetched only when there is
    // none.
    if (hasMaterial && g_fxfactory) fx = g_fxfactory->GetMaterial(EffectDefinition(material));
    if (!fx) prim->material = g_supervisor->GetMaterial(hasMaterial ? material.c_str() : nullptr);
    // release() ends the local ownership, so the deleter no longer runs for this primitive.
    Target()->AddPart(prim.release(), nullptr, nullptr, nullptr, fx);
    return nullptr;
  }

  const char* ReadProgressive(Cursor c, bool padded) {
    if (!m_pmesh) {
      m_pmesh = new GKPMesh;
      if (m_plain) {
        // INFO may have come first and put the radius on a plain mesh, so it is carried over.
        // Later chunks reach the progressive mesh through Target().
        m_pmesh->m_radius = m_plain->m_radius;
        m_pmesh->m_radiusSquared = m_plain->m_radiusSquared;
        m_plain->Release();
        m_plain = nullptr;
      }
    }
    uint32_t m;
    if (!c.U32(m)) return "short level data";
    // Even an empty padded name takes two bytes, its NUL and the pad, which bounds the count
    // before a material is fetched for each name.
    if (m > kMaxPartMaterials || m > c.Left() / 2) return "too many part materials";
    for (uint32_t i = 0; i < m; ++i) {
      std::string name;
      if (!(padded ? c.PaddedName(name, kMaterialNameLimit) : c.FixedName(name))) return "short part materials";
      if (Reserved(name)) return "a reserved material name";
      m_pmesh->m_partmaterials.push_back(g_supervisor->GetMaterial(name.c_str()));
    }
    Cursor sub(nullptr, nullptr);
    char tag[4];
    float previous = 0;
    while (c.Chunk(tag, sub)) {
      if (!Is(tag, "ECOL")) continue;
      auto level = std::make_unique<LevelRecord>();
      uint32_t count;
      if (!sub.U32(count) || !sub.F32(level->threshold)) return "short level record";
      // A split needs at least its tag and size, 8 bytes.
      if (count > sub.Left() / 8) return "too many splits";
      // Written as a negation so that NaN, which fails every comparison, also becomes 0. The next
      // line keeps thresholds from falling: 2, 5, 3 become 2, 5, 5.
      if (!(level->threshold >= 0)) level->threshold = 0;
      if (level->threshold < previous) level->threshold = previous;
      previous = level->threshold;
      Cursor rec(nullptr, nullptr);
      for (uint32_t i = 0; i < count; ++i) {
        if (!sub.Chunk(tag, rec)) return "short level record";
        // A record with another tag is skipped but still uses up one of the count.
        if (!Is(tag, "TRIC")) continue;
        SplitRecord split;
        uint32_t part, vertex, faces, patches;
        if (!rec.U32(part) || !rec.U32(vertex) || !rec.U32(faces)) return "short split";
        // A face is 16 bytes, a position and three indices, so after this test the reads in the
        // loop cannot run short.
        if (faces > rec.Left() / 16) return "too many faces";
        split.part = static_cast<int32_t>(std::min<uint32_t>(part, INT32_MAX));
        split.vertex = static_cast<int32_t>(std::min<uint32_t>(vertex, INT32_MAX));
        for (uint32_t f = 0; f < faces; ++f) {
          uint32_t v[4] = {};
          for (uint32_t& x : v) rec.U32(x);
          split.faces.push_back({Clamp(v[0]), Clamp(v[1]), Clamp(v[2]), Clamp(v[3])});
        }
        if (!rec.U32(patches)) return "short split";
        if (patches > rec.Left() / 8) return "too many patches";
        for (uint32_t p = 0; p < patches; ++p) {
          uint32_t v[2] = {};
          rec.U32(v[0]);
          rec.U32(v[1]);
          split.patches.push_back({Clamp(v[0]), Clamp(v[1])});
        }
        level->splits.push_back(std::move(split));
      }
      m_pmesh->m_levels.push_back(std::move(level));
    }
    return nullptr;
  }

  // A plain cast would turn 0xFFFFFFFF into -1, which passes the upper-bound tests in LevelsValid;
  // INT32_MAX fails them.
  static int32_t Clamp(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

  // Every split writes inside its part's full-detail indices and names only
  // vertices the part has, so any walk over the levels stays in bounds.
  bool LevelsValid() const {
    for (const auto& level : m_pmesh->m_levels) {
      for (const SplitRecord& s : level->splits) {
        if (s.part < 0 || static_cast<size_t>(s.part) >= m_pmesh->m_partprims.size()) return false;
        const GKPrimitive* p = m_pmesh->m_partprims[static_cast<size_t>(s.part)];
        if (!p || !p->indices) return false;
        // No level has been applied yet, so indexCount is still the full-detail count.
        const int64_t capacity = p->indexCount, vertices = p->count;
        if (s.vertex >= vertices) return false;
        // Widened to 64 bits before adding 3, as a position clamped to INT32_MAX would overflow in
        // 32.
        for (const auto& f : s.faces)
          if (int64_t{f.position} + 3 > capacity || f.a >= vertices || f.b >= vertices || f.c >= vertices) return false;
        for (const auto& q : s.patches)
          if (q.position >= capacity || q.value >= vertices) return false;
      }
    }
    return true;
  }

  // Borrowed from the caller for the length of the read; null when no particular object is wanted.
  const char* m_name;
  std::string m_file;
  MeshLoaderCallback m_callback;
  std::vector<SuperMaterial*> m_materials;  // one reference each, released at the end
  GKMesh* m_plain = nullptr;
  GKPMesh* m_pmesh = nullptr;
  GKMesh* m_result = nullptr;
  size_t m_vertexBudget = 0;  // the vertices the file's triangle arrays may still make
};

}  // namespace

GKMesh* LoadGKMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                               MeshLoaderCallback callback) {
  if (!g_supervisor || !data) return nullptr;
  // The reader lives for this call alone, and its destructor drops the material references on
  // return.
  Gafgl2Reader reader(name, file, callback);
  return reader.Read(data, size);
}

GKMesh* LoadGKMeshes(const char* name, const char* file, int /*reserved*/, MeshLoaderCallback callback,
                     size_t* bytesRead) {
  GKMesh* result = nullptr;
  bool read = false;
  if (bytesRead) *bytesRead = 0;
  // Open while the file is read in place (closed should a callback throw).
  if (const std::unique_ptr<VfsFile, VfsCloser> f(file ? VfsOpen(file, "rb", nullptr) : nullptr); f) {
    const int64_t size = VfsSize(f.get());
    // Eight bytes are the first tag and size. Outside the range the file counts as not read:
    // *bytesRead stays 0 and only the console message below appears.
    if (size >= 8 && size <= kGafMaxFileBytes) {
      const VfsWholeFile bytes(f.get(), static_cast<size_t>(size));
      read = true;
      if (bytesRead) *bytesRead = bytes.Size();
      result = LoadGKMeshesFromMemory(name, file, bytes.Data(), bytes.Size(), callback);
    }
  }
  // The log line means the file was read but gave no such object; the console line also covers a
  // file that did not open. Without a name, null is the normal result and nothing is printed.
  if (name && read && !result)
    LogPrintf(g_game_log, "Error: Couldn't find %s in file %s.\n", LogName(name).c_str(), LogName(file).c_str());
  if (name && !result)
    std::printf("LoadGKMeshes: Can't load '%s' in '%s'\n", LogName(name).c_str(), LogName(file).c_str());
  return result;
}

SuperTexture* FindMeshTexture(const char* name, int flags) {
  if (!name || !g_supervisor) return nullptr;
  if (std::strstr(name, "cubemap")) flags |= 4;
  static const char* const kExtensions[] = {".dds", ".gtx", ".jpg", ".tga"};
  auto tryPath = [&](const std::string& path) { return g_supervisor->GetTexture(path.c_str(), flags); };
  // Replaces whatever follows the last dot, or appends when there is none: "wall.png" and "wall"
  // both give "wall.dds".
  auto withExtension = [](const std::string& path, const char* ext) {
    const size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
  };
  // The name as given is tried before its variants, and each folder is finished before the next:
  // five tries in each, then the .pvr, eleven at most.
  for (const char* prefix : {"textures/", "temp/"}) {
    const std::string path = std::string(prefix) + name;
    if (SuperTexture* t = tryPath(path)) return t;
    for (const char* ext : kExtensions)
      if (SuperTexture* t = tryPath(withExtension(path, ext))) return t;
  }
  return tryPath(withExtension(std::string("pvrtextures/") + name, ".pvr"));
}
