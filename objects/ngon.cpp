/*
 * Turns the polygon's corners and colour into state bytes and back, and keeps the drawn effect in
 * step with them. AddedToWorld and RemovedFromWorld post and unpost the effect. ReadState decodes
 * into locals first, then commits them to the object, hands the same corners and colour to the
 * effect and moves the octree entry. WriteState and ReadState must keep the same field order and
 * contexts, or the reader decodes the wrong bits.
 */
#include "objects/ngon.h"

#include <algorithm>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/checkedstate.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

enum NGonContext : int {
  kTimeContext = 16,
  kCornerContext = 22,
  kByteContext = 0,
};
// The fewest bits one corner can take: three floats of four coded bytes,
// each code at least one bit long.
constexpr int64_t kMinCornerBits = 12;

// The colour component as its byte: × 255, truncated, within 0 to 255.
uint32_t ColourByte(float component) {
  const float v = component * 255.0f;
  // Written as !(v > 0) so that a NaN also ends here and is not cast to an integer. A component of
  // 0.5 gives 127.5 and so the byte 127.
  if (!(v > 0)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

void WriteCorner(FieldWriter& out, const Float3& corner) {
  out.Float(corner.x, kCornerContext);
  out.Float(corner.y, kCornerContext);
  out.Float(corner.z, kCornerContext);
}

}  // namespace

NGon::NGon(const ParameterMap& params) : FixedObject(params) {
  sync = 0;
  shapeKind = 0;
}

NGon::NGon(const NGon& prototype) : FixedObject(prototype) {
  // The base copy takes the prototype's mass, so both fields are cleared again here. With mass 0,
  // Simulate gives the object no acceleration.
  mass = 0;
  inverseMass = 0;
}

Object* NGon::Clone() { return new NGon(*this); }

void NGon::AddedToWorld() {
  FixedObject::AddedToWorld();
  // A post of -1 means the effect is not posted; the test keeps it from being posted twice.
  if (m_polygonEffect.m_post == -1) m_polygonEffect.Post(0);
}

void NGon::RemovedFromWorld() {
  FixedObject::RemovedFromWorld();
  if (m_polygonEffect.m_post != -1) m_polygonEffect.Unpost(m_polygonEffect.m_post);
}

void NGon::WriteState(EncodeBuffer* buffer) {
  if (!buffer) return;
  // Writing also stamps the object itself, so its time changes with each state sent.
  time = EngineNowMs();
  FieldWriter out(*buffer);
  out.Int(static_cast<uint32_t>(time), kTimeContext);
  // Without corners the position stands in for the first one, because the reader expects a first
  // corner in any case.
  WriteCorner(out, m_points.empty() ? position : m_points[0]);
  for (float component : m_color) out.Byte(ColourByte(component), kByteContext);
  // The first corner is always there, whatever the count says.
  const int32_t count =
      std::clamp<int32_t>(m_pointCount, 1, static_cast<int32_t>(std::max<size_t>(m_points.size(), 1)));
  // The clamped count is sent, not m_pointCount: a count of 5 with 3 stored corners goes out as 3,
  // and the loop below then writes corners 1 and 2.
  out.Short(static_cast<uint32_t>(count), kByteContext);
  for (int32_t i = 1; i < count; ++i) WriteCorner(out, m_points[static_cast<size_t>(i)]);
}

void NGon::ReadState(EncodeBuffer* buffer) {
  if (!buffer) return;
  uint32_t stamp = 0;
  Float3 first;
  uint8_t colour[4] = {};
  uint16_t count = 0;
  std::vector<Float3> points;
  {
    FieldReader in(*buffer);
    // The && chain stops reading at the first field that fails, and nothing of the object has been
    // changed by then.
    bool whole = in.Int(stamp, kTimeContext) && checkedstate::Floats(in, first, kCornerContext);
    for (uint8_t& c : colour) whole = whole && in.Byte(c, kByteContext);
    whole = whole && in.Short(count, kByteContext);
    if (!whole) {
      static constexpr const char* kCutShort = "NGon (%u:%u): state cut short, ignored\n";
      LogPrintfHeld(HeldObjectLines(), g_game_log, kCutShort, kCutShort, Owner(), Serial());
      return;
    }
    // A count of 0 still has the first corner; no more corners are expected
    // than the rest of the state can hold.
    int64_t wanted = count ? count : 1;
    // Bounds the reserve below by the data at hand: a count of 60000 with 24 bits left gives 1 +
    // 24 / 12 = 3 corners.
    wanted = std::min(wanted, 1 + in.BitsLeft() / kMinCornerBits);

    points.reserve(static_cast<size_t>(wanted));
    points.push_back(first);
    for (int64_t i = 1; i < wanted; ++i) {
      Float3 corner;
      // A corner cut short is dropped, while the whole ones before it are kept.
      if (!checkedstate::Floats(in, corner, kCornerContext)) break;
      points.push_back(corner);
    }
  }

  time = static_cast<int32_t>(stamp);
  position = first;
  for (int i = 0; i < 4; ++i) m_color[i] = static_cast<float>(colour[i]) / 255.0f;
  m_points = std::move(points);
  // Takes the number of corners really read, which may be below the count in the state.
  m_pointCount = static_cast<int32_t>(m_points.size());

  m_polygonEffect.m_vertices = m_points;
  float* fill = m_polygonEffect.m_fillMaterial.diffuse;
  float* outline = m_polygonEffect.m_outlineMaterial.diffuse;
  for (int i = 0; i < 4; ++i) fill[i] = m_color[i];
  for (int i = 0; i < 3; ++i) outline[i] = m_color[i];
  // The outline takes the red, green and blue of the fill but stays opaque, whatever alpha was
  // sent.
  outline[3] = 1.0f;
  m_polygonEffect.m_built = false;
  // The position was set directly, not by Integrate, so the octree has to be told here. The test
  // leaves out an object that AddedToWorld has not inserted.
  if (valid && inOctree && g_object_engine) g_object_engine->m_Octree.UpdateObject(&octreeNode);
}
