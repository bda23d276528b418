// Sprites: camera-facing quads expanded on the CPU and drawn in batches with
// the shared quad index buffer. World sprites are culled against the screen
// before they are written and may turn about the line of sight.
#include <algorithm>
#include <cmath>

#include "drivers64/rastermill/cdirectx.h"
#include "drivers64/rastermill/primvertex.h"
#include "drivers64/rastermill/transformmath.h"

namespace rastermill {
namespace {

// Expands sprites into four vertices each in a mapped ring buffer and draws every batch as indexed
// triangles. Both draw methods follow one path: work out how many quads fit, map room for a batch,
// write the sprites that pass their checks, unmap, then call DrawStreams with p->count temporarily
// holding the index count. World sprites use ring 1 and are built from the camera's axes, or fixed
// ones when flat; screen sprites use ring 0, are placed in pixels and are cut at the guard band.
struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector stays zero.
V3 Normalise(V3 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0 ? v * (1 / length) : V3{0, 0, 0};
}

// The point through a row-vector matrix, divided by its w (x and y only).
void Project(const RowMatrix& m, V3 p, float& x, float& y) {
  const float* a = m.m;
  const float px = p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12];
  const float py = p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13];
  const float pw = p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15];
  x = pw != 0 ? px / pw : px;
  y = pw != 0 ? py / pw : py;
}

// Sprites per batch: what both the ring (4 vertices each) and the quad
// indices (6 each) hold.
uint32_t QuadsPerBatch(const DynamicBuffer& ring, const DynamicBuffer& quads) {
  // A ring of 1000 vertices with 1200 indices gives min(250, 200) = 200; a result of 0 makes the
  // callers draw nothing.
  return std::min(ring.Capacity() / 4, quads.Capacity() / 6);
}

}  // namespace

void CDirectX::DrawWorldSprites(GKPrimitive* p, int32_t instances) {
  ID3D11DeviceContext* context = m_context.Get();
  DynamicBuffer& ring = m_vertexRings[1];
  const uint32_t perBatch = QuadsPerBatch(ring, m_quadIndices);
  if (perBatch == 0) return;
  const RowMatrix mvp = Multiply(m_transform.stacks[0].Top(), m_transform.viewProjection);
  const bool flat = (p->type & (kPrimScreenSpace | kPrimScreenSpace2)) != 0;
  const float* view = m_transform.view.m;
  // Vectors multiply from the left, so the camera's axes lie in the view matrix's columns:
  // elements 0, 4, 8 for right and 1, 5, 9 for up.
  const V3 right = flat ? V3{1, 0, 0} : V3{view[0], view[4], view[8]};
  const V3 up = flat ? V3{0, -1, 0} : V3{view[1], view[5], view[9]};
  const V3 eye{m_transform.eye.x, m_transform.eye.y, m_transform.eye.z};
  const uint32_t diffuse = PackColour(MaterialForDraw(m_material)->diffuse);
  const float k = m_transform.aspect;

  const auto total = static_cast<uint32_t>(p->count);
  for (uint32_t first = 0; first < total; first += perBatch) {
    const uint32_t batch = std::min(perBatch, total - first);
    auto* out = static_cast<ColourTexVertex*>(nullptr);
    void* mapped = nullptr;
    // A batch that gets no memory is passed over; the loop still tries the next one.
    if (!(ring.Mode() & 2) || !ring.Buffer() || FAILED(ring.Append(context, 4 * batch, &mapped)) || !mapped) continue;
    out = static_cast<ColourTexVertex*>(mapped);
    uint32_t quads = 0;
    for (uint32_t s = first; s < first + batch; ++s) {
      const float* q = p->positions + 3 * s;
      // Flat sprites ignore the stored z, so a z that is not a number does not refuse them.
      const V3 c{q[0], q[1], flat ? 0 : q[2]};
      const uint32_t colour = p->colours ? PackColour(p->colours + 4 * s) : diffuse;
      const float h = (p->sizes ? p->sizes[s] : p->spriteSize) * 0.5f;
      // A sprite whose place, size or turn is not a number has no quad.
      if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(h) ||
          (p->rotations && !std::isfinite(p->rotations[s]))) {
        NoteRefused(1);
        continue;
      }
      V3 r = right * h, u = up * h;
      float x = 0, y = 0, ux = 0, uy = 0;
      Project(mvp, c, x, y);
      Project(mvp, c + u, ux, uy);
      const float d = std::fabs(uy - y);
      // Here d is the projected half-height and d * k the half-width. With x = 1.2, d = 0.1 and k
      // = 1 the left edge is at 1.1, beyond 1, and the sprite is skipped.
      if (x + d * k <= -1 || x - d * k >= 1 || y + d <= -1 || y - d >= 1) continue;
      if (p->rotations && p->rotations[s] != 0) {
        const V3 a = Normalise(c - eye);
        const RowMatrix turn = AxisRotation(Float3{a.x, a.y, a.z}, p->rotations[s]);
        const float* m = turn.m;
        const float w = m[7] + m[15];
        // The y axis (second matrix row plus the last) taken through the turn about the line from
        // eye to centre; the turned axes come from it, not from the view's columns.
        V3 t{m[4] + m[12], m[5] + m[13], m[6] + m[14]};
        if (w != 0) t = t * (1 / w);
        // t x a keeps a small turn close to no turn; a x t would flip it.
        const V3 rightTurned = Normalise(Cross(t, a));
        const V3 upTurned = Cross(a, rightTurned);
        r = rightTurned * h;
        u = upTurned * h;
      }
      ColourTexVertex* v = out + 4 * quads;
      const V3 corners[4] = {c - r - u, c - r + u, c + r + u, c + r - u};
      const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
      for (int i = 0; i < 4; ++i) v[i] = {corners[i].x, corners[i].y, corners[i].z, colour, uv[i][0], uv[i][1]};
      // Counts only quads written, so a skipped sprite leaves no gap: if the second of three is
      // culled, the third takes vertices 4 to 7.
      ++quads;
    }
    ring.Unmap(context);
    if (quads == 0) continue;
    // DrawStreams gets the index count through p as well, 18 for three quads; the caller's sprite
    // count is put back afterwards.
    const int32_t count = p->count;
    p->count = static_cast<int32_t>(6 * quads);
    DrawStreams(&ring, &m_quadIndices, p, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, p->count, instances);
    p->count = count;
  }
}

