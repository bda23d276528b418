/*
 * Turns a list of points into a triangle strip that faces the camera. The constructors size the
 * buffers through InitStrip. Render then walks the segments, gets an offset across each from
 * SideOf, widens it where it would look too thin, and writes a left and a right vertex at both
 * ends. Inner points collect the sum of two segments, which HalveInnerPairs turns into an average,
 * so neighbouring segments share their vertices. Pair 0 must be cleared before the walk, and the
 * halving must follow it.
 */
#include "gk/fx/gktexturedline.h"

#include <algorithm>
#include <cmath>

#include "gk/gkmatrix.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

// This is a quick rejection, not an exact test: a segment whose ends lie outside two different
// planes passes even if it misses the view. A point exactly on a plane counts as inside.
bool SegmentInFrustum(const FrustumPlanes& planes, const Float3& a, const Float3& b) {
  for (const Plane& plane : planes.plane)
    if (plane.Distance(a) < 0 && plane.Distance(b) < 0) return false;
  return true;
}

GKTexturedLine::GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, float halfWidth)
    : m_halfWidth(halfWidth), m_points(2), m_count(2), m_material(material) {
  if (start) m_points[0] = *start;
  if (end) m_points[1] = *end;
  InitStrip(material);
}

// Fewer than one segment still gives two points. m_count is read from m_points, so m_points must
// stay declared before it in the class.
GKTexturedLine::GKTexturedLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments,
                               float halfWidth)
    : m_halfWidth(halfWidth),
      m_points(static_cast<size_t>(segments < 1 ? 2 : segments + 1)),
      m_count(static_cast<uint32_t>(m_points.size())),
      m_material(material) {
  const Float3 a = start ? *start : Float3{};
  const Float3 b = end ? *end : Float3{};
  SetStraight(&a, &b, static_cast<int>(m_points.size()));
  InitStrip(material);
}

GKTexturedLine::GKTexturedLine(SuperMaterial* material, unsigned capacity, float halfWidth)
    : m_halfWidth(halfWidth),
      m_points(std::max(capacity, 2u)),
      m_count(static_cast<uint32_t>(m_points.size())),
      m_material(material) {
  InitStrip(material);
}

void GKTexturedLine::InitStrip(SuperMaterial* material) {
  m_material = material;
  const size_t capacity = m_points.size();
  // Each point has two vertices, with three position floats and two texture floats apiece: 10
  // points take 60 and 40 floats. The strip keeps raw pointers into both vectors, so resizing
  // either one means setting them again.
  m_stripVertices.assign(6 * capacity, 0.0f);
  m_stripTexCoords.assign(4 * capacity, 0.0f);
  m_strip.material = material;
  m_strip.type = kPrimTriangleStrip;
  m_strip.count = static_cast<int32_t>(2 * m_count);
  m_strip.positions = m_stripVertices.data();
  m_strip.colours = nullptr;
  m_strip.texcoords = m_stripTexCoords.data();
  SetTexCoords();
}

void GKTexturedLine::SetTexCoords() {
  const size_t n = std::min<size_t>(m_count, m_points.size());
  for (size_t i = 0; i < n; ++i) {
    // Five points get v = 0, 0.25, 0.5, 0.75 and 1; a single point gets 0, which avoids dividing
    // by zero.
    const float v = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    float* t = &m_stripTexCoords[4 * i];
    t[0] = 0;
    t[1] = v;
    t[2] = 1;
    t[3] = v;
  }
}

void GKTexturedLine::SetStraight(const Float3* a, const Float3* b, int n) {
  if (!a || !b || n < 1) return;
  const size_t count = std::min(static_cast<size_t>(n), m_points.size());
  // Five points give a step of 0.25, and a lone point lands on a. As t is summed, the last point
  // reaches b only to within rounding.
  const float step = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
  float t = 0;
  for (size_t i = 0; i < count; ++i, t += step) m_points[i] = *a + (*b - *a) * t;
}

bool GKTexturedLine::DrawsInPass(const SuperMaterial* material, int pass) {
  // Bit 0 of the flags decides, so flags of 7 draw in pass 1.
  return (material->flags & 1u) ? pass == 1 : pass == 0;
}

// The cross product is at right angles to both the segment and the line of sight, which turns the
// strip's flat side to the eye. Two equal points give a zero product and so no width.
Float3 GKTexturedLine::SideOf(const Float3& p, const Float3& q, const Float3& eye, float width) {
  Float3 side = Cross(q - p, eye - p);
  const float length2 = LengthSquared(side);
  // NaN widths and lengths give no width rather than a strip of NaNs.
  if (!(length2 > 1e-6f) || !std::isfinite(width)) return Float3{};
  return side * (width / std::sqrt(length2));
}

void GKTexturedLine::AddPair(size_t i, const Float3& p, const Float3& side) {
  float* v = &m_stripVertices[6 * i];
  const Float3 left = p - side, right = p + side;
  v[0] += left.x, v[1] += left.y, v[2] += left.z;
  v[3] += right.x, v[4] += right.y, v[5] += right.z;
}

