/*
 * Steps a mesh between levels of detail by editing its index arrays in place. m_level counts the
 * steps applied: 0 is full detail, Coarsen applies a step's splits and Refine takes them back.
 * MatchParts must run first, while the arrays have their full length, because splits name a
 * primitive by its place in m_partprims. SetLevelForError turns an error into a level, and Bake
 * freezes the result into an ordinary mesh.
 */
#include "gk/scene/gkpmesh.h"

#include <cstring>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {

bool IsTriangleArray(const GKPrimitive* prim) { return prim && prim->Kind() == kPrimIndexedTriangleList; }

}  // namespace

void GKPMesh::MatchParts() {
  m_partprims.clear();
  m_capacity.clear();
  for (SuperMaterial* material : m_partmaterials) {
    for (MeshPartList* list : {&m_opaqueparts, &m_translucentparts}) {
      for (MeshPart& part : *list) {
        if (!part.prim || part.prim->material != material) continue;
        m_partprims.push_back(part.prim);
        // The count at this moment becomes the limit for Refine: a part matched with 300 indices
        // may shrink to 294 and grow back to 300, but no further. A part without an index list
        // gets 0, so CheckRefine turns down any split that adds faces to it.
        m_capacity.push_back(IsTriangleArray(part.prim) && part.prim->indices ? part.prim->indexCount : 0);
        break;
      }
    }
  }
}

// The whole split is tested before Coarsen changes anything, so a bad record is skipped entirely,
// never half applied. Patches are held against the uncut count because Coarsen writes them before
// it shortens the array.
bool GKPMesh::CheckCoarsen(const SplitRecord& split) const {
  if (split.part < 0 || static_cast<size_t>(split.part) >= m_partprims.size()) {
    GKAssertReport("gkpmesh", 351, "part < partprims.size()");
    return false;
  }
  const GKPrimitive* prim = m_partprims[static_cast<size_t>(split.part)];
  const int32_t numindices = prim->indexCount;
  for (const SplitRecord::Patch& patch : split.patches) {
    if (patch.position < 0 || patch.position >= numindices) {
      GKAssertReport("gkpmesh", 351, "(index >= 0) && (index < prim->data.trianglearray.numindices)");
      return false;
    }
  }
  // A face is three indices: 12 indices less 2 faces leaves 6, while 5 faces would give -3 and are
  // refused.
  if (static_cast<int64_t>(numindices) - 3 * static_cast<int64_t>(split.faces.size()) < 0) {
    GKAssertReport("gkpmesh", 357, "prim->data.trianglearray.numindices>=0");
    return false;
  }
  return true;
}

bool GKPMesh::CheckRefine(const SplitRecord& split) const {
  if (split.part < 0 || static_cast<size_t>(split.part) >= m_partprims.size()) {
    GKAssertReport("gkpmesh", 322, "part < partprims.size()");
    return false;
  }
  const size_t part = static_cast<size_t>(split.part);
  int64_t numindices = m_partprims[part]->indexCount;
  for (const SplitRecord::Face& face : split.faces) {
    // The count grows face by face, just as Refine will grow it. From 294 the first face makes
    // 297, so it may start at 294, ending on index 296, but not at 295.
    numindices += 3;
    if (face.position < 0 || numindices > m_capacity[part]) {
      GKAssertReport("gkpmesh", 322, "index>=0");
      return false;
    }
    if (static_cast<int64_t>(face.position) + 2 >= numindices) {
      GKAssertReport("gkpmesh", 323, "(index+2)<prim->data.trianglearray.numindices");
      return false;
    }
  }
  for (const SplitRecord::Patch& patch : split.patches) {
    if (patch.position < 0) {
      GKAssertReport("gkpmesh", 331, "index>=0");
      return false;
    }
    // Refine writes patches after all the faces, so a patch may lie inside a face that was just
    // put back.
    if (patch.position >= numindices) {
      GKAssertReport("gkpmesh", 332, "index<prim->data.trianglearray.numindices");
      return false;
    }
  }
  return true;
}

void GKPMesh::Coarsen(int32_t level) {
  for (const SplitRecord& split : m_levels[static_cast<size_t>(level)]->splits) {
    if (!CheckCoarsen(split)) continue;
    GKPrimitive* prim = m_partprims[static_cast<size_t>(split.part)];
    --prim->count;
    for (const SplitRecord::Patch& patch : split.patches)
      prim->indices[patch.position] = static_cast<uint16_t>(patch.value);
    // Only the count shrinks; the array keeps its size, which leaves Refine the room to grow
    // again.
    prim->indexCount -= 3 * static_cast<int32_t>(split.faces.size());
  }
}

