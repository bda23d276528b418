/*
 * Keeps a line whose newest point is at index 0, so ages grow toward the tail. Update ages the
 * points and cuts off the old ones, and Render derives each point's width, alpha and texture
 * position from its age, using the base class's pair building. The shared material is set to the
 * trail's age first, read once for its colour, and then run through its passes. Trails are found
 * through the registry, and are deleted by Update when empty or by DestroyAll.
 */
#include "gk/fx/gktrailline.h"

#include <algorithm>
#include <cmath>

#include "gk/fx/fxmaterial.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

// Points live a little past the final time: with a final time of 2 and capacity 10 the cut-off is
// 2 * 1.1 = 2.2. The base gets a null material because the real one is fetched in the body, after
// its age is set.
GKTrailLine::GKTrailLine(FXMaterial* material, unsigned capacity, float startWidth, float peakWidth,
                         float finalWidth, float peakTime, float finalTime)
    : GKTexturedLine(nullptr, std::max(capacity, 2u), startWidth),
      m_finalTime(finalTime),
      m_cutOffAge(finalTime * (1.0f + 1.0f / static_cast<float>(std::max(capacity, 2u)))),
      m_ages(Capacity(), 0.0f),
      m_startWidth(startWidth),
      m_peakWidth(peakWidth),
      m_finalWidth(finalWidth),
      m_peakTime(peakTime),
      m_fxMaterial(material),
      m_colours(8 * Capacity(), 0.0f) {
  if (m_fxMaterial) {
    m_fxMaterial->SetAge(0);
    m_material = m_fxMaterial->GetSuperMaterial();
  }
  InitStrip(m_material);
  // Must follow InitStrip, which sets the colours to null.
  m_strip.colours = m_colours.data();
  SetPointCount(1);
}

GKObject* GKTrailLine::Clone() {
  return new GKTrailLine(m_fxMaterial, static_cast<unsigned>(Capacity()), m_startWidth, m_peakWidth, m_finalWidth,
                         m_peakTime, m_finalTime);
}

void GKTrailLine::SetPointCount(uint32_t count) {
  m_count = std::min<uint32_t>(count, static_cast<uint32_t>(Capacity()));
  m_strip.count = static_cast<int32_t>(2 * m_count);
  SetTexCoords();
}

void GKTrailLine::AddPoint(const Float3* p) {
  if (!p) return;
  const uint32_t count = std::min<uint32_t>(m_count + 1, static_cast<uint32_t>(Capacity()));
  // Goes from the tail down so that each slot is copied before it is overwritten. In a full trail
  // the count stays at the capacity and the old last point is lost.
  for (uint32_t i = count - 1; i > 0; --i) {
    m_points[i] = m_points[i - 1];
    m_ages[i] = m_ages[i - 1];
  }
  m_points[0] = *p;
  m_ages[0] = 0;
  SetPointCount(count);
}

float GKTrailLine::WidthAt(float age) const {
  // From width 1 to 3 with a peak time of 2, age 1 gives 2. A peak time of 0 does not reach the
  // division, as no age from 0 up is below it.
  if (age < m_peakTime) return m_startWidth + (m_peakWidth - m_startWidth) * age / m_peakTime;
  const float span = m_finalTime - m_peakTime;
  // A zero span counts as complete.
  const float t = span > 0 ? (age - m_peakTime) / span : 1.0f;
  return m_peakWidth + (m_finalWidth - m_peakWidth) * t;
}

void GKTrailLine::Update(float dt) {
  m_totalAge += dt;
  for (uint32_t i = 0; i < m_count; ++i) {
    m_ages[i] += dt;
    // Ages do not decrease toward the tail, so all points behind this one are too old as well. The
    // points behind it need no ageing, since the new count leaves them out.
    if (m_ages[i] >= m_cutOffAge) {
      SetPointCount(i);
      break;
    }
  }
  if (m_count == 0) {
    // Unpost also takes the trail out of the registry; a trail that is not posted is taken out
    // directly. Nothing may use the members after the delete.
    if (m_post != -1) Unpost(m_post);
    else if (g_trail_line_registry) g_trail_line_registry->m_lines.erase(this);
    if (m_enableupdates) DisableUpdates();
    delete this;
  }
}

