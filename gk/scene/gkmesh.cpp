/*
 * Holds a reference-counted mesh as opaque and translucent part lists, builds driver buffers for
 * its parts and hands them to the supervisor for drawing. A base mesh owns its primitives' arrays
 * and buffers, while one made by Instance copies only the headers, keeps its source alive and may
 * swap in other materials. A plain part needs its final material before AddPart, since the blend
 * flag picks the list there. FreeBuffers must come before a second CreateBuffers, which clears the
 * buffer pointers without freeing what they held.
 */
#include "gk/scene/gkmesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxmaterial.h"
#include "gk/gamelog.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/gkglbuffers.h"
#include "include/supermaterial.h"

namespace {

// Vertex layouts of the buffers a mesh builds itself.
constexpr int32_t kStrideOneSet = 32;
constexpr int32_t kFormatOneSet = 274;
constexpr int32_t kStrideTwoSets = 40;
constexpr int32_t kFormatTwoSets = 530;
// More vertices than this would overflow the buffer's byte size.
constexpr int32_t kMaxBufferVertices = 0x7FFFFFFF / kStrideTwoSets;

void ReleaseMaterial(SuperMaterial* material) {
  if (!material) return;
  if (g_supervisor) {
    g_supervisor->ReleaseMaterial(material);
    return;
  }
  // A named material lives until its last reference goes; an unnamed one is not counted and goes
  // at once.
  if (material->name && --material->references > 0) return;
  std::free(material->name);
  delete material;
}

// A part with an effect material holds a reference on that material's
// SuperMaterial only when it is named (AddPart takes no other); a plain part
// of a base mesh holds the one its reader gave it, an instance's plain part
// none (it shares its base part's).
bool HoldsMaterialReference(const MeshPart& part, bool instance) {
  if (!part.prim || !part.prim->material) return false;
  if (part.fxmat) return part.prim->material->name != nullptr;
  return !instance;
}

struct Override {
  std::string key;
  std::string value;
};

// The overrides after the suffix: key="value" pairs separated by ';'. A pair
// lacking a key or a value is skipped.
std::vector<Override> ParseOverrides(const char* text) {
  // Quotes let a value contain the separator: A="x;y"; B=2 gives A as x;y and B as 2. An unquoted
  // value runs up to the next ';', trailing blanks included.
  std::vector<Override> out;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    std::string key;
    while (*p && *p != '=' && *p != ';') key += *p++;
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value;
    bool hasValue = false;
    if (*p == '=') {
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p == '"') {
        ++p;
        while (*p && *p != '"') value += *p++;
        if (*p == '"') ++p;
      } else {
        while (*p && *p != ';') value += *p++;
      }
      hasValue = !value.empty();
    }
    while (*p && *p != ';') ++p;
    if (*p == ';') ++p;
    if (!key.empty() && hasValue) out.push_back({std::move(key), std::move(value)});
  }
  return out;
}

// A copy of the primitive's header; the arrays stay the original's.
GKPrimitive* CopyHeader(const GKPrimitive* prim) { return prim ? new GKPrimitive(*prim) : new GKPrimitive; }

}  // namespace

GKMesh::~GKMesh() {
  GKGL* gl = CurrentDriver();
  for (MeshPartList* list : {&m_translucentparts, &m_opaqueparts}) {
    for (MeshPart& part : *list) {
      if (!part.prim) continue;
      // The material is reached through the primitive, so it has to be released before the
      // primitive is deleted.
      if (HoldsMaterialReference(part, m_source != nullptr)) ReleaseMaterial(part.prim->material);
      // An instance's arrays belong to its source, and freeing them here would free them twice.
      if (!m_source) {
        part.prim->FreeData();
        if (gl && part.vb) gl->FreeVB(part.vb);
        if (gl && part.ib) gl->FreeIB(part.ib);
      }
      delete part.prim;
    }
  }
  // Comes last because it may delete the source, whose arrays the parts above still pointed to.
  if (m_source) m_source->Release();
}

GKMesh* GKMesh::AddRef() {
  ++m_refcount;
  return this;
}

void GKMesh::Release() {
  // The last reference deletes the mesh, so a caller must not use its pointer after this.
  if (--m_refcount < 1) delete this;
}

