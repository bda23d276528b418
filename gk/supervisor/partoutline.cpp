// The sensor outline: every edge of a part's triangles drawn as a grey line
// whose alpha fades with the distance band and a sweep that turns about the
// camera's up vector, collected into one line buffer drawn 8192 vertices at
// a time.
#include <cmath>

#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

namespace {

// Scratch arrays grow in whole steps of this many entries, so small differences between parts
// cause no new allocation.
constexpr size_t kScratchStep = 1024;

// v turned by angle about the unit axis (Rodrigues).
Float3 RotateAbout(const Float3& v, const Float3& axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1 - c));
}

// A NaN fails both comparisons and comes out unchanged; the finite test in DrawPartOutline turns
// it into 0.
float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

}  // namespace

OutlineBuffers::OutlineBuffers()
    : linePositions(static_cast<size_t>(kLineVertices) * 3), lineColours(static_cast<size_t>(kLineVertices) * 4) {
  lines.type = kPrimLineList;
  lines.material = &material;
  // The primitive borrows the vectors' storage, so neither vector may be resized afterwards: the
  // pointers would dangle.
  lines.positions = linePositions.data();
  lines.colours = lineColours.data();
  lines.count = 0;
  material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = material.diffuse[3] = 1.0f;
  material.flags = 0x4025;
  material.references = 1;
}

void OutlineBuffers::Reserve(size_t n) {
  if (n <= positions.size()) return;
  // Rounds up to whole steps, so 1025 entries become 2048. Both arrays grow together, which lets
  // the size of positions stand for weights too.
  const size_t capacity = (n + kScratchStep - 1) / kScratchStep * kScratchStep;
  positions.resize(capacity);
  weights.resize(capacity);
}

// Fills the shared scratch arrays with world positions and weights, then hands the edges to
// AddOutlineEdge. Edges that don't fill the line buffer stay pending on return, so a
// FlushOutlineEdges call must follow the last part.
void Supervisor::DrawPartOutline(GKGL* gl, GKPrimitive* primitive, GKMeshObject* object) {
  if (!gl || !primitive || !object || !primitive->positions || !primitive->indices) return;
  const auto vertexCount = static_cast<size_t>(primitive->count > 0 ? primitive->count : 0);
  const auto indexCount = static_cast<size_t>(primitive->indexCount > 0 ? primitive->indexCount : 0);
  OutlineBuffers& o = m_outline;
  o.Reserve(std::max(vertexCount, indexCount));

  Float3 position;
  Quat orientation;
  object->GetWorldTransform(&position, &orientation);
  const bool scaled = (object->m_flags & GK3DObject::kScaled) != 0;
  for (size_t i = 0; i < vertexCount; ++i) {
    const float* p = primitive->positions + i * 3;
    Float3 v{p[0], p[1], p[2]};
    if (scaled) v = {v.x * object->m_scale.x, v.y * object->m_scale.y, v.z * object->m_scale.z};
    o.positions[i] = orientation.Rotate(v) + position;
  }

  Float3 eye, forward, up;
  gl->GetLookAt(2, &eye, &forward, &up);
  const Float3 side = Cross(eye, forward);
  const Float3 p = RotateAbout(side, up, o.sweepPhase);
  const Float3 q = RotateAbout(forward, up, o.sweepPhase);
  for (size_t i = 0; i < vertexCount; ++i) {
    const Float3 rel = o.positions[i] - eye;
    const float d = std::sqrt(LengthSquared(rel));
    // With the initial start 0, middle 1 and range 2, distances 0.5 and 1.5 both give 0.5, and
    // distance 3 gives -1, which the clamp makes 0.
    float band = d < o.middle ? (d - o.start) / (o.middle - o.start) : 1 - (d - o.middle) / (o.range - o.middle);
    band = Clamp01(band);
    // Maps the cosine of the angle to q from -1..1 to 0..1, so a right angle gives 0.5. A vertex
    // at the eye has no direction and gets 0.
    float sweep = d > 0 ? (Dot(rel, q) / d + 1) * 0.5f : 0;
    if (!(sweep >= 0) || Dot(rel, p) < 0) sweep = 0;
    const float w = band * sweep;
    o.weights[i] = std::isfinite(w) ? w : 0;
  }

  // Indices outside the vertices (a damaged mesh) are passed over.
  const uint16_t* idx = primitive->indices;
  for (size_t t = 0; t + 2 < indexCount; t += 3) {
    const size_t v[3] = {idx[t], idx[t + 1], idx[t + 2]};
    if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) continue;
    for (int e = 0; e < 3; ++e) {
      const size_t a = v[e], b = v[(e + 1) % 3];
      // One weighted end is enough to keep the edge; its other end then has alpha 0.
      if (o.weights[a] + o.weights[b] > 0) AddOutlineEdge(o.positions[a], o.positions[b], o.weights[a], o.weights[b], gl);
    }
  }
}

void Supervisor::AddOutlineEdge(const Float3& a, const Float3& b, float weightA, float weightB, GKGL* gl) {
  OutlineBuffers& o = m_outline;
  for (const auto& [point, weight] : {std::pair{a, weightA}, std::pair{b, weightB}}) {
    const auto n = static_cast<size_t>(o.lines.count);
    float* pos = o.lines.positions + n * 3;
    pos[0] = point.x;
    pos[1] = point.y;
    pos[2] = point.z;
    float* colour = o.lines.colours + n * 4;
    colour[0] = colour[1] = colour[2] = 0.5f;
    colour[3] = weight;
    ++o.lines.count;
  }
  // Vertices come in pairs and 8192 is even, so the count meets the limit exactly, after 4096
  // edges, before a write could pass the end.
  if (o.lines.count >= OutlineBuffers::kLineVertices) FlushOutlineEdges(gl);
}

void Supervisor::FlushOutlineEdges(GKGL* gl) {
  gl->PushMatrix();
  // The positions are already in world space, so no object matrix may apply.
  gl->LoadIdentity();
  // One instance: the driver draws a count of 0 instances as nothing.
  gl->DrawPrimitive(&m_outline.lines, 1);
  m_outline.lines.count = 0;
  gl->PopMatrix();
}
