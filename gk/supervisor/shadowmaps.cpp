/*
 * Creates, draws, blurs and displays the cascaded shadow atlas. For a frame, RenderShadowMaps has
 * ComputeAllCascades derive the matrices, scales and offsets for the effects, then the casters are
 * gathered and drawn by RecordShadowCascades, either at once or on a worker through a proxy.
 * ComputeCascade and RenderCascade each work out centre, light frame and snap for themselves, so a
 * change to one needs the same change in the other. ShadowMapState joins the steps: ComputeCascade
 * must fill the radii before RenderCascade reads them, and the caster list has to last until the
 * final worker is done.
 */
#include "gk/supervisor/shadowmaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/gkgeometry.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/renderbuckets.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/shadowworkers.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gkicon.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/modelist.h"

namespace {

constexpr const char* kShadowShader = "shaders/shadow.cg";
constexpr const char* kShadowBlurShader = "shaders/shadowblur.cg";
// RenderPassKind of the shadow map pass, put into option 25 while it draws.
constexpr int32_t kShadowPass = 4;
constexpr int32_t kOptionShaders = 4;
constexpr int32_t kOptionFlipY = 17;
constexpr int32_t kOptionDepthSign = 20;
constexpr int32_t kOptionDepthRange = 21;
// RenderCascade places its centres for the supervisor's default near and far.
constexpr float kRenderDepth = 20000.0f;
// Far minus near, the factor ComputeCascade also applies to the slice's midpoint.
constexpr float kRenderSpan = 19999.0f;

// Null when there is no hardware light. RenderShadowMaps then draws nothing, while
// ShadowLightFrame falls back to +z.
GKLight* FirstHardwareLight(Supervisor* supervisor) {
  if (!supervisor || supervisor->m_hardwarelights.empty()) return nullptr;
  return supervisor->m_hardwarelights.front().light;
}

GKGLEffect* DriverEffectOf(GKEffect* effect) { return effect ? effect->m_driverEffect : nullptr; }

// Twice the cascade size each way, so that four cascades fit as quarters: a size of 1024 gives a
// 2048 x 2048 image.
void FillTargetImage(GImage& image, uint32_t size) {
  image.bitsPerPixel = 24;
  image.shift = 2;
  image.width = static_cast<int32_t>(2 * size);
  image.height = static_cast<int32_t>(2 * size);
  image.format = GIMAGE_8888;
  image.gtxValue = 1.0f;
}

// The atlas of the image's size, with one retry in the other filter mode.
SuperTexture* CreateAtlas(Supervisor* supervisor, GImage& image, GKGL* gl) {
  // Both attempts can fail, so the result may be null and callers have to test the slot.
  SuperTexture* atlas = supervisor->CreateTextureFromImage(&image, kShadowAtlasFlags, nullptr, gl);
  if (atlas) return atlas;
  LogPrintf(g_game_log, "Failed to create MSAA %ux%u shadowmap.\n", image.width, image.height);
  return supervisor->CreateTextureFromImage(&image, kShadowAtlasFallbackFlags, nullptr, gl);
}

// Clearing the slot makes a second release harmless and lets the null tests elsewhere tell that
// the texture is gone.
void ReleaseSlot(Supervisor* supervisor, SuperTexture*& texture) {
  if (texture) supervisor->ReleaseTexture(texture);
  texture = nullptr;
}

void ReleaseMaterialSlot(Supervisor* supervisor, SuperMaterial*& material) {
  if (material) supervisor->ReleaseMaterial(material);
  material = nullptr;
}

// Stage 0 is the vertex program and stage 1 the fragment program of the same shader source. The
// material is later given back through ReleaseMaterialSlot.
SuperMaterial* MakeShaderMaterial(Supervisor* supervisor, const char* name, const char* shader) {
  SuperMaterial* material = supervisor->GetMaterial(name);
  if (!material) return nullptr;
  material->vertexProgram = FindShader(shader, 0);
  material->fragmentProgram = FindShader(shader, 1);
  material->pairProgram = GetShaderPair(material->vertexProgram, material->fragmentProgram);
  return material;
}

// The slice [t0, t1] of cascade k as fractions of depth.
void SliceFractions(const float* distances, int32_t cascade, float depth, float* t0, float* t1) {
  *t0 = cascade == 0 ? 0.0f : distances[cascade - 1] / depth;
  *t1 = distances[cascade] / depth;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 result;
  Matrix4Multiply(a, b, result);
  return result;
}

// The orthographic box of the radius, with the cascade's texel snap on x and
// y when several cascades share the atlas.
Matrix4 CascadeProjection(GKGL* gl, float radius, const Matrix4& lightView, bool snap, float* snapX, float* snapY) {
  // The z range is fixed and does not follow the radius, so casters far outside the slice along
  // the light still fall into the box.
  const Float3 low{-radius, -radius, -kShadowBoxDepth}, high{radius, radius, kShadowBoxDepth};
  Matrix4 ortho;
  gl->MakeOrthoMatrix(&ortho, &low, &high);
  *snapX = *snapY = 0;
  if (snap) {
    // Column 3 of the product is where the world origin lands in the projection. Moving that fixed
    // point onto a whole texel keeps the grid still against the world while the camera moves;
    // without it shadow edges would crawl.
    const Matrix4 p = Multiply(ortho, lightView);
    const uint32_t size = g_shadow_variables.shadowMapSize;
    *snapX = ShadowTexelSnap(p.m[0][3], size);
    *snapY = ShadowTexelSnap(p.m[1][3], size);
  }
  return ortho;
}

}  // namespace