MeshPart* GKMesh::AddPart(GKPrimitive* prim, GKGLVB* vb, GKGLIB* ib, MeshPart* source, FXMaterial* fxmat) {
  if (fxmat && prim) {
    SuperMaterial* mat = fxmat->GetSuperMaterial();
    prim->material = mat;
    // Only named materials are counted here. HoldsMaterialReference tests the same name when the
    // mesh is destroyed, so the two conditions must change together.
    if (mat && mat->name) ++mat->references;
  }
  const SuperMaterial* mat = prim ? prim->material : nullptr;
  // A part without a primitive or material counts as opaque.
  MeshPartList& list = mat && (mat->flags & kMaterialBlend) ? m_translucentparts : m_opaqueparts;
  list.push_back({prim, vb, ib, source, fxmat});
  return &list.back();
}

void GKMesh::CreateBuffers() {
  if (m_source) return;
  for (MeshPart& part : m_translucentparts) CreatePartBuffers(part);
  for (MeshPart& part : m_opaqueparts) CreatePartBuffers(part);
}

void GKMesh::FreeBuffers() {
  GKGL* gl = CurrentDriver();
  for (MeshPartList* list : {&m_translucentparts, &m_opaqueparts}) {
    for (MeshPart& part : *list) {
      if (gl && part.vb) gl->FreeVB(part.vb);
      if (gl && part.ib) gl->FreeIB(part.ib);
      // Cleared even when there is no driver, so no pointer to an old device's buffer is left
      // behind.
      part.vb = nullptr;
      part.ib = nullptr;
    }
  }
}

void GKMesh::CreatePartBuffers(MeshPart& part) {
  part.vb = nullptr;
  part.ib = nullptr;
  GKPrimitive* prim = part.prim;
  if (!prim) return;
  GKGL* gl = CurrentDriver();
  GKEffect* program = prim->material ? prim->material->vertexProgram : nullptr;
  // A vertex program with a driver effect lays out the buffer itself; the fixed layouts below
  // serve the other parts.
  if (program && program->DriverEffect()) {
    program->BuildVertexBuffer(gl, &part);
    // A progressive mesh keeps no static index buffer, so one built by the program is dropped; the
    // code below skips making one for the same reason.
    if (m_progressive && part.ib && gl) {
      gl->FreeIB(part.ib);
      part.ib = nullptr;
    }
    return;
  }
  if (!prim->normals || !prim->texcoords || !prim->positions || !gl) return;
  const int32_t n = prim->count;
  // The limit comes from the wider stride, 2147483647 / 40 = 53687091 vertices, so it holds for
  // both layouts. An empty part is skipped without a log line.
  if (n <= 0 || n > kMaxBufferVertices) {
    if (n != 0) LogPrintf(g_game_log, "GKMesh::CreateBuffers: part of %d vertices skipped\n", n);
    return;
  }
  const bool twoSets = (prim->type & kPrimTwoTexCoordSets) != 0;
  const int32_t stride = twoSets ? kStrideTwoSets : kStrideOneSet;
  part.vb = gl->CreateVB(n, stride, twoSets ? kFormatTwoSets : kFormatOneSet, 0);
  if (part.vb) {
    void* out = nullptr;
    const auto bytes = static_cast<uint32_t>(n) * static_cast<uint32_t>(stride);
    if (part.vb->Lock(0, bytes, &out, 0) && out) {
      auto* v = static_cast<float*>(out);
      const size_t count = static_cast<size_t>(n);
      // Each vertex is interleaved as position, normal and texture coordinates: 3 + 3 + 2 floats
      // make 32 bytes, and a second set's 2 floats make 40.
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(v, prim->positions + 3 * i, 3 * sizeof(float));
        std::memcpy(v + 3, prim->normals + 3 * i, 3 * sizeof(float));
        std::memcpy(v + 6, prim->texcoords + 2 * i, 2 * sizeof(float));
        // The second set is stored after the whole first one: with 4 vertices, vertex 1 finds its
        // second pair at float 10.
        if (twoSets) std::memcpy(v + 8, prim->texcoords + 2 * (count + i), 2 * sizeof(float));
        v += stride / sizeof(float);
      }
      part.vb->Unlock();
    }
  }
  if (!part.vb || part.ib || m_progressive) return;
  if (!prim->IsIndexed() || !prim->indices || prim->indexCount <= 0) return;
  const auto bytes = static_cast<uint32_t>(prim->indexCount) * 2u;
  part.ib = gl->CreateIB(static_cast<int32_t>(bytes), 2, 0);
  if (!part.ib) return;
  void* out = nullptr;
  if (part.ib->Lock(0, bytes, &out, 0) && out) {
    std::memcpy(out, prim->indices, bytes);
    part.ib->Unlock();
  }
}