// Overwriting drops what the last draw left in the pair, so the next segment's AddPair adds to a
// fresh value.
void GKTexturedLine::SetPair(size_t i, const Float3& p, const Float3& side) {
  float* v = &m_stripVertices[6 * i];
  const Float3 left = p - side, right = p + side;
  v[0] = left.x, v[1] = left.y, v[2] = left.z;
  v[3] = right.x, v[4] = right.y, v[5] = right.z;
}

void GKTexturedLine::HalveInnerPairs() {
  // The first and last pairs hold one segment's share and stay whole. An inner point at x = 10
  // with offsets 1 and 3 has 11 + 13 = 24 on its right, halved to 12. Writing i + 1 on the left
  // avoids wrapping when the count is 0.
  for (size_t i = 1; i + 1 < m_count; ++i)
    for (size_t k = 0; k < 6; ++k) m_stripVertices[6 * i + k] *= 0.5f;
}

namespace {

// The narrowest a strip may look, in pixels.
constexpr float kMinimumPixels = 1.75f;

// side widened, when its two ends at p project closer than the minimum
// apart on screen, to make the strip that wide. Pixels are counted with each
// axis's own scale (half the render width and height per unit of normalised
// device space), so a beam lying across a wide screen is as thick as one
// standing up; on a square one the floor is 3.5 / W in device units.
Float3 AtLeastScreenWidth(const Matrix4& t, const Float3& p, const Float3& side, float halfWidth, float halfHeight) {
  // Treats v as a column with a fourth component of 1 and skips row 2, since depth is not needed.
  // A w of 0 has no screen position, and the caller then keeps side unchanged.
  const auto project = [&t](const Float3& v, float& x, float& y) {
    const float* r0 = t.m[0];
    const float* r1 = t.m[1];
    const float* r3 = t.m[3];
    const float w = r3[0] * v.x + r3[1] * v.y + r3[2] * v.z + r3[3];
    x = r0[0] * v.x + r0[1] * v.y + r0[2] * v.z + r0[3];
    y = r1[0] * v.x + r1[1] * v.y + r1[2] * v.z + r1[3];
    if (w == 0) return false;
    x /= w;
    y /= w;
    return true;
  };
  if (LengthSquared(side) == 0 || !(halfWidth > 0)) return side;
  float ax, ay, bx, by;
  if (!project(p + side, ax, ay) || !project(p - side, bx, by)) return side;
  const float dx = (ax - bx) * halfWidth, dy = (ay - by) * halfHeight;
  const float d2 = dx * dx + dy * dy;
  // Ends 0.5 pixels apart scale side by 1.75 / 0.5 = 3.5. The negated test also returns side
  // unchanged for a NaN distance, and the next line keeps zero out of the division.
  if (!(d2 < kMinimumPixels * kMinimumPixels)) return side;
  if (d2 <= 0) return side;
  return side * (kMinimumPixels / std::sqrt(d2));
}

}  // namespace

void GKTexturedLine::Render(GKGL* gl, int pass) {
  if (!m_material || !gl || !g_supervisor || !DrawsInPass(m_material, pass)) return;
  Matrix4 projection, view, model, t;
  gl->GetProjectionMatrix(2, &projection);
  gl->GetViewMatrix(2, &view);
  gl->GetModelMatrix(&model);
  Matrix4Multiply(projection, view, t);
  Matrix4Multiply(t, model, t);
  const Float3 eye = g_supervisor->m_camerapos;
  const GKGL* driver = g_supervisor->CurrentGKGL() ? g_supervisor->CurrentGKGL() : gl;
  const float halfWidth = 0.5f * static_cast<float>(driver->m_width);
  // Without a height the screen is taken as square.
  const float halfHeight = driver->m_height > 0 ? 0.5f * static_cast<float>(driver->m_height) : halfWidth;
  // No earlier segment overwrites pair 0 through SetPair, so without this AddPair would add to the
  // last draw's values.
  std::fill(m_stripVertices.begin(), m_stripVertices.begin() + 6, 0.0f);
  const size_t n = std::min<size_t>(m_count, m_points.size());
  if (n < 2) return;
  bool visible = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const Float3& p = m_points[i];
    const Float3& q = m_points[i + 1];
    const Float3 side = SideOf(p, q, eye, m_halfWidth);
    AddPair(i, p, AtLeastScreenWidth(t, p, side, halfWidth, halfHeight));
    SetPair(i + 1, q, AtLeastScreenWidth(t, q, side, halfWidth, halfHeight));
    if (!visible) visible = SegmentInFrustum(g_supervisor->m_frustumplanes, p, q);
  }
  // The pairs can be left unhalved, since the next draw writes them afresh.
  if (!visible) return;
  HalveInnerPairs();
  m_strip.material = m_material;
  // Owners can change m_count directly, so the strip's count is set again at each draw.
  m_strip.count = static_cast<int32_t>(2 * n);
  m_material->LoadTextures();
  gl->SetMaterial(m_material);
  gl->DrawPrimitive(&m_strip, 1);
}
