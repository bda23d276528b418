#pragma once
// Stand-in for the window toolkit's glyph quad batches: textured quads
// collected per page texture, clipped to the batch's clip rectangle on the
// CPU (ClipQuad of the window base) and drawn with one call per texture. It
// holds what drawing text into a texture needs; the fonts replace this
// header with their own.
#include <cstdint>
#include <memory>
#include <vector>

#include "gk/widgets/gkwnd.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

// One draw call: indexed 2-D triangles with an embedded material (the page
// texture in slot 0, alpha blended with the 2-D bits). The material points
// at the page texture without a reference of its own: the font keeps it.
struct TextBatch {
  static constexpr uint32_t kMaterialFlags = 45;
  static constexpr size_t kMaxVertices = 65530;

  GKPrimitive primitive;
  SuperMaterial material;
  bool prepared = false;
  std::vector<float> positions;  // three per vertex, z = 0
  std::vector<uint16_t> indices;
  std::vector<float> texcoords;  // two per vertex
  std::vector<float> colours;    // four per vertex

  size_t VertexCount() const { return positions.size() / 3; }
};

class QuadBatch {
 public:
  // Left, top, right, bottom.
  float m_clip[4] = {0, 0, 0, 0};
  // The pen; y is the top of the current line.
  float m_penX = 0, m_penY = 0;
  std::vector<std::unique_ptr<TextBatch>> m_batches;

  // The last batch when it draws the same texture and has room, else a new one.
  TextBatch* BatchFor(SuperTexture* texture) {
    if (!m_batches.empty()) {
      TextBatch* last = m_batches.back().get();
      if (last->material.textures[kTextureBase] == texture && last->VertexCount() < TextBatch::kMaxVertices)
        return last;
    }
    auto batch = std::make_unique<TextBatch>();
    batch->material.textures[kTextureBase] = texture;
    batch->material.flags = TextBatch::kMaterialFlags;
    // The vertices carry the colour; the material leaves it as it is.
    for (float& c : batch->material.diffuse) c = 1.0f;
    m_batches.push_back(std::move(batch));
    return m_batches.back().get();
  }

  // One clipped quad of the colour; false when the colour is transparent or
  // nothing of the quad lies inside the clip rectangle.
  bool AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const float* colour,
               TextBatch* batch) {
    if (!batch || colour[3] <= 0) return false;
    float positions[12], texcoords[8];
    if (!ClipQuad(positions, texcoords, x0, y0, x1, y1, u0, v0, u1, v1, m_clip)) return false;
    const auto n = static_cast<uint16_t>(batch->VertexCount());
    batch->positions.insert(batch->positions.end(), positions, positions + 12);
    batch->texcoords.insert(batch->texcoords.end(), texcoords, texcoords + 8);
    for (int i = 0; i < 4; ++i) batch->colours.insert(batch->colours.end(), colour, colour + 4);
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) batch->indices.push_back(static_cast<uint16_t>(n + k));
    batch->prepared = false;
    return true;
  }

  // Each batch with vertices: its material (textures loaded), then its
  // triangles.
  void Draw(GKGL* gl) {
    if (!gl) return;
    for (const auto& owned : m_batches) {
      TextBatch& batch = *owned;
      if (!batch.prepared) {
        GKPrimitive& p = batch.primitive;
        p.type = kPrimIndexedTriangleList | kPrimScreenSpace;
        p.count = static_cast<int32_t>(batch.VertexCount());
        p.positions = batch.positions.data();
        p.colours = batch.colours.data();
        p.texcoords = batch.texcoords.data();
        p.normals = nullptr;
        p.indexCount = static_cast<int32_t>(batch.indices.size());
        p.indices = batch.indices.data();
        p.material = &batch.material;
        batch.prepared = true;
      }
      if (batch.VertexCount() == 0) continue;
      batch.material.LoadTextures();
      gl->SetMaterial(&batch.material);
      gl->DrawPrimitive(&batch.primitive, 1);
    }
  }
};
