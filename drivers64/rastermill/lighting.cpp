// Ambient colour, fog and the eight light slots: slots 26, 27, 89-95 and
// 109-113. The driver keeps the values; drawing reads them.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {
namespace {

// Light indices are compared unsigned, so a negative one is out of range.
bool InRange(int32_t index) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(TransformState::kLights); }

}  // namespace

void CDirectX::SetAmbientColor(float r, float g, float b) {
  float* a = m_transform.ambient;
  a[0] = r;
  a[1] = g;
  a[2] = b;
  a[3] = 0;
}

void CDirectX::GetAmbientColor(float* r, float* g, float* b) {
  if (r) *r = m_transform.ambient[0];
  if (g) *g = m_transform.ambient[1];
  if (b) *b = m_transform.ambient[2];
}

// ----------------------------------------------------------------------- fog

void CDirectX::SetFogDensity(float density) { m_transform.fogDensity = density; }
void CDirectX::SetFogStart(float distance) { m_transform.fogStart = distance; }
void CDirectX::SetFogEnd(float distance) { m_transform.fogEnd = distance; }

void CDirectX::SetFogColor(const float* rgba) {
  if (!rgba) return;
  for (int i = 0; i < 4; ++i) m_transform.fogColour[i] = rgba[i];
  m_transform.fogFlags |= kFogColourSet;
}

void CDirectX::GetFogColor(float* rgba) {
  if (!rgba) return;
  for (int i = 0; i < 4; ++i) rgba[i] = m_transform.fogColour[i];
}

void CDirectX::EnableFog(int32_t on) {
  if (on)
    m_transform.fogFlags |= kFogEnabled;
  else
    m_transform.fogFlags &= ~kFogEnabled;
}

int32_t CDirectX::IsFogEnabled() { return (m_transform.fogFlags & kFogEnabled) ? 1 : 0; }

// -------------------------------------------------------------------- lights

int32_t CDirectX::AddLight(GKLight* light) {
  if (!light) return -1;
  for (int32_t i = 0; i < TransformState::kLights; ++i) {
    LightSlot& slot = m_transform.lights[i];
    if (slot.light) continue;
    slot.light = light;
    slot.on = 1;
    return i;
  }
  return -1;
}

void CDirectX::RemoveLight(int32_t index) {
  if (!InRange(index) || !m_transform.lights[index].light) return;
  m_transform.lights[index] = LightSlot{};
}

void CDirectX::EnableLight(int32_t index, int32_t on) {
  if (!InRange(index) || !m_transform.lights[index].light) return;
  m_transform.lights[index].on = on;
}

GKLight* CDirectX::GetLight(int32_t index) { return InRange(index) ? m_transform.lights[index].light : nullptr; }

// A null light would empty the slot without its removal; it is ignored.
void CDirectX::SetLight(int32_t index, GKLight* light) {
  if (!InRange(index) || !m_transform.lights[index].light || !light) return;
  m_transform.lights[index].light = light;
  m_transform.lights[index].on = 1;
}

}  // namespace rastermill
