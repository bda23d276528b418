#pragma once
// The order of the render buckets' mesh parts: parts that share a material,
// programs, buffers and textures come together, so the driver changes as
// little state as it can between them.
#include <cstdint>
#include <list>
#include <vector>

#include "gk/scene/gkmesh.h"

class GKMeshObject;
struct SuperMaterial;

struct RenderNode {
  MeshPart* part;
  GKMeshObject* mesh;
};

// -1 when a comes first, 1 when b does, 0 when they are interchangeable.
int CompareMeshParts(const MeshPart* a, const MeshPart* b);
// As CompareMeshParts without regard to materials.
int CompareShadowParts(const MeshPart* a, const MeshPart* b);
// The part order, then nearer objects first.
bool OpaqueBefore(const RenderNode& a, const RenderNode& b);
// The part order, then farther objects first.
bool TranslucentBefore(const RenderNode& a, const RenderNode& b);

// A bucket node's sort key, taken once per sort.
struct RenderSortKey {
  const MeshPart* part;
  float distance;
  std::list<RenderNode>::iterator node;
};

// Puts a bucket in the order OpaqueBefore (nearerFirst) or TranslucentBefore
// gives, equal nodes keeping their order, as std::list::sort would. The keys
// are gathered into `scratch` in one pass, so the comparisons run over a
// packed array instead of chasing scattered nodes and their objects; a
// bucket already in order (most frames: the view changes little between
// them) is not relinked at all.
void SortRenderBucket(std::list<RenderNode>& bucket, bool nearerFirst, std::vector<RenderSortKey>& scratch);