ShadowMapState::ShadowMapState() = default;

// Only the quad is freed here. Textures and materials go back through the supervisor, in
// ReleaseShadowMaps.
ShadowMapState::~ShadowMapState() {
  if (blurQuad) {
    blurQuad->FreeData();
    delete blurQuad;
  }
}

// Takes the shortest turn from +z to the light's direction and applies it to +y, so up stays
// perpendicular to the direction even for a vertical light. Both cascade functions call this and
// so get the same frame.
void ShadowLightFrame(const GKLight* light, Float3* direction, Float3* up) {
  Float3 l = light ? -light->m_pos : Float3{0, 0, 1};
  // A light at the origin has no direction to normalise, so it is treated like a missing one.
  if (LengthSquared(l) <= 0) l = {0, 0, 1};
  NormalizeVector3(l);
  Quat turn;
  QuatFromTo(turn, Float3{0, 0, 1}, l);
  Matrix3 rotation;
  QuatToMatrix3(rotation, turn);
  *direction = l;
  *up = rotation.Transform(Float3{0, 1, 0});
}

// Clip space is 2 wide, so a translation times S/2 counts texels. With S = 1024 and t = 0.001 that
// is 0.512 texels; rounding to 1 leaves 0.488, returned as 0.000953125, and the sum 0.001953125 is
// exactly one texel of 2/1024.
float ShadowTexelSnap(float translation, uint32_t size) {
  if (size == 0) return 0;
  const float texels = translation * static_cast<float>(size) * 0.5f;
  return (std::round(texels) - texels) * 2.0f / static_cast<float>(size);
}

// --- The supervisor's side.

void Supervisor::InitShadowMaps() {
  ShadowMapState& s = *m_shadowState;
  // Runs before anything is created, because this function is also the way to rebuild after a
  // texture has lost its handle.
  ReleaseShadowMaps();
  GKEffect* vertex = FindShader(kShadowShader, 0);
  if (!vertex || !vertex->m_driverEffect) {
    s.singleCascadeMap = nullptr;
    m_shadowMapSlots = nullptr;
    return;
  }
  s.material = MakeShaderMaterial(this, "shadowmaterial", kShadowShader);
  s.blurMaterial = MakeShaderMaterial(this, "shadowblurmaterial", kShadowBlurShader);
  if (s.blurMaterial) {
    // The blur draws a flat quad over the whole target, so depth must neither reject it nor be
    // changed by it.
    s.blurMaterial->flags = kMaterialNoDepthWrite | kMaterialNoDepthTest;
    std::fill(std::begin(s.blurMaterial->diffuse), std::end(s.blurMaterial->diffuse), 1.0f);
  }
  GImage image;
  FillTargetImage(image, g_shadow_variables.shadowMapSize);
  LogPrintf(g_game_log, "Creating %ux%u shadowmap.\n", image.width, image.height);
  s.maps[0] = CreateAtlas(this, image, m_gkgl);
  // Also clears the cached radii, so the next ComputeCascade measures them afresh.
  OrderShadowDistances();
  s.blurTarget = CreateTextureFromImage(&image, kShadowAtlasFlags, nullptr, m_gkgl);
  m_shadowMapSlots = s.maps;
  m_shadowCascadeCount = kShadowCascades;
  m_shadowDistances = g_shadow_variables.cascadeDistance;
}

