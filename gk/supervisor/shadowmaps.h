#pragma once
// Cascaded shadow maps: up to four orthographic views from the first hardware
// light, each around one slice of the camera frustum, drawn into the quarters
// of one square atlas of 2S x 2S texels (S = "rshadowmapsize"). With a single
// cascade (distance 1 at 0) cascade 0 covers the whole atlas.
//
// The game thread computes the cascades' matrices for the effects; the
// drawing itself is recorded by the shadow workers (shadowworkers.h) when the
// graphics calls go through a recording proxy, else at once.
#include <cstdint>
#include <memory>

#include "gk/gkmatrix.h"
#include "gk/scene/gk3dobject.h"
#include "gk/widgets/windowdisposal.h"

class GKGL;
class GKIcon;
class GKLight;
class GKMeshObject;
class Supervisor;
struct GKPrimitive;
struct SuperMaterial;
struct SuperTexture;

// Load flags of the atlas: render target, never reduced, clamped in U, V and
// W, filter mode 4; the fallback differs only in filter mode 3.
constexpr int32_t kShadowAtlasFlags = static_cast<int32_t>(0xf0000012u);
constexpr int32_t kShadowAtlasFallbackFlags = static_cast<int32_t>(0xec000012u);
constexpr int32_t kShadowCascades = 4;
// The driver option that turns the shadows on (0 off).
constexpr int32_t kOptionShadows = 23;
// Half the depth of every cascade's light box.
constexpr float kShadowBoxDepth = 20000.0f;

// The client's cockpit model while it is shown, else null. The cockpit
// belongs to the client, which the render core cannot reach: the client
// sets the hook when it makes the supervisor.
using ShadowCockpitHook = GKMeshObject* (*)();

// The supervisor's shadow state. The workers read it while the game thread
// records the rest of the frame; the game thread changes nothing of it until
// it has waited for them.
struct ShadowMapState {
  ShadowMapState();
  ~ShadowMapState();
  ShadowMapState(const ShadowMapState&) = delete;
  ShadowMapState& operator=(const ShadowMapState&) = delete;

  // Only slot 0 is ever created: it holds the atlas.
  SuperTexture* maps[kShadowCascades] = {};
  // The blur's scratch target, of the atlas's size.
  SuperTexture* blurTarget = nullptr;
  // Nothing creates it; the debug view shows it for a negative cascade.
  SuperTexture* singleCascadeMap = nullptr;
  SuperMaterial* material = nullptr;
  SuperMaterial* blurMaterial = nullptr;
  // Each cascade's light-box radius once computed; 0 = not yet.
  float radii[kShadowCascades] = {};
  ShadowCasterList casters;
  ShadowCockpitHook cockpitHook = nullptr;
  // The cockpit that casts this frame (a single cascade only): asked on the
  // game thread before the workers get their work.
  GKMeshObject* cockpit = nullptr;
  // Set while the first shadow worker has work the game thread has not
  // waited for (game thread only).
  bool workPending = false;
  // The blur's screen quad and the debug view's icon, made on first use.
  GKPrimitive* blurQuad = nullptr;
  WindowPtr<GKIcon> icon;
};

// One cascade's drawing job, as the first shadow worker hands it on.
struct CascadeJob {
  int32_t cascade = 0;
  GKLight* light = nullptr;
  Float3 eye;
  Float3 forward;
  const float* distances = nullptr;
  float* radii = nullptr;
};

// The unit direction the light shines along, and the up vector that turns
// with it (the light's own direction is the negated position of the
// directional first light). A missing light shines along +z.
void ShadowLightFrame(const GKLight* light, Float3* direction, Float3* up);

// What a shift of whole texels adds to a projected x or y translation t so
// that it lands on the atlas's texel grid (texels of 2/S).
float ShadowTexelSnap(float translation, uint32_t size);

// Cascade k's matrix (camera view space to the cascade's unit light space),
// texel scale and offset; fills the radius cache on first use.
void ComputeCascade(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Matrix4& cameraView,
                    const float* distances, float* radii, Matrix4* matrix, Float3* texelScale, Float3* offset);
// Draws every cascade into the atlas, handing cascades 1-3 to the workers
// when gl is the secondary proxy of a multithreaded run.
void RecordShadowCascades(Supervisor* supervisor, GKGL* gl, const Float3& eye, const Float3& forward);
// The cascade's quarter of the atlas (all of it for a single cascade), then
// RenderCascade.
void RenderCascadeInViewport(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Float3& eye,
                             const Float3& forward, const float* distances, const float* radii);
void RenderCascade(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Float3& eye,
                   const Float3& forward, const float* distances, const float* radii);
// One two-pass blur of the map through the scratch target; nothing for a
// null map.
void BlurShadowMap(GKGL* gl, SuperTexture* map, SuperTexture* scratch);
// The "rshowshadowmaps" view of map slot k (the single-cascade slot below 0).
void ShowShadowMap(GKGL* gl, int32_t cascade);
