#include "gk/widgets/nineslice.h"

#include <algorithm>

#include "gk/widgets/gkwnd.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

// The four grid lines of one axis and the texture value at each.
struct Axis {
  float line[4];
  float tex[4];
};

Axis MakeAxis(float start, float first, float centre, float last, float t0, float t1, float t2, float t3) {
  Axis a{};
  a.line[0] = start;
  a.line[1] = start + first;
  a.line[2] = a.line[1] + centre;
  a.line[3] = a.line[2] + last;
  a.tex[0] = t0, a.tex[1] = t1, a.tex[2] = t2, a.tex[3] = t3;
  return a;
}

// The texture value at position p, which lies in the band [k, k + 1].
float ValueInBand(const Axis& a, int k, float p) {
  const float span = a.line[k + 1] - a.line[k];
  if (!(span > 0)) return a.tex[k];
  return a.tex[k] + (p - a.line[k]) / span * (a.tex[k + 1] - a.tex[k]);
}

// Moves the lines before low up to it and those beyond high back to it; the
// moved lines take the texture value where the edge falls, so the image is
// cut, never squeezed.
void ClipAxis(Axis& a, float low, float high) {
  if (a.line[0] < low) {
    int k = 0;
    while (k < 2 && a.line[k + 1] < low) ++k;
    const float t = ValueInBand(a, k, std::min(low, a.line[k + 1]));
    const float p = std::min(low, a.line[3]);
    for (int i = 0; i <= k; ++i) a.line[i] = p, a.tex[i] = t;
    if (a.line[k + 1] < low) a.line[k + 1] = p, a.tex[k + 1] = t;
  }
  if (a.line[3] > high) {
    int k = 2;
    while (k > 0 && a.line[k] > high) --k;
    const float t = ValueInBand(a, k, std::max(high, a.line[k]));
    const float p = std::max(high, a.line[0]);
    for (int i = 3; i > k; --i) a.line[i] = p, a.tex[i] = t;
    if (a.line[k] > high) a.line[k] = p, a.tex[k] = t;
  }
}

}  // namespace

NineSliceMesh::NineSliceMesh() {
  // The cells row by row, left to right, the centre last; the cell whose
  // top-left vertex is a gives (a, a + 1, a + 4) and (a + 4, a + 1, a + 5).
  const int cells[9] = {0, 1, 2, 4, 6, 8, 9, 10, 5};
  int n = 0;
  for (int a : cells) {
    for (int k : {a, a + 1, a + 4, a + 4, a + 1, a + 5}) indices[n++] = static_cast<uint16_t>(k);
  }
  primitive.positions = positions;
  primitive.texcoords = texcoords;
}

void NineSliceMesh::Draw(GKGL* gl, SuperMaterial* material) {
  if (!gl || !built || !material) return;
  primitive.material = material;
  material->LoadTextures();
  gl->SetMaterial(material);
  gl->DrawPrimitive(&primitive, 1);
}

int BuildNineSlice(float x, float y, float w, float h, const float* clip, float scaleX, float scaleY,
                   const float* texRect, const float* slices, SliceStyle style, NineSliceMesh& mesh) {
  if (y > clip[3] || y + h < clip[1] || x > clip[2] || x + w < clip[0]) return 0;
  GKPrimitive& p = mesh.primitive;
  mesh.built = true;
  if (scaleX == 0 && scaleY == 0) {
    ClipOrientedQuad(mesh.positions, mesh.texcoords, x, y, x + w, y + h, texRect[0], texRect[1], texRect[2],
                     texRect[3], clip, style >= 0 && style <= 4 ? style : 0);
    mesh.plain = true;
    p.type = kPrimTriangleStrip | kPrimScreenSpace;
    p.count = 4;
    p.indices = nullptr;
    p.indexCount = 0;
    return 1;
  }
  const float tu0 = texRect[0], tv0 = texRect[1], tu1 = texRect[2], tv1 = texRect[3];
  const float su0 = slices[0], sv0 = slices[1], su1 = slices[2], sv1 = slices[3];
  const float L = (su0 - tu0) * scaleX, R = (tu1 - su1) * scaleX;
  const float T = (sv0 - tv0) * scaleY, B = (tv1 - sv1) * scaleY;
  const bool swapped = style == 2 || style == 4;
  const float cw = std::max(w - (swapped ? T + B : L + R), 0.0f);
  const float ch = std::max(h - (swapped ? L + R : T + B), 0.0f);
  Axis cols{}, rows{};
  switch (style) {
    case 1:
      cols = MakeAxis(x, R, cw, L, tu1, su1, su0, tu0);
      rows = MakeAxis(y, T, ch, B, tv0, sv0, sv1, tv1);
      break;
    case 3:
      cols = MakeAxis(x, R, cw, L, tu1, su1, su0, tu0);
      rows = MakeAxis(y, B, ch, T, tv1, sv1, sv0, tv0);
      break;
    case 2:
      cols = MakeAxis(x, B, cw, T, tv1, sv1, sv0, tv0);
      rows = MakeAxis(y, R, ch, L, tu0, su0, su1, tu1);
      break;
    case 4:
      cols = MakeAxis(x, B, cw, T, tv0, sv0, sv1, tv1);
      rows = MakeAxis(y, L, ch, R, tu1, su1, su0, tu0);
      break;
    default:
      cols = MakeAxis(x, L, cw, R, tu0, su0, su1, tu1);
      rows = MakeAxis(y, T, ch, B, tv0, sv0, sv1, tv1);
      break;
  }
  ClipAxis(cols, clip[0], clip[2]);
  ClipAxis(rows, clip[1], clip[3]);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int v = 4 * r + c;
      mesh.positions[3 * v] = cols.line[c];
      mesh.positions[3 * v + 1] = rows.line[r];
      mesh.positions[3 * v + 2] = 0;
      // With the axes swapped the columns run along v and the rows along u.
      mesh.texcoords[2 * v] = swapped ? rows.tex[r] : cols.tex[c];
      mesh.texcoords[2 * v + 1] = swapped ? cols.tex[c] : rows.tex[r];
    }
  }
  mesh.plain = false;
  p.type = kPrimIndexedTriangleList | kPrimScreenSpace;
  p.count = NineSliceMesh::kVertices;
  p.indices = mesh.indices;
  p.indexCount = NineSliceMesh::kIndices;
  return 1;
}
