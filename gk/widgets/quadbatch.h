#pragma once
// Glyph quads collected per page texture: each run of quads on one texture
// is one draw call of indexed 2-D triangles, clipped on the CPU to the
// batch's clip rectangle. Text widgets, the captcha and text drawn into
// textures use it. Game thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKGL;

// One draw call: indexed 2-D triangles with an embedded material (the page
// texture in slot 0, alpha blended with the 2-D bits). The batch holds a
// reference on its texture, so a font reloaded meanwhile cannot free it.
struct TextBatch {
  // Alpha blending, no depth test or write.
  static constexpr uint32_t kMaterialFlags = 45;
  // A batch takes quads while it holds fewer vertices than this, so 16-bit
  // indices always suffice.
  static constexpr size_t kMaxVertices = 65530;

  TextBatch() = default;
  TextBatch(const TextBatch&) = delete;
  TextBatch& operator=(const TextBatch&) = delete;
  ~TextBatch();

  size_t VertexCount() const { return positions.size() / 3; }
  SuperTexture* Texture() const { return material.textures[kTextureBase]; }
  // Frees the four arrays; the batch stays, empty and unprepared.
  void FreeArrays();

  GKPrimitive primitive;
  SuperMaterial material;
  bool prepared = false;
  std::vector<float> positions;  // three per vertex, z = 0
  std::vector<uint16_t> indices;
  std::vector<float> texcoords;  // two per vertex
  std::vector<float> colours;    // four per vertex
};

class TextBatchList {
 public:
  // Frees the arrays of every batch, keeping the batches.
  void Clear();
  // Frees every batch.
  void Release();

  // The batches in use since the last Clear.
  size_t size() const { return m_inUse; }
  bool empty() const { return m_inUse == 0; }
  TextBatch& operator[](size_t i) { return *m_batches[i]; }
  const TextBatch& operator[](size_t i) const { return *m_batches[i]; }
  TextBatch* Last() { return m_inUse ? m_batches[m_inUse - 1].get() : nullptr; }
  // An empty batch after the last one in use: one that Clear emptied, or a
  // new one.
  TextBatch* Next();

 private:
  std::vector<std::unique_ptr<TextBatch>> m_batches;
  // Batches past this index were emptied by Clear and wait to be reused.
  size_t m_inUse = 0;
};

class QuadBatch {
 public:
  // The last batch when it draws the same texture and has room, else a new
  // empty one for that texture.
  TextBatch* BatchFor(SuperTexture* texture);
  // One quad of the colour, clipped to m_clip; false when the colour is
  // transparent or nothing of the quad is left.
  bool AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, const float* colour,
               TextBatch* batch);
  // Each batch with vertices: its material (textures loaded), then its
  // triangles; afterwards the driver is left without a material.
  void Draw(GKGL* gl);
  // Vertices in every batch.
  size_t VertexCount() const;

  // Left, top, right, bottom.
  float m_clip[4] = {0, 0, 0, 0};
  // The pen; y is the top of the current line.
  float m_penX = 0, m_penY = 0;
  TextBatchList m_batches;
};