void Supervisor::ReleaseShadowMaps() {
  ShadowMapState& s = *m_shadowState;
  for (SuperTexture*& map : s.maps) ReleaseSlot(this, map);
  ReleaseSlot(this, s.blurTarget);
  ReleaseMaterialSlot(this, s.material);
  ReleaseMaterialSlot(this, s.blurMaterial);
}

// Brings the textures in line with the size variable. A failed new size is replaced by the old one
// and tried again; if that fails as well, the slots are set to null and the function gives up. The
// loop therefore runs at most twice.
void Supervisor::SetShadowMapSize() {
  ShadowMapState& s = *m_shadowState;
  uint32_t& size = g_shadow_variables.shadowMapSize;
  // The working size is read from the blur target, since the variable already holds the requested
  // one. This has to happen before the loop releases the target. With no target there is nothing
  // to fall back to, and a failure disables shadows at once.
  const uint32_t old = s.blurTarget ? static_cast<uint32_t>(s.blurTarget->width) / 2 : size;
  // The product is taken in 64 bits so that a huge requested size cannot wrap round and match the
  // current width.
  if (s.blurTarget && static_cast<uint64_t>(s.blurTarget->width) == 2ull * size) return;
  for (;;) {
    for (SuperTexture*& map : s.maps) ReleaseSlot(this, map);
    ReleaseSlot(this, s.blurTarget);
    GImage image;
    FillTargetImage(image, size);
    LogPrintf(g_game_log, "Creating %ux%u shadowmap.\n", image.width, image.height);
    s.maps[0] = m_gkgl ? CreateAtlas(this, image, m_gkgl) : nullptr;
    if (s.maps[0]) {
      s.blurTarget = CreateTextureFromImage(&image, kShadowAtlasFlags, nullptr, m_gkgl);
      std::fill(std::begin(s.radii), std::end(s.radii), 0.0f);
      m_shadowMapSlots = s.maps;
      m_shadowCascadeCount = kShadowCascades;
      m_shadowDistances = g_shadow_variables.cascadeDistance;
      return;
    }
    if (size != old) {
      LogPrintf(g_game_log, "Failed to set shadow texture size to %d. Setting it back to %d.\n",
                static_cast<int>(size), static_cast<int>(old));
      size = old;
      continue;
    }
    LogPrintf(g_game_log, "Failed to set shadow texture size to %d. Disabling shadows.\n", static_cast<int>(size));
    for (SuperTexture*& map : s.maps) ReleaseSlot(this, map);
    m_shadowMapSlots = nullptr;
    return;
  }
}

// Keeps the distances from falling, so that no slice ends before it starts: 100, 50, 0, 400
// becomes 100, 100, 0, 400. A zero is left alone because it marks the end of the cascades. The
// radii depend on the distances and are dropped with them.
void Supervisor::OrderShadowDistances() {
  std::fill(std::begin(m_shadowState->radii), std::end(m_shadowState->radii), 0.0f);
  float* d = g_shadow_variables.cascadeDistance;
  for (int i = 1; i < kShadowCascades; ++i)
    if (d[i] > 0 && d[i] < d[i - 1]) d[i] = d[i - 1];
}

