/*
 * Builds a drawable mesh from a collision model by giving each face three vertices of its own, so
 * that no corner is shared and each face keeps its flat normal. MakePrimFromOBB makes the mesh and
 * primitive and picks the colour; FillPrimFromOBB sizes the arrays and copies the faces in.
 */
#include "objectengine/makeprimfromobb.h"

#include <cstdlib>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"

int g_obb_display_hue = 0;

namespace {

constexpr int32_t kIndexedTriangles = 6;
// 16-bit indices address at most this many faces of three vertices each.
constexpr uint32_t kMaxDisplayFaces = 0xFFFF / 3;

template <typename T>
bool Grow(T*& array, size_t count, unsigned line, const char* what) {
  // Asking for one byte when count is zero keeps a null result meaning failure alone; on failure
  // array still holds its old block.
  void* p = std::realloc(array, count ? count * sizeof(T) : 1);
  if (!p) {
    GKAssertReport("makeprimfromobb.cpp", line, what);
    return false;
  }
  array = static_cast<T*>(p);
  return true;
}

}  // namespace

bool FillPrimFromOBB(const OBBModel& model, GKPrimitive& prim) {
  // Three vertices per face must stay addressable by 16-bit indices.
  if (model.numfaces > kMaxDisplayFaces) {
    LogPrintf(g_game_log, "FillPrimFromOBB: %u faces exceed the 16-bit index range; primitive left as it was\n",
              model.numfaces);
    return false;
  }
  uint32_t n = model.numfaces * 3;
  if (!Grow(prim.positions, size_t(n) * 3, 21, "prim->data.trianglearray.vertex") ||
      !Grow(prim.normals, size_t(n) * 3, 24, "prim->data.trianglearray.normal") ||
      !Grow(prim.texcoords, size_t(n) * 2, 27, "prim->data.trianglearray.texcoord") ||
      !Grow(prim.indices, size_t(prim.indexCount) + n, 31, "prim->data.trianglearray.index"))
    return false;
  // The counts change only after all four arrays have grown, so they never promise more room than
  // there is.
  prim.count = int32_t(n);
  prim.indexCount += int32_t(n);
  std::memset(prim.texcoords, 0, sizeof(float) * 2 * n);
  for (uint32_t f = 0; f < model.numfaces; ++f) {
    const OBBFace& face = model.faces[f];
    for (int k = 0; k < 3; ++k) {
      // Face 2, corner 1 becomes vertex 7, whose position starts at float 21.
      uint32_t v = 3 * f + k;
      std::memcpy(&prim.positions[3 * v], face.v[k], sizeof(Float3));
      std::memcpy(&prim.normals[3 * v], &face.normal, sizeof(Float3));
      prim.indices[v] = uint16_t(v);
    }
  }
  return true;
}

GKMesh* MakePrimFromOBB(const OBBModel* model) {
  if (!model) return nullptr;
  auto* mesh = new GKMesh;
  if (!model->Root()) return mesh;
  // Tested before a primitive exists, so an oversized model yields an empty mesh; 21845 faces, or
  // 65535 vertices, still pass.
  if (model->numfaces > kMaxDisplayFaces) {
    LogPrintf(g_game_log, "MakePrimFromOBB: %u faces exceed the 16-bit index range; model not shown\n",
              model->numfaces);
    return mesh;
  }
  GKPrimitive* prim = CreateGKPrimitive(kIndexedTriangles, 0);
  prim->material = g_supervisor ? g_supervisor->GetMaterial(nullptr) : nullptr;
  if (prim->material) {
    float* c = prim->material->diffuse;
    HSLToRGB(float(g_obb_display_hue), 0.5f, 1.0f, c[0], c[1], c[2]);
  }
  FillPrimFromOBB(*model, *prim);
  mesh->AddPart(prim, nullptr, nullptr, nullptr, nullptr);
  mesh->m_radius = model->radius;
  mesh->m_radiusSquared = model->radiusSquared;
  g_obb_display_hue += 19;
  // Keeps the hue within 0 to 359: 342 advances to 361 and wraps to 1.
  if (g_obb_display_hue > 359) g_obb_display_hue -= 360;
  return mesh;
}
