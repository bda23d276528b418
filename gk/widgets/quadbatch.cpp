/*
 * Gathers coloured, textured quads into batches and draws each batch with one call. A caller gets
 * a batch from BatchFor, then hands it to AddQuad, which clips the quad and appends its vertices;
 * Draw points the primitives at the arrays and submits them in order. Clearing the list empties
 * the batches but keeps them for Next to hand out again.
 */
#include "gk/widgets/quadbatch.h"

#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkwnd.h"
#include "include/gkgl.h"

namespace {

void TakeTexture(SuperTexture* texture) {
  if (texture) ++texture->references;
}

// Only through the render core that made it: with none left the record went
// with it.
void DropTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

template <class T>
void FreeVector(std::vector<T>& v) {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<T>().swap(v);
}

}  // namespace

TextBatch::~TextBatch() { DropTexture(Texture()); }

void TextBatch::FreeArrays() {
  FreeVector(positions);
  FreeVector(indices);
  FreeVector(texcoords);
  FreeVector(colours);
  prepared = false;
  DropTexture(Texture());
  // The slot must be emptied once the reference is dropped, or the destructor would drop it a
  // second time.
  material.textures[kTextureBase] = nullptr;
}

void TextBatchList::Clear() {
  for (size_t i = 0; i < m_inUse; ++i) m_batches[i]->FreeArrays();
  m_inUse = 0;
}

void TextBatchList::Release() {
  m_batches.clear();
  m_inUse = 0;
}

TextBatch* TextBatchList::Next() {
  if (m_inUse == m_batches.size()) m_batches.push_back(std::make_unique<TextBatch>());
  return m_batches[m_inUse++].get();
}

TextBatch* QuadBatch::BatchFor(SuperTexture* texture) {
  TextBatch* last = m_batches.Last();
  // Only the last batch is considered, so quads are drawn in the order they were added. Counts
  // grow by four, so the fullest batch accepted here has 65528 vertices and its next quad ends at
  // index 65531.
  if (last && last->Texture() == texture && last->VertexCount() < TextBatch::kMaxVertices) return last;
  TextBatch* batch = m_batches.Next();
  batch->material.textures[kTextureBase] = texture;
  TakeTexture(texture);
  batch->material.flags = TextBatch::kMaterialFlags;
  // The vertices carry the colour; the material leaves it as it is.
  for (float& c : batch->material.diffuse) c = 1.0f;
  batch->prepared = false;
  return batch;
}

bool QuadBatch::AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                        const float* colour, TextBatch* batch) {
  // Written as a negated test so that a NaN alpha is refused too.
  if (!batch || !colour || !(colour[3] > 0)) return false;
  float positions[12], texcoords[8];
  if (!ClipQuad(positions, texcoords, x0, y0, x1, y1, u0, v0, u1, v1, m_clip)) return false;
  const auto n = static_cast<uint16_t>(batch->VertexCount());
  batch->positions.insert(batch->positions.end(), positions, positions + 12);
  batch->texcoords.insert(batch->texcoords.end(), texcoords, texcoords + 8);
  for (int i = 0; i < 4; ++i) batch->colours.insert(batch->colours.end(), colour, colour + 4);
  // Two triangles sharing the diagonal from corner 0 to corner 2; the second quad of a batch gets
  // 4, 5, 6, 4, 6, 7.
  for (uint16_t k : {0, 1, 2, 0, 2, 3}) batch->indices.push_back(static_cast<uint16_t>(n + k));
  // The arrays may have moved.
  batch->prepared = false;
  return true;
}

void QuadBatch::Draw(GKGL* gl) {
  if (!gl) return;
  bool drew = false;
  for (size_t i = 0; i < m_batches.size(); ++i) {
    TextBatch& batch = m_batches[i];
    // The primitive holds raw pointers into the vectors, so they are taken again after any change
    // and reused otherwise.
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
    // A batch stays empty when every quad meant for it was clipped away or transparent.
    if (batch.VertexCount() == 0) continue;
    batch.material.LoadTextures();
    gl->SetMaterial(&batch.material);
    gl->DrawPrimitive(&batch.primitive, 1);
    drew = true;
  }
  // The driver must not keep a material the text may free.
  if (drew) gl->SetMaterial(nullptr);
}

size_t QuadBatch::VertexCount() const {
  size_t n = 0;
  for (size_t i = 0; i < m_batches.size(); ++i) n += m_batches[i].VertexCount();
  return n;
}