// Returns true only if the first worker has taken the job, in which case WaitForWorkers must be
// called before the shadow state is changed. False covers both "nothing drawn" and "already drawn
// on this thread".
bool Supervisor::RenderShadowMaps() {
  ShadowMapState& s = *m_shadowState;
  GKGL* gl = m_gkgl;
  s.workPending = false;
  if (!gl) return false;
  gl->LoadIdentity();
  const ShadowVariables& v = g_shadow_variables;
  // A recording proxy does not keep the shadows option: it is the one the
  // real driver gave when the shaders were read.
  const int32_t shadowsOption = m_mainProxy ? m_shadowsOption : gl->GetOption(kOptionShadows);
  // A freezeFrustums of 1 still draws and records the slice boxes; above 1 the function stops here
  // and leaves the atlas as it was.
  if (!m_sceneEnabled || !shadowsOption || !v.doShadows || v.freezeFrustums > 1 || !s.maps[0] ||
      !s.material || !s.material->fragmentProgram || !gl->GetOption(kOptionShaders) || !FirstHardwareLight(this))
    return false;
  m_shadowCascadeCount = kShadowCascades;
  m_shadowDistances = v.cascadeDistance;
  // Unlike the tests above, fog also takes the slots away, so the previous atlas is no longer
  // offered through them.
  if (m_fogEnabled) {
    m_shadowMapSlots = nullptr;
    return false;
  }
  // A texture without a driver handle cannot be drawn to, so the whole set is rebuilt. That can
  // leave slot 0 null, hence the second test after the loop.
  for (SuperTexture* map : s.maps) {
    if (map && !map->handle) {
      InitShadowMaps();
      break;
    }
  }
  if (!s.maps[0]) return false;
  m_shadowMapSlots = s.maps;
  // Must come before any recording: it fills the radii, which the workers only read.
  ComputeAllCascades(gl, g_shadow_variables.cascadeDistance, s.radii, m_viewToLight, m_cascadeTexelScale,
                     m_cascadeOffset);
  s.cockpit = s.cockpitHook && v.cascadeDistance[1] == 0 ? s.cockpitHook() : nullptr;
  if (!m_mainProxy || !m_secondaryProxy) {
    Float3 eye, forward, up;
    // Gives the camera again, because ComputeCascade puts view 0 back after borrowing it for the
    // light.
    gl->GetLookAt(0, &eye, &forward, &up);
    RecordShadowCascades(this, gl, eye, forward);
    return false;
  }
  StartShadowWorkers();
  m_mainProxy->RecordReplayOf(m_secondaryProxy);
  // The proxy has to be prepared before the push, since from then on the worker records into it.
  m_secondaryProxy->ReadDriverState(m_mainProxy, true);
  if (m_shadowWorkers->first.PushInput(shadowdata{this})) {
    m_shadowWorkers->first.SignalWork();
    s.workPending = true;
  }
  return s.workPending;
}

// Waiting for the first worker is enough: it waits for the cascade workers itself before it
// finishes RecordShadowCascades.
void Supervisor::WaitForWorkers() {
  ShadowMapState& s = *m_shadowState;
  if (!s.workPending || !m_shadowWorkers) return;
  m_shadowWorkers->first.WaitDone();
  s.workPending = false;
}

void Supervisor::StartShadowWorkers() {
  if (!m_shadowWorkers) m_shadowWorkers = std::make_unique<ShadowWorkers>();
  m_shadowWorkers->Start();
}

void Supervisor::StopShadowWorkers() {
  WaitForWorkers();
  if (m_shadowWorkers) m_shadowWorkers->Stop();
}

void Supervisor::ComputeAllCascades(GKGL* gl, const float* distances, float* radii, Matrix4* matrices,
                                    Float3* texelScales, Float3* offsets) {
  Matrix4 view = Matrix4::Identity();
  // Read once before the loop, as each ComputeCascade call overwrites view 0 for a while.
  gl->GetViewMatrix(0, &view);
  GKLight* light = FirstHardwareLight(this);
  for (int32_t k = 0; k < kShadowCascades; ++k)
    ComputeCascade(this, gl, light, k, view, distances, radii, &matrices[k], &texelScales[k], &offsets[k]);
}

void Supervisor::DrawShadowMapView(GKGL* gl, int32_t cascade) { ShowShadowMap(gl, cascade); }

// --- The cascades.

