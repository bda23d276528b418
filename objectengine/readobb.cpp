#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/gkmalloc.h"
#include "gk/vfs.h"
#include "objectengine/obbmodel.h"
#include "platform/cnames.h"

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kLeaf = 0xFFFF;
constexpr size_t kVertexBytes = 12, kFaceBytes = 6, kNodeBytes = 52, kTrailerBytes = 44;
// Indices are 16-bit, so larger counts cannot be addressed; this also bounds
// the allocation a damaged header can ask for.
constexpr uint32_t kMaxVerts = 0x10000, kMaxFaces = 0x10000, kMaxNodes = 0xFFFF;
// The descents recurse once per level.
constexpr int kMaxDepth = 512;
constexpr size_t kPathBuffer = 256;

Float3 ReadFloat3(VfsFile* file) {
  Float3 v;
  v.x = VfsReadFloat(file);
  v.y = VfsReadFloat(file);
  v.z = VfsReadFloat(file);
  return v;
}

// (b - a) x (c - b), unit length. Only a face whose edges are parallel
// within the float precision of its corners has none (the zero vector):
// small and thin faces keep theirs, whatever their size.
Float3 FaceNormal(const Float3& a, const Float3& b, const Float3& c) {
  double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  double e2[3] = {double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  double l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
  if (!(nn > 1e-14 * l1 * l2)) return {};
  double inv = 1 / std::sqrt(nn);
  return {float(n[0] * inv), float(n[1] * inv), float(n[2] * inv)};
}

double Length2(const Float3& v) { return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z; }

Float3 Unit(const Float3& v) {
  double inv = 1 / std::sqrt(Length2(v));
  return {float(v.x * inv), float(v.y * inv), float(v.z * inv)};
}

// A unit vector square to the unit vector u.
Float3 SquareTo(const Float3& u) {
  Float3 helper = std::fabs(u.x) < 0.6f ? Float3{1, 0, 0} : Float3{0, 1, 0};
  return Unit(Cross(u, helper));
}

// The stored axes carry the half-extents as their lengths. An axis stored
// as zeros is a box without thickness there (a leaf over one triangle is
// flat along its normal, and a writer that orders axes by size stores that
// one first); the separating-axis tests need a whole right-handed
// orthonormal frame, so the missing axes are made up with half-extent 0.
void ReadBoxAxes(OBBNode& node) {
  bool zero[3];
  int zeros = 0;
  for (int k = 0; k < 3; ++k) {
    Float3& axis = node.axis[k];
    double len2 = Length2(axis);
    zero[k] = !(len2 > 1e-12);
    if (zero[k]) {
      ++zeros;
      node.half[k] = 0;
      axis = Float3{};
    } else {
      float len = static_cast<float>(std::sqrt(len2));
      node.half[k] = len;
      axis = axis * (1 / len);
    }
  }
  if (zeros == 3) {
    node.axis[0] = {1, 0, 0};
    node.axis[1] = {0, 1, 0};
    node.axis[2] = {0, 0, 1};
  } else if (zeros == 2) {
    int k = !zero[0] ? 0 : (!zero[1] ? 1 : 2);
    Float3& next = node.axis[(k + 1) % 3];
    next = SquareTo(node.axis[k]);
    node.axis[(k + 2) % 3] = Cross(node.axis[k], next);
  } else if (zeros == 1) {
    int k = zero[0] ? 0 : (zero[1] ? 1 : 2);
    const Float3& a = node.axis[(k + 1) % 3];
    const Float3& b = node.axis[(k + 2) % 3];
    Float3 c = Cross(a, b);
    // Two parallel axes span no plane: any square direction serves.
    node.axis[k] = Length2(c) > 1e-12 ? Unit(c) : SquareTo(a);
  }
}

OBBModel* Reject(OBBModel* model, const char* reason) {
  LogPrintf(g_game_log, "readobb: %s\n", reason);
  FreeOBBModel(model);
  return nullptr;
}

// Every node reached from the root must be reached once, by a path no longer
// than the depth limit; a damaged file could otherwise make the descents loop.
bool TreeIsSound(const OBBModel& model) {
  if (!model.numnodes) return true;
  std::vector<uint8_t> seen(model.numnodes, 0);
  std::vector<std::pair<const OBBNode*, int>> stack{{model.nodes, 1}};
  seen[0] = 1;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth) return false;
    if (node->IsLeaf()) continue;
    for (const OBBNode* child : {node->first, node->second}) {
      size_t i = static_cast<size_t>(child - model.nodes);
      if (seen[i]) return false;
      seen[i] = 1;
      stack.push_back({child, depth + 1});
    }
  }
  return true;
}

using ModelCache = std::map<std::string, OBBModel*>;
ModelCache* g_obb_cache = nullptr;

VfsFile* OpenModelFile(const char* name) {
  if (std::strlen(name) > kPathBuffer - 10) return nullptr;
  for (const char* dir : {"gaf/", "temp/"}) {
    char path[kPathBuffer];
    std::snprintf(path, sizeof path, "%s%s.obb", dir, name);
    if (VfsFile* f = VfsOpen(path, "rb", nullptr)) return f;
    if (VfsFile* f = VfsOpen(plat::CLowered(path).c_str(), "rb", nullptr)) return f;
  }
  return nullptr;
}

}  // namespace

