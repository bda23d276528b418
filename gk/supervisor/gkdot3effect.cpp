/*
 * Builds a mesh part's vertex and index buffers for bump mapping. With a driver effect set, the
 * triangles' texture gradients are summed per vertex, normalized and written behind position,
 * normal and texture coordinates; without one the plain layout is used. The frames must be
 * complete before the vertex loop copies them. A buffer that cannot be created or locked is left
 * unfilled, and the result is 1 either way.
 */
#include "gk/supervisor/gkdot3effect.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/partbuffercounts.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"

namespace {

// Texture-coordinate areas this small give no direction.
constexpr double kSmallestDeterminant = 1e-12;

// Starts at zero because AddTriangle accumulates into it; the sums are normalized only once all
// triangles are in.
struct TangentFrame {
  Float3 tangent{0, 0, 0};
  Float3 binormal{0, 0, 0};
};

// Adds one triangle's tangent and binormal to its three vertices.
void AddTriangle(const GKPrimitive& p, std::vector<TangentFrame>& frames, int32_t r, int32_t s, int32_t q) {
  const int32_t n = static_cast<int32_t>(frames.size());
  if (r < 0 || s < 0 || q < 0 || r >= n || s >= n || q >= n || !p.positions || !p.texcoords) return;
  auto uv = [&](int32_t i, int k) { return p.texcoords[static_cast<size_t>(i) * 2 + k]; };
  auto pos = [&](int32_t i, int k) { return p.positions[static_cast<size_t>(i) * 3 + k]; };
  const float du1 = uv(s, 0) - uv(r, 0), dv1 = uv(s, 1) - uv(r, 1);
  const float du2 = uv(q, 0) - uv(r, 0), dv2 = uv(q, 1) - uv(r, 1);
  // Solves the two edges for the directions in which u and v grow. With texture coordinates (0,0),
  // (1,0) and (0,1), d is 1, the tangent is the first edge and the binormal the second. Swapping
  // two corners negates d and both numerators alike, so the alternating winding of a strip does
  // not matter.
  const float d = dv2 * du1 - du2 * dv1;
  // Written as a negated test so that a NaN determinant is rejected as well as a tiny one.
  if (!(std::fabs(static_cast<double>(d)) > kSmallestDeterminant)) return;
  float tangent[3], binormal[3];
  for (int k = 0; k < 3; ++k) {
    const float e1 = pos(s, k) - pos(r, k), e2 = pos(q, k) - pos(r, k);
    tangent[k] = (e1 * dv2 - e2 * dv1) / d;
    binormal[k] = (e2 * du1 - e1 * du2) / d;
  }
  for (int32_t v : {r, s, q}) {
    TangentFrame& f = frames[static_cast<size_t>(v)];
    f.tangent.x += tangent[0];
    f.tangent.y += tangent[1];
    f.tangent.z += tangent[2];
    f.binormal.x += binormal[0];
    f.binormal.y += binormal[1];
    f.binormal.z += binormal[2];
  }
}

}  // namespace

GKdot3Effect::GKdot3Effect(int32_t vertexLayout) {
  m_vertexLayout = vertexLayout;
  m_references = 0;
  m_instanceLimit = 1;
}

GKEffect* CreateDot3Effect() { return new GKdot3Effect(kVertexFormatTangentSpace); }
GKEffect* CreateDot3V2PEffect() { return new GKdot3Effect(kVertexFormatTangentSpaceTwoSets); }

int32_t GKdot3Effect::BuildVertexBuffer(GKGL* gl, MeshPart* part) {
  if (!gl || !part || !part->prim) return 1;
  const GKPrimitive& p = *part->prim;
  const bool two = (p.type & kPrimTwoTexCoordSets) != 0;
  const bool tangents = m_driverEffect != nullptr;
  const int32_t count = partbuffers::VertexCount(p);
  const int32_t indexCount = partbuffers::IndexCount(p);

  int32_t stride, format;
  if (tangents) {
    stride = two ? kStrideTangentSpaceTwoSets : kStrideTangentSpace;
    format = two ? kVertexFormatTangentSpaceTwoSets : kVertexFormatTangentSpace;
  } else {
    stride = two ? 40 : 32;
    format = two ? 0x212 : 0x112;
  }

  std::vector<TangentFrame> frames;
  if (tangents) {
    frames.resize(static_cast<size_t>(count));
    // An indexed strip (the type word exactly, without flags) makes a
    // triangle of every three consecutive indices; the rest of three each.
    const bool strip = !two && p.type == kPrimIndexedTriangleStrip;
    const int32_t step = strip ? 1 : 3;
    // Six indices give triangles at 0 and 3 in a list, but at 0, 1, 2 and 3 in a strip.
    for (int32_t i = 0; i + 2 < indexCount; i += step)
      AddTriangle(p, frames, p.indices[i], p.indices[i + 1], p.indices[i + 2]);
    for (TangentFrame& f : frames) {
      NormalizeVector3(f.tangent);
      NormalizeVector3(f.binormal);
    }
  }

  part->vb = gl->CreateVB(count, stride, format, 0);
  void* out = nullptr;
  if (part->vb && part->vb->Lock(0, static_cast<uint32_t>(count * stride), &out, 0) && out) {
    auto* v = static_cast<float*>(out);
    // The second set lies behind the whole first set, p.count pairs further on, not interleaved
    // with it.
    const float* second = two && p.texcoords ? p.texcoords + static_cast<size_t>(p.count) * 2 : nullptr;
    for (int32_t i = 0; i < count; ++i) {
      float* at = v;
      partbuffers::CopyFloats(at, p.positions, i, 3);
      partbuffers::CopyFloats(at + 3, p.normals, i, 3);
      partbuffers::CopyFloats(at + 6, p.texcoords, i, 2);
      at += 8;
      if (two) {
        partbuffers::CopyFloats(at, second, i, 2);
        at += 2;
      }
      if (tangents) {
        const TangentFrame& f = frames[static_cast<size_t>(i)];
        const float frame[6] = {f.tangent.x, f.tangent.y, f.tangent.z, f.binormal.x, f.binormal.y, f.binormal.z};
        std::memcpy(at, frame, sizeof frame);
      }
      // The stride counts bytes while v steps in floats: 56 bytes are 14 floats, eight common ones
      // and six of frame.
      v += stride / sizeof(float);
    }
    part->vb->Unlock();
  }

  // Indices are 16 bits wide, hence two bytes for each.
  part->ib = gl->CreateIB(indexCount * 2, 2, 0);
  out = nullptr;
  if (part->ib && part->ib->Lock(0, static_cast<uint32_t>(indexCount * 2), &out, 0) && out) {
    if (indexCount > 0) std::memcpy(out, p.indices, static_cast<size_t>(indexCount) * 2);
    part->ib->Unlock();
  }
  return 1;
}
