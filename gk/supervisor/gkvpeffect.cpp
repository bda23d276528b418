/*
 * Turns a mesh part's primitive into interleaved vertices and 16-bit indices for the generic
 * vertex programs. The two creators differ only in the layout the effect announces. The buffers
 * themselves follow the primitive's own flag, so a part must be drawn with an effect whose layout
 * matches its data.
 */
#include "gk/supervisor/gkvpeffect.h"

#include <cstring>

#include "gk/scene/gkmesh.h"
#include "gk/supervisor/partbuffercounts.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"

GKVPEffect::GKVPEffect(int32_t vertexLayout) {
  m_vertexLayout = vertexLayout;
  m_references = 0;
  m_instanceLimit = 1;
}

GKEffect* CreateGenericVPEffect() { return new GKVPEffect(kVertexFormatOneTexCoord); }
GKEffect* CreateGenericV2PEffect() { return new GKVPEffect(kVertexFormatTwoTexCoords); }

int32_t GKVPEffect::BuildVertexBuffer(GKGL* gl, MeshPart* part) {
  if (!gl || !part || !part->prim) return 1;
  const GKPrimitive& p = *part->prim;
  // One set makes 3 + 3 + 2 floats, 32 bytes; a second set adds 2 floats for 40.
  const bool two = (p.type & kPrimTwoTexCoordSets) != 0;
  const int32_t count = partbuffers::VertexCount(p);
  const int32_t stride = two ? kStrideTwoTexCoords : kStrideOneTexCoord;

  part->vb = gl->CreateVB(count, stride, two ? kVertexFormatTwoTexCoords : kVertexFormatOneTexCoord, 0);
  void* out = nullptr;
  if (part->vb && part->vb->Lock(0, static_cast<uint32_t>(count * stride), &out, 0) && out) {
    auto* v = static_cast<float*>(out);
    for (int32_t i = 0; i < count; ++i) {
      partbuffers::CopyFloats(v, p.positions, i, 3);
      partbuffers::CopyFloats(v + 3, p.normals, i, 3);
      partbuffers::CopyFloats(v + 6, p.texcoords, i, 2);
      // The second set follows the first for all vertices.
      if (two) partbuffers::CopyFloats(v + 8, p.texcoords ? p.texcoords + static_cast<size_t>(p.count) * 2 : nullptr, i, 2);
      // v counts floats, not bytes, so it advances by 8 or 10.
      v += stride / sizeof(float);
    }
    part->vb->Unlock();
  }

  // Only the indexed kinds have an index count.
  const int32_t indexCount = partbuffers::IndexCount(p);
  part->ib = gl->CreateIB(indexCount * 2, 2, 0);
  out = nullptr;
  if (part->ib && part->ib->Lock(0, static_cast<uint32_t>(indexCount * 2), &out, 0) && out) {
    // Without indices nothing is read from p.indices, which may then be null.
    if (indexCount > 0) std::memcpy(out, p.indices, static_cast<size_t>(indexCount) * 2);
    part->ib->Unlock();
  }
  return 1;
}