void CDirectX::DrawScreenSprites(GKPrimitive* p, int32_t instances, const ScreenPlacement& at, const GuardBand& band) {
  ID3D11DeviceContext* context = m_context.Get();
  DynamicBuffer& ring = m_vertexRings[0];
  const uint32_t perBatch = QuadsPerBatch(ring, m_quadIndices);
  if (perBatch == 0) return;
  const uint32_t diffuse = PackColour(MaterialForDraw(m_material)->diffuse);
  const auto total = static_cast<uint32_t>(p->count);
  for (uint32_t first = 0; first < total; first += perBatch) {
    const uint32_t batch = std::min(perBatch, total - first);
    void* mapped = nullptr;
    if (!(ring.Mode() & 2) || !ring.Buffer() || FAILED(ring.Append(context, 4 * batch, &mapped)) || !mapped) continue;
    auto* out = static_cast<ScreenVertex*>(mapped);
    uint32_t quads = 0;
    for (uint32_t s = first; s < first + batch; ++s) {
      const float* q = p->positions + 3 * s;
      const uint32_t colour = p->colours ? PackColour(p->colours + 4 * s) : diffuse;
      // Sizes scale by the height on both axes, so a sprite stays square when width and height
      // differ.
      const float h = (p->sizes ? p->sizes[s] : p->spriteSize) * 0.5f * at.height;
      // Half a pixel back, so that texel centres meet pixel centres.
      const float x = at.width * q[0] + at.x - 0.5f, y = at.height * q[1] + at.y - 0.5f;
      // Tested after scaling, so a product that overflowed to infinity is refused too.
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(h)) {
        NoteRefused(1);
        continue;
      }
      // The quad cut at the band, its texture coordinates with it.
      const float left = x - h, right = x + h, top = y - h, bottom = y + h;
      const float x0 = std::clamp(left, band.x0, band.x1), x1 = std::clamp(right, band.x0, band.x1);
      const float y0 = std::clamp(top, band.y0, band.y1), y1 = std::clamp(bottom, band.y0, band.y1);
      if (x0 != left || x1 != right || y0 != top || y1 != bottom) {
        ++m_clippedShapes;
        // A quad wholly outside has both edges clamped to the same limit: 110 to 130 against a
        // band ending at 100 gives 100 and 100.
        if (x0 == x1 || y0 == y1) continue;  // nothing of it in the band
      }
      // Maps a cut edge back into the uncut quad: left 0, right 20 and a cut at 5 give 0.25. A
      // quad of no width gives 0 instead of dividing by zero.
      const auto u = [&](float at) { return right != left ? (at - left) / (right - left) : 0.0f; };
      const auto w = [&](float at) { return bottom != top ? (at - top) / (bottom - top) : 0.0f; };
      ScreenVertex* v = out + 4 * quads++;
      v[0] = {x0, y1, 0.5f, 1, colour, 0, u(x0), w(y1)};
      v[1] = {x0, y0, 0.5f, 1, colour, 0, u(x0), w(y0)};
      v[2] = {x1, y0, 0.5f, 1, colour, 0, u(x1), w(y0)};
      v[3] = {x1, y1, 0.5f, 1, colour, 0, u(x1), w(y1)};
    }
    ring.Unmap(context);
    if (quads == 0) continue;
    const int32_t count = p->count;
    p->count = static_cast<int32_t>(6 * quads);
    DrawStreams(&ring, &m_quadIndices, p, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, p->count, instances);
    p->count = count;
  }
}

}  // namespace rastermill
