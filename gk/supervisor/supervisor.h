#pragma once
// Stand-in for the render supervisor: only the field of view and the shadow
// settings that the session's cvars reach, and the material requests (without
// the material map: every request gives a new record), and the reload work a
// device reset leaves for the game thread. The render core replaces this
// header with the real class.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "gk/supervisor/supermat.h"

// The render core's shadow variables, bound to the shadow cvars.
struct ShadowVariables {
  int32_t blurShadow = 0;
  int32_t freezeFrustums = 0;
  int32_t showShadowMaps = 0;
  int32_t showFogMaps = 0;
  float cascadeBlend = 0.35f;
  float minShadowAttenuation = 0.35f;
  float lightBleedFactor = 0.35f;
  float cascadeDistance[3] = {100.0f, 500.0f, 3000.0f};
  uint32_t shadowMapSize = 1024;
  float shadowBias[4] = {0.005f, 0.003f, 0.003f, 0.01f};
  float poissonBlur[4] = {1300.0f, 2000.0f, 2500.0f, 3000.0f};
};
inline ShadowVariables g_shadow_variables;

class Supervisor {
 public:
  // Opens the window in the configured mode; non-zero when it opened. No
  // graphics driver is loaded yet, so it never does.
  int SetInitialMode() { return 0; }
  void SetFieldOfView(float degrees) { m_fieldOfView = degrees; }
  float FieldOfView() const { return m_fieldOfView; }
  // Keeps the cascade distances ascending.
  void OrderShadowDistances() {
    std::sort(std::begin(g_shadow_variables.cascadeDistance), std::end(g_shadow_variables.cascadeDistance));
  }
  // Recreates the shadow maps at the size of "rshadowmapsize".
  void SetShadowMapSize() { m_shadowMapSize = g_shadow_variables.shadowMapSize; }
  uint32_t ShadowMapSize() const { return m_shadowMapSize; }
  // A material with a reference added; null gives a new unnamed one.
  SuperMaterial* GetMaterial(const char* /*name*/) { return new SuperMaterial; }
  void ReleaseMaterial(SuperMaterial* material) {
    if (material && --material->references < 1) delete material;
  }
  // Creates the driver texture of a record that has none; true on success.
  // Stand-in: without the texture cache there is nothing to load from.
  bool LoadTexture(SuperTexture* texture) { return texture && texture->IsLoaded(); }

  // Reloads what a device reset took from the driver (textures, effect
  // wrappers, fonts, effect materials, mesh buffers). Stand-in: counted only.
  void ReloadAll() { ++m_reloadAllCount; }
  int32_t ReloadAllCount() const { return m_reloadAllCount; }
  // The client shell's callback for a reload of the driver's resources.
  void SetReloadCallback(void (*callback)(void* data), void* data) {
    m_reloadCallback = callback;
    m_reloadCallbackData = data;
  }
  void CallReloadCallback() {
    if (m_reloadCallback) m_reloadCallback(m_reloadCallbackData);
  }

 private:
  float m_fieldOfView = 60.0f;
  uint32_t m_shadowMapSize = 0;
  int32_t m_reloadAllCount = 0;
  void (*m_reloadCallback)(void* data) = nullptr;
  void* m_reloadCallbackData = nullptr;
};

// The one supervisor while it lives; null before and after.
inline Supervisor* g_supervisor = nullptr;