void GKTrailLine::Unpost(int list) {
  if (g_trail_line_registry) g_trail_line_registry->m_lines.erase(this);
  GKObject::Unpost(list);
}

void GKTrailLine::Render(GKGL* gl, int pass) {
  if (!gl || !g_supervisor || !m_fxMaterial || !m_fxMaterial->GetSuperMaterial()) return;
  if (!DrawsInPass(m_fxMaterial->GetSuperMaterial(), pass)) return;
  std::fill(m_stripVertices.begin(), m_stripVertices.begin() + 6, 0.0f);
  Float3 eye{}, target{}, up{};
  gl->GetLookAt(2, &eye, &target, &up);
  // The material is shared, so this trail's own age has to be set at each draw, before the colour
  // is read.
  m_fxMaterial->SetAge(m_totalAge);
  m_material = m_fxMaterial->GetSuperMaterial();
  m_strip.material = m_material;
  const int32_t option = gl->GetOption(25);
  // Pass 0 is opened and closed here without drawing, just to copy the diffuse colour while it is
  // open.
  m_fxMaterial->BeginPass(gl, 0, option, 0);
  float colour[4];
  std::copy(m_material->diffuse, m_material->diffuse + 4, colour);
  m_fxMaterial->EndPass(gl, option);
  const size_t n = std::min<size_t>(m_count, Capacity());
  if (n < 2) return;

  // With a peak time of 0.5 and a material alpha of 0.8, age 0.25 gives 0.4, and ages from 0.5 on
  // give 0.8.
  const auto alphaAt = [this, &colour](float age) {
    // Young points fade in up to the material's own alpha, never past it.
    const float a = age < m_peakTime ? colour[3] * age / m_peakTime : colour[3];
    return std::isnan(a) ? 0.0f : a;
  };
  const auto setColour = [this, &colour](size_t k, float alpha) {
    for (size_t v = 0; v < 2; ++v) {
      float* c = &m_colours[8 * k + 4 * v];
      c[0] = colour[0], c[1] = colour[1], c[2] = colour[2], c[3] = alpha;
    }
  };
  // The texture position follows age instead of point index, replacing what SetTexCoords wrote.
  // Points between the final time and the cut-off get a v above 1.
  const float toV = m_finalTime > 0 ? 1.0f / m_finalTime : 0.0f;
  bool visible = false;
  for (size_t i = 0; i + 1 < n; ++i) {
    const Float3& p = m_points[i];
    const Float3& q = m_points[i + 1];
    const Float3 side = SideOf(p, q, eye, WidthAt(m_ages[i]));
    AddPair(i, p, side);
    SetPair(i + 1, q, side);
    // Writing both ends covers the last point, which starts no segment of its own.
    for (size_t k : {i, i + 1}) {
      float* t = &m_stripTexCoords[4 * k];
      t[0] = 0, t[1] = m_ages[k] * toV, t[2] = 1, t[3] = m_ages[k] * toV;
      setColour(k, alphaAt(m_ages[k]));
    }
    if (!visible) visible = SegmentInFrustum(g_supervisor->m_frustumplanes, p, q);
  }
  if (!visible) return;
  // Must come after the loop, which gives the head an alpha by its age; with a peak time of 0 that
  // would be the full alpha.
  setColour(0, 0.0f);  // the head fades in from nothing
  HalveInnerPairs();
  m_strip.count = static_cast<int32_t>(2 * n);
  // Each pass draws the same strip again until BeginPass returns false, and the bound of 64 ends
  // the loop even if it does not.
  for (int32_t index = 0; index < 64 && m_fxMaterial->BeginPass(gl, index, option, 0); ++index) {
    gl->DrawPrimitive(&m_strip, 1);
    m_fxMaterial->EndPass(gl, option);
  }
}

void GKTrailLine::DestroyAll() {
  if (!g_trail_line_registry) return;
  // Unposting removes the entry, so take the next one each time.
  while (!g_trail_line_registry->m_lines.empty()) {
    GKTrailLine* line = g_trail_line_registry->m_lines.begin()->first;
    if (line->m_post != -1) line->Unpost(line->m_post);
    if (line->m_enableupdates) line->DisableUpdates();
    // For a trail that was posted the entry is already gone, and erasing a missing key does
    // nothing. For one that was not, this erase is what lets the loop end.
    g_trail_line_registry->m_lines.erase(line);
    delete line;
  }
}
