/*
 * Turns mesh parts into driver vertex and index buffers, with float colours packed to four bytes,
 * and draws them. Both CreateBuffers overrides run BuildBuffers and differ only in whether texture
 * coordinates follow the colour. Parts must be added before the buffers are built, and a part left
 * without a vertex buffer is not drawn.
 */
#include "gk/scene/starmesh.h"

#include <cstring>

#include "gk/scene/bodyhelpers.h"
#include "gk/supervisor/currentdriver.h"
#include "include/gkgl.h"
#include "include/gkglbuffers.h"
#include "include/gkprimitive.h"

namespace {
constexpr int32_t kStarStride = 24;
constexpr int32_t kStarFormat = 322;
constexpr int32_t kAtmosphereStride = 16;
constexpr int32_t kAtmosphereFormat = 66;
// 16-bit indices address no more.
constexpr int32_t kMaxVertices = 0x10000;
}  // namespace

void PackStarColour(const float rgba[4], bool swapped, uint8_t out[4]) {
  const uint8_t r = bodies::ColourByte(rgba[0]), g = bodies::ColourByte(rgba[1]), b = bodies::ColourByte(rgba[2]);
  out[0] = swapped ? b : r;
  out[1] = g;
  out[2] = swapped ? r : b;
  out[3] = bodies::ColourByte(rgba[3]);
}

void StarMesh::Render(GKGL* gl, int32_t pass) {
  if (!gl) return;
  for (MeshPart& part : pass != 0 ? m_translucentparts : m_opaqueparts)
    if (part.vb) gl->DrawVB(part.vb, part.ib, part.prim, 1);
}

void StarMesh::CreateBuffers() { BuildBuffers(true); }

void AtmosphereMesh::CreateBuffers() { BuildBuffers(false); }

void StarMesh::BuildBuffers(bool withTexCoords) {
  GKGL* gl = CurrentDriver();
  if (!gl) return;
  const int32_t stride = withTexCoords ? kStarStride : kAtmosphereStride;
  const int32_t format = withTexCoords ? kStarFormat : kAtmosphereFormat;
  // The byte order is fixed in the vertices here; a change of option 27 shows only after another
  // CreateBuffers.
  const bool swapped = gl->GetOption(27) != 0;
  for (MeshPartList* list : {&m_translucentparts, &m_opaqueparts}) {
    for (MeshPart& part : *list) {
      // Buffers of an earlier build go first, so a rebuild leaks nothing.
      if (part.vb) gl->FreeVB(part.vb);
      if (part.ib) gl->FreeIB(part.ib);
      part.vb = nullptr;
      part.ib = nullptr;
      const GKPrimitive* p = part.prim;
      // A part refused here keeps null buffers. A full star field has 16384 * 4 = 65536 vertices,
      // exactly the limit, and passes.
      if (!p || p->count <= 0 || p->count > kMaxVertices || !p->positions) continue;
      const int32_t n = p->count;
      part.vb = gl->CreateVB(n, stride, format, 0);
      void* out = nullptr;
      if (part.vb && part.vb->Lock(0, static_cast<uint32_t>(n * stride), &out, 0) && out) {
        auto* bytes = static_cast<uint8_t*>(out);
        for (int32_t i = 0; i < n; ++i) {
          uint8_t* v = bytes + static_cast<size_t>(i) * static_cast<size_t>(stride);
          std::memcpy(v, p->positions + 3 * i, 12);
          const float white[4] = {1, 1, 1, 1};
          // The colour follows the 12 bytes of position and ends at byte 16, where the texture
          // coordinates begin. Without a colour array the vertex is opaque white.
          PackStarColour(p->colours ? p->colours + 4 * i : white, swapped, v + 12);
          if (withTexCoords) {
            const float none[2] = {0, 0};
            std::memcpy(v + 16, p->texcoords ? p->texcoords + 2 * i : none, 8);
          }
        }
        part.vb->Unlock();
      }
      // Indices are optional: without them the index pointer stays null and Render passes it on as
      // such.
      if (part.vb && !part.ib && p->indices && p->indexCount > 0) {
        part.ib = gl->CreateIB(p->indexCount * 2, 2, 0);
        void* iout = nullptr;
        if (part.ib && part.ib->Lock(0, 0, &iout, 0) && iout) {
          std::memcpy(iout, p->indices, static_cast<size_t>(p->indexCount) * 2);
          part.ib->Unlock();
        }
      }
    }
  }
}