void ComputeCascade(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Matrix4& cameraView,
                    const float* distances, float* radii, Matrix4* matrix, Float3* texelScale, Float3* offset) {
  const Supervisor::CameraView& camera = supervisor->m_views[0];
  const float nearPlane = supervisor->NearDistance(), farPlane = supervisor->FarDistance();
  Matrix4 projection, look;
  gl->MakePerspectiveMatrix(&projection, supervisor->FieldOfView(), supervisor->Aspect(), nearPlane, farPlane);
  gl->MakeLookAtMatrix(&look, &camera.eye, &camera.forward, &camera.up);
  Matrix4 inverse = Matrix4::Identity();
  // The inverse of projection times look takes clip corners back to world space. The first four
  // corners have z 0 and the last four z 1, so corner j and corner j + 4 share an edge.
  Matrix4Invert(inverse, Multiply(projection, look));
  static const Float3 kClip[8] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                  {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
  Float3 frustum[8];
  for (int i = 0; i < 8; ++i) inverse.ProjectPoint(kClip[i], frustum[i]);

  float t0, t1;
  // With a far plane of 20000 and distances 100 and 300, cascade 1 runs from 0.005 to 0.015 of
  // each edge.
  SliceFractions(distances, cascade, farPlane, &t0, &t1);
  Float3 slice[8];
  for (int j = 0; j < 4; ++j) {
    const Float3 edge = frustum[j + 4] - frustum[j];
    slice[j] = frustum[j] + edge * t0;
    slice[j + 4] = frustum[j] + edge * t1;
  }
  if (g_shadow_variables.freezeFrustums == 1) {
    std::copy(std::begin(slice), std::end(slice), supervisor->m_cascadeBoxes[2 * cascade]);
    std::copy(std::begin(frustum), std::end(frustum), supervisor->m_cascadeBoxes[2 * cascade + 1]);
  }
  // For the same slice and a near plane of 1, the midpoint 0.01 times 19999 puts the centre 199.99
  // units ahead of the eye.
  const Float3 centre = camera.eye + camera.forward * ((t0 + (t1 - t0) * 0.5f) * (farPlane - nearPlane));

  // The radius is measured once and then reused. A fresh value each frame would vary slightly as
  // the camera turns, changing the texel size and defeating the snap. Whoever changes the
  // distances must zero the radii.
  float radius = radii[cascade];
  if (radius == 0) {
    for (const Float3& corner : slice) radius = std::max(radius, std::sqrt(LengthSquared(corner - centre)));
    // Rounds up to the next sixteenth, so the corners stay inside: 10.01 becomes 161 / 16 =
    // 10.0625.
    radius = std::ceil(radius * 16.0f) * 0.0625f;
    radii[cascade] = radius;
  }
  // A slice of no extent keeps the matrices finite.
  const float r = radius > 0 ? radius : 0.0625f;

  Float3 direction, up;
  ShadowLightFrame(light, &direction, &up);
  // Borrows view 0 to have the driver build the light's view matrix; the last line of the function
  // restores the camera.
  gl->SetLookAt(0, &centre, &direction, &up);
  Matrix4 lightView = Matrix4::Identity();
  gl->GetViewMatrix(0, &lightView);
  const bool several = distances[1] > 0;
  float snapX, snapY;
  // Called for the snap alone. RenderCascade adds the same snap to its projection, and the offset
  // below has to agree with it.
  CascadeProjection(gl, r, lightView, several, &snapX, &snapY);

  *texelScale = {1.0f / r, 1.0f / r, 1.0f};
  // The light view's translation, scaled as the cascade's box scales it: by the radius across, and
  // by the full depth of 40000 along the light.
  Float3 o{lightView.m[0][3] / r, lightView.m[1][3] / r, lightView.m[2][3] / (2 * kShadowBoxDepth)};
  if (gl->GetOption(kOptionDepthSign) == 0) o.z = -o.z;
  o.x += snapX;
  o.y += snapY;
  *offset = o;

  // The matrix uses a box of half-width 1 around the world origin, without the cascade's centre or
  // radius. It is thus the same for all cascades in a frame, and only the texel scale and offset
  // tell them apart.
  const Float3 origin{0, 0, 0}, unitLow{-1, -1, -kShadowBoxDepth}, unitHigh{1, 1, kShadowBoxDepth};
  Matrix4 unitLook, unitOrtho;
  gl->MakeLookAtMatrix(&unitLook, &origin, &direction, &up);
  gl->MakeOrthoMatrix(&unitOrtho, &unitLow, &unitHigh);
  Matrix4 viewInverse = Matrix4::Identity();
  Matrix4Invert(viewInverse, cameraView);
  // Read from right to left: camera view space to world, then the light's rotation, then the unit
  // box.
  Matrix4 out = Multiply(Multiply(unitOrtho, unitLook), viewInverse);
  // Halving the z row and adding 0.5 moves depth from -1..1 to 0..1: -1 becomes 0 and 1 becomes 1.
  if (gl->GetOption(kOptionDepthRange) == 0) {
    for (float& e : out.m[2]) e *= 0.5f;
    out.m[2][3] += 0.5f;
  }
  *matrix = out;
  gl->SetLookAt(0, &camera.eye, &camera.forward, &camera.up);
}

void RecordShadowCascades(Supervisor* supervisor, GKGL* gl, const Float3& eye, const Float3& forward) {
  ShadowMapState& s = supervisor->ShadowState();
  // Fog would tint what is written to the map. Its state is remembered so that it is switched back
  // on only if it was on before.
  const bool fog = gl->IsFogEnabled() != 0;
  if (fog) gl->EnableFog(0);
  gl->SetOption(kOptionPassKind, kShadowPass);
  gl->SetClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  gl->SetRenderTarget(s.maps[0] ? s.maps[0]->handle : nullptr, 0);
  // One clear serves all cascades, as RenderCascade does not clear. Quarters without a cascade
  // stay white.
  gl->Clear(7);
  GKLight* light = FirstHardwareLight(supervisor);

  // The list is built and sorted once, then shared by all cascades. It must not change while the
  // workers are drawing from it.
  s.casters.clear();
  for (GKObject* object : supervisor->m_meshobjectList) {
    auto* mesh = static_cast<GKMeshObject*>(object);
    if (mesh && mesh->m_foglevel < 2 && (mesh->m_flags & GK3DObject::kCastsShadows))
      mesh->CollectShadowCasters(s.casters);
  }
  // The stable sort leaves parts that compare equal in the order they were collected.
  std::stable_sort(s.casters.begin(), s.casters.end(),
                   [](const auto& a, const auto& b) { return CompareShadowParts(a.first, b.first) < 0; });

  const float* distances = g_shadow_variables.cascadeDistance;
  auto* recorder = dynamic_cast<GKGL_Proxy*>(gl);
  ShadowWorkers* workers = supervisor->Workers();
  if (supervisor->MainProxy() && recorder && workers && workers->Started()) {
    bool handed[3] = {};
    // The first zero distance ends the cascades. Cascade k uses proxy and worker k - 1, because
    // cascade 0 stays on this thread.
    for (int32_t k = 1; k < kShadowCascades && distances[k] != 0 && distances[0] != 0; ++k) {
      GKGL_Proxy* proxy = supervisor->ShadowProxy(k - 1);
      if (!proxy) continue;
      GKShadowMapWorker2Thread& worker = workers->second[k - 1];
      recorder->RecordReplayOf(proxy);
      proxy->ReadDriverState(recorder, true);
      // The job is written before the push, since the worker reads it as soon as it wakes.
      worker.job = CascadeJob{k, light, eye, forward, distances, s.radii};
      if (!worker.PushInput(shadowdata{supervisor})) continue;
      worker.SignalWork();
      // Marks only workers that took a job, so that the wait below skips the others.
      handed[k - 1] = true;
    }
    if (distances[0] != 0) RenderCascadeInViewport(supervisor, gl, light, 0, eye, forward, distances, s.radii);
    // Has to finish before the list is cleared and the blur reads the atlas, as the workers use
    // both the casters and the radii.
    for (int j = 0; j < 3; ++j)
      if (handed[j]) workers->second[j].WaitDone();
  } else {
    for (int32_t k = 0; k < kShadowCascades && distances[k] != 0; ++k)
      RenderCascadeInViewport(supervisor, gl, light, k, eye, forward, distances, s.radii);
  }

  s.casters.clear();
  gl->BindExtraEffect(nullptr);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  // Each round blurs the previous result again, so a higher count softens further. Empty slots are
  // skipped inside BlurShadowMap.
  for (int32_t n = 0; n < g_shadow_variables.blurShadow; ++n)
    for (SuperTexture* map : s.maps) BlurShadowMap(gl, map, s.blurTarget);
  gl->SetViewport(0, 0, 1.0f, 1.0f);
  gl->SetClearColor(0, 0, 0, 0);
  if (fog) gl->EnableFog(1);
  gl->SetOption(kOptionPassKind, 0);
}

void RenderCascadeInViewport(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Float3& eye,
                             const Float3& forward, const float* distances, const float* radii) {
  // Bit 0 of the cascade selects the column and bit 1 the row: cascade 1 starts at (0.5, 0),
  // cascade 2 at (0, 0.5) and cascade 3 at (0.5, 0.5).
  if (distances[1] > 0)
    gl->SetViewport(0.5f * static_cast<float>(cascade & 1), 0.5f * static_cast<float>((cascade >> 1) & 1), 0.5f,
                    0.5f);
  else
    gl->SetViewport(0, 0, 1.0f, 1.0f);
  RenderCascade(supervisor, gl, light, cascade, eye, forward, distances, radii);
}

void RenderCascade(Supervisor* supervisor, GKGL* gl, GKLight* light, int32_t cascade, const Float3& eye,
                   const Float3& forward, const float* distances, const float* radii) {
  float t0, t1;
  SliceFractions(distances, cascade, kRenderDepth, &t0, &t1);
  const Float3 centre = eye + forward * ((t0 + (t1 - t0) * 0.5f) * kRenderSpan);
  Float3 direction, up;
  ShadowLightFrame(light, &direction, &up);
  const float r = radii[cascade] > 0 ? radii[cascade] : 0.0625f;

  gl->SetLookAt(0, &centre, &direction, &up);
  Matrix4 lightView = Matrix4::Identity();
  gl->GetViewMatrix(0, &lightView);
  float snapX, snapY;
  Matrix4 projection = CascadeProjection(gl, r, lightView, distances[1] > 0, &snapX, &snapY);
  projection.m[0][3] += snapX;
  projection.m[1][3] += snapY;
  // Flips the whole y row after the snap is added, so the snap is mirrored with it. Flipping first
  // would shift the map the wrong way.
  if (gl->GetOption(kOptionFlipY))
    for (float& e : projection.m[1]) e = -e;
  gl->SetProjectionMatrix(&projection);

  const Float3 low{-r, -r, -kShadowBoxDepth}, high{r, r, kShadowBoxDepth};
  const Float3 side = Cross(up, direction);
  FrustumPlanes planes;
  // The planes enclose the same box as the projection, so that casters outside it can be left out.
  BuildFrustumPlanes(planes, low, high, centre, direction, side, up);
  ShadowMapState& s = supervisor->ShadowState();
  supervisor->DrawShadowCasters(s.casters, s.material, gl, 0, planes);
  if (distances[1] == 0 && s.cockpit) s.cockpit->DrawGeometry(s.material, gl);
}

// --- The blur and the debug view.

namespace {

void SetQuadTexCoords(GKPrimitive* quad, const float (&uv)[8]) { std::memcpy(quad->texcoords, uv, sizeof uv); }

GKPrimitive* BlurQuad(ShadowMapState& s) {
  if (s.blurQuad) return s.blurQuad;
  s.blurQuad = CreateGKPrimitive(kPrimTriangleStrip, 4);
  static const float kPositions[12] = {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
  std::memcpy(s.blurQuad->positions, kPositions, sizeof kPositions);
  return s.blurQuad;
}

// Called for both passes, since the texture matrix is set from the material and the material's
// source changes in between.
void BindBlurEffects(GKGL* gl, SuperMaterial* material) {
  gl->BindVertexEffect(DriverEffectOf(material->vertexProgram));
  if (auto* vertex = dynamic_cast<GKShadowBlurEffect*>(material->vertexProgram))
    vertex->SetTextureMatrix(gl, material);
  gl->BindPixelEffect(DriverEffectOf(material->fragmentProgram));
  if (auto* pixel = dynamic_cast<GKFPShadowBlurEffect*>(material->fragmentProgram))
    pixel->SetTextureMatrix(gl, material);
}

void SetBlurSource(Supervisor* supervisor, SuperMaterial* material, SuperTexture* source) {
  SuperTexture*& slot = material->textures[kTextureBase];
  // The new source gains its reference before the old one is released, so passing the texture
  // already in the slot cannot free it. A null source just empties the slot.
  if (source) ++source->references;
  if (slot) supervisor->ReleaseTexture(slot);
  slot = source;
}

}  // namespace

void BlurShadowMap(GKGL* gl, SuperTexture* map, SuperTexture* scratch) {
  Supervisor* supervisor = g_supervisor;
  if (!map || !gl || !supervisor) return;
  ShadowMapState& s = supervisor->ShadowState();
  SuperMaterial* material = s.blurMaterial;
  if (!material) return;
  GKPrimitive* quad = BlurQuad(s);
  quad->material = material;

  static const float kForward[8] = {1, 0, 1, 1, 0, 0, 0, 1};
  SetQuadTexCoords(quad, kForward);
  SetBlurSource(supervisor, material, map);
  gl->SetRenderTarget(scratch ? scratch->handle : nullptr, 0);
  material->LoadTextures();
  gl->SetMaterial(material);
  gl->SetBlendFlags(static_cast<int32_t>(material->flags));
  BindBlurEffects(gl, material);
  if (auto* pixel = dynamic_cast<GKFPShadowBlurEffect*>(material->fragmentProgram))
    pixel->SetTexelSize(static_cast<float>(map->width), gl);
  if (material->pairProgram) gl->BindExtraEffect(DriverEffectOf(material->pairProgram));
  gl->DrawPrimitive(quad, 1);

  // Each pass swaps the axes, so a filter along one texture axis covers both. With v counted from
  // the top, the second pass also undoes the first one's turn: the lower right corner reads the
  // scratch target's (0, 1), which the first pass filled from the map's (1, 1).
  static const float kTransposed[8] = {0, 1, 0, 0, 1, 1, 1, 0};
  SetQuadTexCoords(quad, kTransposed);
  SetBlurSource(supervisor, material, scratch);
  gl->SetRenderTarget(map->handle, 0);
  BindBlurEffects(gl, material);
  gl->DrawPrimitive(quad, 1);

  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  // Drops the material's reference to the scratch target, which would otherwise outlive its
  // release on a resize.
  SetBlurSource(supervisor, material, nullptr);
}

void ShowShadowMap(GKGL* gl, int32_t cascade) {
  Supervisor* supervisor = g_supervisor;
  if (!gl || !supervisor || cascade >= kShadowCascades) return;
  ShadowMapState& s = supervisor->ShadowState();
  SuperTexture* map = cascade < 0 ? s.singleCascadeMap : s.maps[cascade];
  if (!map || !s.material || !s.material->fragmentProgram) return;
  if (!s.icon) s.icon = MakeWindow<GKIcon>();
  const ModeList* modes = gl->GetModeList();
  // OpenGL ES gets the texture rectangle with v reversed, which turns the picture upside down.
  if (modes && modes->description && std::strstr(modes->description, "OpenGL ES"))
    s.icon->SetTextureRect(0, 1, 1, 0);
  else
    s.icon->SetTextureRect(0, 0, 1, 1);
  s.icon->SetTexture(map);
  const float width = static_cast<float>(gl->m_width), height = static_cast<float>(gl->m_height);
  s.icon->SetSize(width / 2, height / 2);
  // A negative cascade shares the first quarter of the screen. On a 1600 x 900 screen, cascade 3
  // is drawn 800 x 450 at (800, 450).
  const int32_t k = std::max(cascade, 0);
  s.icon->SetPosition(static_cast<float>(k % 2) * width / 2, static_cast<float>(k / 2) * height / 2);
  s.icon->Draw(gl);
}