void GKPMesh::Refine(int32_t level) {
  for (const SplitRecord& split : m_levels[static_cast<size_t>(level)]->splits) {
    if (!CheckRefine(split)) continue;
    GKPrimitive* prim = m_partprims[static_cast<size_t>(split.part)];
    ++prim->count;
    for (const SplitRecord::Face& face : split.faces) {
      prim->indexCount += 3;
      prim->indices[face.position] = static_cast<uint16_t>(face.a);
      prim->indices[face.position + 1] = static_cast<uint16_t>(face.b);
      prim->indices[face.position + 2] = static_cast<uint16_t>(face.c);
    }
    for (const SplitRecord::Patch& patch : split.patches)
      prim->indices[patch.position] = static_cast<uint16_t>(split.vertex);
  }
}

// The threshold of the last step applied: at level 3 that is entry 2. At full detail there is
// none, and the result is 0.
float GKPMesh::GetPrevThreshold() const {
  if (m_level <= 0 || static_cast<size_t>(m_level) > m_levels.size()) return 0;
  return m_levels[static_cast<size_t>(m_level) - 1]->threshold;
}

void GKPMesh::SetLevel(int32_t target) {
  const auto levels = static_cast<int32_t>(m_levels.size());
  if (target < 0) target = 0;
  if (target > levels) target = levels;
  if (target == m_level || m_partprims.empty()) return;
  // Going from 5 to 2 refines steps 4, 3 and 2; going from 2 to 5 coarsens steps 2, 3 and 4.
  if (target < m_level) {
    for (int32_t level = m_level - 1; level >= target; --level) Refine(level);
  } else {
    for (int32_t level = m_level; level < target; ++level) Coarsen(level);
  }
  m_level = target;
}

void GKPMesh::SetLevelForError(float error) {
  const auto n = static_cast<int32_t>(m_levels.size());
  if (n == 0) return;
  int32_t i = m_level < n - 1 ? m_level : n - 1;
  if (m_levels[static_cast<size_t>(i)]->threshold > error) {
    while (i > 0 && m_levels[static_cast<size_t>(i)]->threshold > error) --i;
  } else {
    while (i < n - 1 && error > m_levels[static_cast<size_t>(i)]->threshold) ++i;
  }
  // With thresholds 1, 2, 3, 4, 5 at level 0, an error of 3.5 walks to index 3, and SetLevel(3)
  // applies the steps of 1, 2 and 3. An error of 1.5 walks a single place and is ignored, so a
  // small swing leaves the arrays alone.
  const int32_t moved = i > m_level ? i - m_level : m_level - i;
  if (moved >= 2) SetLevel(i);
}

// Takes the attachments and vertex arrays away from this mesh, so it is meant to be the last use
// of its geometry. Parts other than indexed triangle lists are left out. The caller receives the
// new mesh's single reference, and its parts have no driver buffers yet.
GKMesh* GKPMesh::Bake(float error) {
  SetLevelForError(error);
  auto* mesh = new GKMesh;
  mesh->m_radius = m_radius;
  mesh->m_radiusSquared = m_radiusSquared;
  mesh->m_attachments = std::move(m_attachments);
  m_attachments.clear();
  for (MeshPartList* list : {&m_opaqueparts, &m_translucentparts}) {
    for (MeshPart& part : *list) {
      GKPrimitive* prim = part.prim;
      if (!IsTriangleArray(prim)) continue;
      auto* copy = new GKPrimitive(*prim);
      const int32_t count = prim->indices && prim->indexCount > 0 ? prim->indexCount : 0;
      // The copied primitive still points at this mesh's index array, which stays behind, so it
      // gets an array of its own, cut to the current level.
      copy->indices = static_cast<uint16_t*>(gkmalloc(static_cast<size_t>(count) * sizeof(uint16_t)));
      if (count) std::memcpy(copy->indices, prim->indices, static_cast<size_t>(count) * sizeof(uint16_t));
      copy->indexCount = count;
      // The arrays (and a plain part's material reference) now belong to the copy.
      prim->positions = nullptr;
      prim->colours = nullptr;
      prim->texcoords = nullptr;
      prim->normals = nullptr;
      if (!part.fxmat) prim->material = nullptr;
      mesh->AddPart(copy, nullptr, nullptr, nullptr, part.fxmat);
    }
  }
  return mesh;
}