void FreeOBBModel(OBBModel* model) { std::free(model); }

OBBModel* ReadOBBModel(VfsFile* file) {
  if (!file) return nullptr;
  if (VfsReadU32(file) != kVersion) return nullptr;
  uint32_t numverts = VfsReadU32(file), numfaces = VfsReadU32(file), numnodes = VfsReadU32(file);
  int64_t size = VfsSize(file), pos = VfsTell(file);
  uint64_t remaining = size > pos && pos >= 0 ? static_cast<uint64_t>(size - pos) : 0;
  if (numverts > kMaxVerts || numfaces > kMaxFaces || numnodes > kMaxNodes)
    return Reject(nullptr, "model counts out of range");
  uint64_t needed = numverts * kVertexBytes + numfaces * kFaceBytes + numnodes * kNodeBytes + kTrailerBytes;
  if (needed > remaining) return Reject(nullptr, "model file ends early");

  size_t bytes = sizeof(OBBModel) + numnodes * sizeof(OBBNode) + numfaces * sizeof(OBBFace) + numverts * sizeof(Float3);
  auto* block = static_cast<uint8_t*>(gkmalloc(bytes));
  std::memset(block, 0, bytes);
  auto* model = new (block) OBBModel;
  model->numverts = numverts;
  model->numfaces = numfaces;
  model->numnodes = numnodes;
  model->nodes = numnodes ? reinterpret_cast<OBBNode*>(block + sizeof(OBBModel)) : nullptr;
  for (uint32_t i = 0; i < numnodes; ++i) new (&model->nodes[i]) OBBNode;
  model->faces = reinterpret_cast<OBBFace*>(block + sizeof(OBBModel) + numnodes * sizeof(OBBNode));
  model->verts = reinterpret_cast<Float3*>(reinterpret_cast<uint8_t*>(model->faces) + numfaces * sizeof(OBBFace));

  for (uint32_t i = 0; i < numverts; ++i) model->verts[i] = ReadFloat3(file);

  for (uint32_t i = 0; i < numfaces; ++i) {
    uint32_t idx[3];
    for (uint32_t& k : idx) k = VfsReadU16(file);
    bool ok = true;
    if (!(idx[0] < numverts)) GKAssertReport("readobb.cpp", 133, "idx[0] < numverts"), ok = false;
    if (!(idx[1] < numverts)) GKAssertReport("readobb.cpp", 134, "idx[1] < numverts"), ok = false;
    if (!(idx[2] < numverts)) GKAssertReport("readobb.cpp", 135, "idx[2] < numverts"), ok = false;
    if (!ok) return Reject(model, "face index out of range");
    OBBFace& face = model->faces[i];
    for (int k = 0; k < 3; ++k) face.v[k] = &model->verts[idx[k]];
    face.normal = FaceNormal(*face.v[0], *face.v[1], *face.v[2]);
  }

  for (uint32_t i = 0; i < numnodes; ++i) {
    OBBNode& node = model->nodes[i];
    node.centre = ReadFloat3(file);
    for (Float3& axis : node.axis) axis = ReadFloat3(file);
    ReadBoxAxes(node);
    node.size = node.half[0] * node.half[1] * node.half[2];
    uint32_t a = VfsReadU16(file), b = VfsReadU16(file);
    if (a == kLeaf) {
      if (!(b < numfaces)) {
        GKAssertReport("readobb.cpp", 161, "node.b_index<numfaces");
        return Reject(model, "leaf face index out of range");
      }
      node.face = &model->faces[b];
    } else {
      if (!(a < numnodes)) GKAssertReport("readobb.cpp", 154, "node.a_index<numnodes");
      if (!(b < numnodes)) GKAssertReport("readobb.cpp", 155, "node.b_index<numnodes");
      if (!(a < numnodes && b < numnodes)) return Reject(model, "child node index out of range");
      node.first = &model->nodes[a];
      node.second = &model->nodes[b];
    }
  }
  if (!TreeIsSound(*model)) return Reject(model, "node tree has a loop, a shared node or is too deep");

  model->radius = VfsReadFloat(file);
  model->radiusSquared = model->radius * model->radius;
  model->volume = VfsReadFloat(file);
  model->centre = ReadFloat3(file);
  model->moments = ReadFloat3(file);
  model->products = ReadFloat3(file);
  return model;
}

OBBModel* LoadOBBModel(const char* name) {
  if (!name) return nullptr;
  if (!g_obb_cache) g_obb_cache = new ModelCache;
  auto it = g_obb_cache->find(name);
  if (it != g_obb_cache->end()) return it->second;
  if (VfsFile* file = OpenModelFile(name)) {
    OBBModel* model = ReadOBBModel(file);
    g_obb_cache->emplace(name, model);
    VfsClose(file);
    return model;
  }
  if (std::strcmp(name, "default") == 0) return nullptr;
  LogPrintf(g_game_log, "WARNING! Using default OBB for meshname: '%s'\n", LogName(name).c_str());
  return LoadOBBModel("default");
}

void ClearOBBModelCache() {
  if (!g_obb_cache) return;
  for (auto& [name, model] : *g_obb_cache) FreeOBBModel(model);
  delete g_obb_cache;
  g_obb_cache = nullptr;
}
