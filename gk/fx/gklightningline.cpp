/*
 * Throws the inner points of a textured line about at random on each update, while drawing is left
 * to the base class. The ends are held both in the point list and in a stored copy, and a clone is
 * laid out from the copy.
 */
#include "gk/fx/gklightningline.h"

#include "gk/fx/fxemitter.h"

GKLightningLine::GKLightningLine(SuperMaterial* material, const Float3* start, const Float3* end, int segments,
                                 float halfWidth, float amplitude)
    : GKTexturedLine(material, start, end, segments, halfWidth), m_amplitude(amplitude) {
  if (start) m_start = *start;
  if (end) m_end = *end;
}

GKObject* GKLightningLine::Clone() {
  return new GKLightningLine(m_material, &m_start, &m_end, static_cast<int>(Capacity()) - 1, m_halfWidth,
                             m_amplitude);
}

void GKLightningLine::SetEndpoints(const Float3* start, const Float3* end) {
  if (!start || !end) return;
  m_start = *start;
  m_end = *end;
  SetStraight(&m_start, &m_end, static_cast<int>(PointCount()));
}

void GKLightningLine::Update(float /*dt*/) {
  // With no points, m_count - 1 would wrap round to the largest unsigned value.
  if (m_count >= 2) JagLightning(0, m_count - 1, m_amplitude);
}

// Recursion takes the left half and the loop goes on with the right: for ends 0 and 8 it sets 4,
// recurses into 0 to 4, then sets 6 and 7.
void GKLightningLine::JagLightning(uint32_t a, uint32_t b, float amp) {
  uint32_t m = (a + b) / 2;
  while (m != a && m != b) {
    const float u1 = static_cast<float>(FXRandom());
    const float u2 = static_cast<float>(FXRandom());
    const float u3 = static_cast<float>(FXRandom());
    m_points[m] = (m_points[a] + m_points[b]) * 0.5f + amp * Float3{u3 - 0.5f, u2 - 0.5f, u1 - 0.5f};
    amp *= 0.5f;
    JagLightning(a, m, amp);
    a = m;
    m = (m + b) / 2;
  }
}
