#pragma once
// Stand-in for the render supervisor: only the field of view and the shadow
// settings that the session's cvars reach, the session's callbacks (stored,
// the input ones also installed on the current driver), and the material requests (without
// the material map: every request gives a new record), the reload work a
// device reset leaves for the game thread, and the drivers the session run
// uses (set by tests: no plug-in is loaded yet) with the main recording proxy
// in front of the graphics driver. The render core replaces this header and
// supervisor.cpp with the real class.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "gk/standins.h"
#include "gk/supervisor/supermat.h"
#include "include/gkgl.h"

class GKGL;
class GKGL_Proxy;
class GKSoundDriver;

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
  Supervisor() = default;
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;
  // Deletes the proxy it made; the drivers belong to whoever installed them.
  ~Supervisor();

  // Opens the window in the configured mode; non-zero when it opened: when a
  // graphics driver is installed.
  int SetInitialMode() { return m_gkgl != nullptr; }
  // Creates the main recording proxy once, binds it to the graphics driver
  // and makes it current; again, it only binds the proxy anew. Nothing
  // without a graphics driver.
  void CreateProxies();
  // Starts rendering on the calling (game) thread: with a main proxy the
  // thread takes the lock of the proxy's first command buffer.
  void OnDeviceRecreated();
  // Switches to the pending video driver; non-zero on success, which needs
  // a graphics driver.
  int ChangeVideoDriver() {
    NoteStandInCall("Supervisor::ChangeVideoDriver");
    return m_gkgl != nullptr;
  }

  // What every caller draws through: the main proxy once it exists, else
  // the graphics driver; null without one.
  GKGL* CurrentGKGL() const { return m_gkgl; }
  GKGL* RealDriver() const { return m_realDriver; }
  GKGL_Proxy* MainProxy() const { return m_mainProxy; }
  GKSoundDriver* SoundDriver() const { return m_soundDriver; }
  // Installs the chosen drivers (the plug-in loader's part): the graphics
  // driver becomes the real and the current one.
  void SetGraphicsDriver(GKGL* driver) { m_gkgl = m_realDriver = driver; }
  void SetSoundDriver(GKSoundDriver* driver) { m_soundDriver = driver; }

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

  // The session's four input callbacks with their user pointers.
  struct InputCallbacks {
    GKCharCallback character = nullptr;
    void* characterUser = nullptr;
    GKKeyCallback key = nullptr;
    void* keyUser = nullptr;
    GKMotionCallback motion = nullptr;
    void* motionUser = nullptr;
    GKMouseCallback mouse = nullptr;
    void* mouseUser = nullptr;
  };
  // Stores the callbacks and installs them on the current driver when there
  // is one; null callbacks withdraw them.
  void SetInputCallbacks(const InputCallbacks& callbacks);
  const InputCallbacks& GetInputCallbacks() const { return m_inputCallbacks; }
  // The client shell's callback for a device reset of the driver.
  void SetResetCallback(void (*callback)(void* data), void* data) {
    m_resetCallback = callback;
    m_resetCallbackData = data;
  }
  void CallResetCallback() {
    if (m_resetCallback) m_resetCallback(m_resetCallbackData);
  }

 private:
  float m_fieldOfView = 60.0f;
  uint32_t m_shadowMapSize = 0;
  int32_t m_reloadAllCount = 0;
  void (*m_reloadCallback)(void* data) = nullptr;
  void* m_reloadCallbackData = nullptr;
  void (*m_resetCallback)(void* data) = nullptr;
  void* m_resetCallbackData = nullptr;
  InputCallbacks m_inputCallbacks;
  GKGL* m_gkgl = nullptr;
  GKGL* m_realDriver = nullptr;
  GKGL_Proxy* m_mainProxy = nullptr;
  GKSoundDriver* m_soundDriver = nullptr;
};

// The one supervisor while it lives; null before and after.
inline Supervisor* g_supervisor = nullptr;