void GKMesh::Render(GKGL* gl, int32_t pass) {
  MeshPartList& list = pass != 0 ? m_translucentparts : m_opaqueparts;
  if (list.empty()) return;
  for (MeshPart& part : list)
    if (g_supervisor) g_supervisor->DrawMeshPart(&part, nullptr, false, gl, nullptr);
  if (!gl) return;
  // Unbinding keeps a program left bound by the last part from applying to whatever is drawn next.
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
}

// The text before the first ';' is the suffix, the rest its overrides. The registry key is the
// base's address and the suffix alone, so a suffix already registered returns the existing
// instance and the overrides of the new request are not looked at.
GKMesh* GKMesh::Instance(const char* request) {
  const char* text = request ? request : "";
  const char* semicolon = std::strchr(text, ';');
  const std::string suffix = semicolon ? std::string(text, semicolon) : std::string(text);
  const std::vector<Override> overrides = semicolon ? ParseOverrides(semicolon + 1) : std::vector<Override>{};

  // Naming by the base lets a request made on an instance find the same entry as one made on its
  // base.
  GKMesh* base = m_source ? m_source : this;
  char registryName[64 + 256];
  std::snprintf(registryName, sizeof registryName, "%p_%s", static_cast<void*>(base), suffix.c_str());
  if (GKMesh* registered = GetMesh(nullptr, registryName)) return registered;

  auto* mesh = new GKMesh;
  mesh->m_source = AddRef();
  mesh->m_radius = m_radius;
  mesh->m_radiusSquared = m_radiusSquared;
  mesh->m_attachments = m_attachments;

  for (MeshPart& part : m_opaqueparts) {
    // An instance's part passes on its own link to the base part, so chains of sources do not
    // grow.
    MeshPart* basePart = part.source ? part.source : &part;
    FXMaterial* newfx = nullptr;
    const SuperMaterial* mat = part.fxmat ? part.fxmat->GetSuperMaterial() : nullptr;
    if (mat && mat->fragmentProgram && mat->selfIllumination == 0 && basePart->fxmat) {
      const std::string baseName = basePart->fxmat->GetName();
      const std::string newName = baseName + "_" + suffix;
      // Script entries are added only for a name without a definition, so repeated parts do not
      // add them again. A base material "hull" with suffix "red" is looked up as "hull_red".
      if (g_fxinfo && !overrides.empty() && !g_fxinfo->FindDefinition(newName.c_str())) {
        g_fxinfo->AddScriptEntry("FXMat", newName.c_str(), baseName.c_str(), nullptr);
        const FXDefinition* baseDef = g_fxinfo->FindDefinition(baseName.c_str());
        for (const Override& o : overrides) {
          std::string value = o.value;
          // Techniques extends the base's value where other keys replace it. The two are joined
          // without a separator: "A" and "B" give "AB".
          if (o.key == "Techniques") {
            const char* techniques = baseDef ? baseDef->Get("Techniques") : nullptr;
            value = std::string(techniques ? techniques : "") + o.value;
          }
          g_fxinfo->AddScriptEntry("FXMat", newName.c_str(), o.key.c_str(), value.c_str());
        }
      }
      if (g_fxinfo && g_fxfactory) newfx = g_fxfactory->GetMaterial(g_fxinfo->FindDefinition(newName.c_str()));
    }
    GKPrimitive* copy = CopyHeader(part.prim);
    if (newfx) copy->material = newfx->GetSuperMaterial();
    // AddPart sorts by the new material, so an opaque part whose replacement blends lands in the
    // translucent list.
    mesh->AddPart(copy, nullptr, nullptr, basePart, newfx ? newfx : part.fxmat);
  }
  // Translucent parts only look a definition up and add none from the overrides. Running second
  // lets them find the definitions the opaque loop has just added.
  for (MeshPart& part : m_translucentparts) {
    MeshPart* basePart = part.source ? part.source : &part;
    FXMaterial* newfx = nullptr;
    if (part.fxmat && basePart->fxmat && g_fxinfo && g_fxfactory) {
      const std::string newName = std::string(basePart->fxmat->GetName()) + "_" + suffix;
      newfx = g_fxfactory->GetMaterial(g_fxinfo->FindDefinition(newName.c_str()));
    }
    GKPrimitive* copy = CopyHeader(part.prim);
    if (newfx) copy->material = newfx->GetSuperMaterial();
    mesh->AddPart(copy, nullptr, nullptr, basePart, newfx ? newfx : part.fxmat);
  }
  // This reference is the registry's, beside the one the caller receives.
  mesh->AddRef();
  RegisterMesh(mesh, registryName);
  return mesh;
}
