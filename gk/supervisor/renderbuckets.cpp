#include "gk/supervisor/renderbuckets.h"

#include <algorithm>
#include <functional>

#include "gk/scene/gkmeshobject.h"
#include "include/gkglbuffers.h"
#include "include/supermaterial.h"

namespace {

template <typename T>
int Order(const T& a, const T& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

// Addresses are compared as numbers: std::less gives pointers into
// unrelated objects a total order.
template <typename T>
int OrderAddress(const T* a, const T* b) {
  if (std::less<const T*>()(a, b)) return -1;
  if (std::less<const T*>()(b, a)) return 1;
  return 0;
}

// The geometry rule and the buffer rule shared by both orders.
int CompareGeometry(const MeshPart* a, const MeshPart* b, bool* decided) {
  *decided = true;
  if (!a->prim || !b->prim) return a->prim ? 1 : (b->prim ? -1 : 0);
  *decided = false;
  return 0;
}

int CompareSameMaterial(const MeshPart* a, const MeshPart* b) {
  if (a->vb == b->vb && a->ib == b->ib && a->prim == b->prim) return 0;
  if (a->prim->positions && a->prim->positions == b->prim->positions) return 0;
  if (a->vb && b->vb) {
    if (int c = Order(a->vb->GetCount(), b->vb->GetCount())) return c;
  }
  return OrderAddress(a->vb, b->vb);
}

// The slot of each texture-mask bit, in the order the textures compare.
constexpr int kMaskSlots[8] = {kTextureBase,         kTextureBump,          kTextureIllumination, kTextureEnvironment,
                               kTextureDetailNormal, kTextureDetailColour,  kTextureGloss,        kTextureDetailGloss};

uint32_t TextureMask(const SuperMaterial* m) {
  uint32_t mask = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (m->textures[kMaskSlots[bit]]) mask |= 1u << bit;
  return mask;
}

}  // namespace

int CompareShadowParts(const MeshPart* a, const MeshPart* b) {
  bool decided = false;
  const int c = CompareGeometry(a, b, &decided);
  if (decided) return c;
  return CompareSameMaterial(a, b);
}

int CompareMeshParts(const MeshPart* a, const MeshPart* b) {
  bool decided = false;
  const int c = CompareGeometry(a, b, &decided);
  if (decided) return c;
  const SuperMaterial* ma = a->prim->material;
  const SuperMaterial* mb = b->prim->material;
  if (ma == mb) return CompareSameMaterial(a, b);
  if (!ma || !mb) return ma ? 1 : -1;
  if (int r = Order((ma->flags & kMaterialFlaggedBucket) != 0, (mb->flags & kMaterialFlaggedBucket) != 0)) return r;
  if (int r = OrderAddress(ma->fragmentProgram, mb->fragmentProgram)) return r;
  if (int r = OrderAddress(ma->vertexProgram, mb->vertexProgram)) return r;
  if (int r = Order(a->vb != nullptr, b->vb != nullptr)) return r;
  if (int r = Order(a->ib != nullptr, b->ib != nullptr)) return r;
  if (int r = Order(static_cast<int32_t>(ma->flags), static_cast<int32_t>(mb->flags))) return r;
  if (int r = Order(TextureMask(ma), TextureMask(mb))) return r;
  for (int slot : kMaskSlots) {
    if (int r = OrderAddress(ma->textures[slot], mb->textures[slot])) return r;
  }
  if (int r = Order(ma->selfIllumination, mb->selfIllumination)) return r;
  if (int r = Order(ma->specularExponent, mb->specularExponent)) return r;
  if (a->vb && b->vb) {
    if (int r = Order(a->vb->GetCount(), b->vb->GetCount())) return r;
  }
  return OrderAddress(a->vb, b->vb);
}

namespace {

// Both node orders: the part order, then the sort distance. A part always
// equals itself under the part rules, so the shared parts of one mesh skip
// them.
bool PartsThenDistance(const MeshPart* a, float distanceA, const MeshPart* b, float distanceB, bool nearerFirst) {
  if (a != b) {
    if (int c = CompareMeshParts(a, b)) return c < 0;
  }
  return nearerFirst ? distanceA < distanceB : distanceA > distanceB;
}

}  // namespace

bool OpaqueBefore(const RenderNode& a, const RenderNode& b) {
  return PartsThenDistance(a.part, a.mesh->m_lodsortdist, b.part, b.mesh->m_lodsortdist, true);
}

bool TranslucentBefore(const RenderNode& a, const RenderNode& b) {
  return PartsThenDistance(a.part, a.mesh->m_lodsortdist, b.part, b.mesh->m_lodsortdist, false);
}

void SortRenderBucket(std::list<RenderNode>& bucket, bool nearerFirst, std::vector<RenderSortKey>& scratch) {
  scratch.clear();
  for (auto node = bucket.begin(); node != bucket.end(); ++node)
    scratch.push_back(RenderSortKey{node->part, node->mesh ? node->mesh->m_lodsortdist : 0, node});
  auto before = [nearerFirst](const RenderSortKey& a, const RenderSortKey& b) {
    return PartsThenDistance(a.part, a.distance, b.part, b.distance, nearerFirst);
  };
  // From one frame to the next the order changes little: an insertion sort
  // (stable, about one comparison a node) unless that takes many moves,
  // then a merge sort of what it left, which is stable too.
  const size_t budget = 4 * scratch.size();
  size_t moves = 0;
  for (size_t i = 1; i < scratch.size() && moves <= budget; ++i) {
    if (!before(scratch[i], scratch[i - 1])) continue;
    const RenderSortKey key = scratch[i];
    size_t j = i;
    do {
      scratch[j] = scratch[j - 1];
      --j;
      ++moves;
    } while (j > 0 && before(key, scratch[j - 1]));
    scratch[j] = key;
  }
  if (moves == 0) return;
  if (moves > budget) std::stable_sort(scratch.begin(), scratch.end(), before);
  // The nodes before `at` are the first keys' in order; a node already in
  // its place is passed, so a few swapped pairs move a few nodes.
  auto at = bucket.begin();
  for (const RenderSortKey& key : scratch) {
    if (key.node == at)
      ++at;
    else
      bucket.splice(at, bucket, key.node);
  }
}
