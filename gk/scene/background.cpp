// The background object: showing, drawing and animating its elements, the
// sky-box cube its distant elements are baked into, and the detail settings.
#include "gk/scene/background.h"

#include "gk/fx/fxevent.h"
#include "gk/fx/particlefield.h"
#include "gk/gameclock.h"
#include "gk/gimage.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/gklight.h"
#include "gk/scene/skybox.h"
#include "gk/supervisor/allflares.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kCubeTargetFlags = static_cast<int32_t>(0xe8000112u);
// From this detail level on nothing comes from the cube images; the elements are all drawn live.
constexpr int32_t kLiveDetail = 6;

struct CubeFace {
  Float3 forward;
  Float3 up;
};
// The index is also the index into g_cubetargets.face. The first two faces look along y, so their
// up vector has to lie along z; the other four keep y as up.
constexpr CubeFace kCubeFaces[6] = {
    {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}},
};

// Sets the current and the saved ambient together, so the two agree afterwards. A missing driver
// only skips the driver's own copy.
void SetRenderAmbient(const Float3& c) {
  if (!g_supervisor) return;
  const float rgb[3] = {c.x, c.y, c.z};
  for (int i = 0; i < 3; ++i) g_supervisor->m_ambient[i] = g_supervisor->m_savedAmbient[i] = rgb[i];
  if (GKGL* gl = CurrentDriver()) gl->SetAmbientColor(c.x, c.y, c.z);
}

SuperTexture* CreateCubeTarget(int32_t size) {
  GKGL* gl = CurrentDriver();
  if (!gl || !g_supervisor) return nullptr;
  GImage image;
  image.SetEmpty888(size, size);
  return g_supervisor->CreateTextureFromImage(&image, kCubeTargetFlags, nullptr, gl);
}

void ReleaseCubeTarget(int face) {
  if (g_cubetargets.face[face] && g_supervisor) g_supervisor->ReleaseTexture(g_cubetargets.face[face]);
  g_cubetargets.face[face] = nullptr;
}

}  // namespace

// Size 0 matches no wanted size, so the next CreateCubeTargets builds the faces afresh.
void ReleaseCubeTargets() {
  for (int face = 0; face < 6; ++face) ReleaseCubeTarget(face);
  g_cubetargets.size = 0;
}

// The settings are read first because CreateCubeTargets takes its size from m_detail.
// RenderToSkyBox overwrites m_detail with its level, so the bake at the configured level has to
// come last.
Background::Background(int32_t sector, bool nonsector) {
  m_detail = g_background_settings.rHiRezBK;
  m_fogblobs = g_background_settings.rDoFogBlobs;
  CreateCubeTargets();
  LoadDescription(sector, nonsector);
  RenderToSkyBox(1, true);
  RenderToSkyBox(g_background_settings.rHiRezBK, true);
}

Background::~Background() {
  // A newer background may already stand in the global; only our own pointer is cleared.
  if (g_background == this) g_background = nullptr;
  Clear();
}

void Background::Clear() {
  m_ambient = {0, 0, 0};
  m_fogcolor = {0, 0, 0};
  m_fogstart = m_fogend = 0;
  StopStorm(true);
  // The children were "Effect" events, deleted with the elements.
  m_child = nullptr;
  for (BackgroundElement& e : m_elements) {
    // Taken off the list it is posted to before the delete, so no list keeps a dead pointer.
    if (e.object->m_post != -1) e.object->Unpost(e.object->m_post);
    delete e.object;
  }
  m_elements.clear();
  m_lighteffects.clear();
  for (auto* list : {&m_debris, &m_fogdebris}) {
    for (ParticleField* field : *list) {
      if (field->IsPosted()) field->Unpost(field->m_post);
      delete field;
    }
    list->clear();
  }
  delete m_cubeskybox;
  m_cubeskybox = nullptr;
  delete m_stormbackground;
  m_stormbackground = nullptr;
}

void Background::Show() {
  GKObject::Post(4);
  m_lightsaved = 0;
  SetRenderAmbient(m_ambient);
  // Read as unsigned so the time does not turn negative past 2^31 ms. The elements get the whole
  // clock in seconds as one step, 2500 ms as 2.5, unlike the frame step that Update passes.
  const float t = static_cast<float>(static_cast<uint32_t>(GetGameTimeMs())) / 1000.0f;
  for (BackgroundElement& e : m_elements) {
    if (e.priority == kLightPriority) e.object->Post(0);
    e.object->Move(t);
    e.object->Update(t);
  }
  for (ParticleField* field : m_debris) field->Post(0);
  if (m_stormactive)
    StartStorm(true);
  else
    SetFogInfo(m_fogcolor, m_fogstart, m_fogend);
  EnableUpdates();
}

void Background::Hide() {
  RestoreSecondLight();
  DisableUpdates();
  for (BackgroundElement& e : m_elements)
    if (e.priority == kLightPriority && e.object->m_post != -1) e.object->Unpost(0);
  for (ParticleField* field : m_fogdebris)
    if (field->IsPosted()) field->Unpost(0);
  for (ParticleField* field : m_debris)
    if (field->IsPosted()) field->Unpost(0);
  // Storm fields are deleted here, whereas the m_debris and m_fogdebris fields are only unposted
  // and stay owned until Clear.
  for (StormDebrisRecord& r : m_stormdebris) {
    if (!r.field) continue;
    if (r.field->IsPosted()) r.field->Unpost(1);
    delete r.field;
    r.field = nullptr;
  }
  GKObject::Unpost(4);
  SetRenderAmbient({0, 0, 0});
  if (g_supervisor)
    for (float& c : g_supervisor->m_glow.ambient) c = 0;
  if (m_cubeskybox) m_cubeskybox->UseCubeTargets();
}

void Background::Update(float dt) {
  for (BackgroundElement& e : m_elements) {
    // Elements above the detail level are in the cube images, so moving them would change nothing
    // on screen.
    if (m_detail >= kLiveDetail || e.priority <= m_detail) {
      e.object->Move(dt);
      e.object->Update(dt);
    }
  }
  StormUpdate(dt);
}

void Background::Render(GKGL* gl, int pass) {
  // While the storm background is at all opaque it replaces the whole picture, flares included.
  if (m_stormbackground && m_stormbackground->m_faces[0]->material->diffuse[3] > 0) {
    m_stormbackground->Render(gl, pass);
    return;
  }
  if (m_detail < kLiveDetail) {
    // The cube goes first, so the live elements are drawn over it. At detail 3, priorities up to 3
    // are live and the higher ones come from the cube.
    if (m_cubeskybox && m_detail > 0) m_cubeskybox->Render(gl, pass);
    for (BackgroundElement& e : m_elements)
      if (e.priority <= m_detail) e.object->Render(gl, pass);
  } else {
    for (BackgroundElement& e : m_elements) {
      if (e.priority < kLiveDetail) {
        // Near elements follow the caller's passes. Those of priority 6 and up draw both of theirs
        // during pass 0 and are skipped in later passes.
        e.object->Render(gl, pass);
      } else if (pass == 0) {
        e.object->Render(gl, 0);
        e.object->Render(gl, 1);
      }
    }
  }
  if (g_supervisor && g_supervisor->Flares()) {
    g_supervisor->Flares()->Render(gl, pass);
    g_supervisor->Flares()->Update(0);
  }
}

void Background::CreateCubeTargets() {
  if (m_detail <= 0) return;
  int32_t size = m_detail <= 3 ? 512 : 1024;
  const SuperTexture* first = g_cubetargets.face[0];
  // Keeps the existing faces when the size still fits and the first has a live handle; a lost
  // handle forces a rebuild.
  if (first && first->handle && g_cubetargets.size == size) return;
  g_cubetargets.size = size;
  for (int face = 0; face < 6; ++face) {
    ReleaseCubeTarget(face);
    SuperTexture* target = CreateCubeTarget(size);
    if (!target) {
      // The halved size also holds for the remaining faces: if face 0 fails at 1024 and succeeds
      // at 512, face 1 starts at 512. g_cubetargets.size keeps the size first asked for, so a
      // repeated call does not rebuild on that account.
      size /= 2;
      target = CreateCubeTarget(size);
    }
    if (!target) {
      // Leaves face 0 null, which makes RenderToSkyBox skip its bake and the next call here try
      // again.
      for (int k = face; k >= 0; --k) ReleaseCubeTarget(k);
      return;
    }
    g_cubetargets.face[face] = target;
  }
  if (m_cubeskybox) m_cubeskybox->UseCubeTargets();
}

// Draws the elements with a priority above level into the six cube faces, then puts camera, fog
// and light back as they were. m_detail takes the level even when nothing is baked, since Update
// and Render split the elements by it.
void Background::RenderToSkyBox(int32_t level, bool repost) {
  m_detail = level;
  if (level <= 0) {
    if (m_cubeskybox) m_cubeskybox->UseCubeTargets();
    return;
  }
  if (level >= kLiveDetail) return;
  bool baked = false;
  // With level 3 and priorities 2 and 5, only the 5 is baked. When no element lies above the level
  // there is nothing to bake, and the renderer's state is left alone.
  for (const BackgroundElement& e : m_elements) baked = baked || e.priority > level;
  if (!baked || !g_cubetargets.face[0] || !g_supervisor) return;
  Supervisor& sv = *g_supervisor;
  GKGL* gl = sv.CurrentGKGL();
  if (!gl) return;

  if (repost)
    for (BackgroundElement& e : m_elements)
      if (e.priority == kLightPriority) e.object->Post(0);
  SetRenderAmbient(m_ambient);

  // Views, field of view and far plane are copied before the bake changes them; every path from
  // here on reaches the restore below.
  Supervisor::CameraView views[3];
  for (int i = 0; i < 3; ++i) views[i] = sv.m_views[i];
  const float fov = sv.FieldOfView();
  const float farPlane = sv.m_far;
  sv.m_far = 60000;
  gl->SetFarPlane(60000);
  sv.UpdateFrustum(0);

  const int32_t fogWasOn = sv.m_fogEnabled;
  float fogColour[4] = {};
  float fogStart = 0, fogEnd = 0, fogDensity = 0;
  // The fog values are copied before FogOff, and fog stays off during the bake so that it is not
  // drawn into the images.
  if (fogWasOn) {
    for (int i = 0; i < 4; ++i) fogColour[i] = sv.m_fogColor[i];
    fogStart = sv.m_fogStart;
    fogEnd = sv.m_fogEnd;
    fogDensity = sv.m_fogDensity;
    FogOff();
  }
  GKLight* saved = gl->GetLight(1);
  gl->RemoveLight(1);
  sv.m_cubePass = 1;
  sv.UpdateObjects(0);
  // A target can exist without a handle. CreateCubeTargets then rebuilds the set, at the size for
  // the level stored in m_detail above.
  if (!g_cubetargets.face[0]->handle) CreateCubeTargets();

  for (int k = 0; k < 6; ++k) {
    SuperTexture* target = g_cubetargets.face[k];
    if (!target) continue;
    if (!target->handle) sv.LoadTexture(target);
    gl->SetRenderTarget(target->handle, 0);
    gl->Clear(kClearColour | kClearDepth);
    // Six square views of 90 degrees from one point meet at their edges and cover every direction
    // without gaps.
    sv.SetFieldOfView(90);
    for (int v = 0; v < 3; ++v) {
      const Float3 eye{0, 0, 0};
      sv.SetCameraView(v, &eye, &kCubeFaces[k].forward, &kCubeFaces[k].up);
    }
    gl->BeginScene();
    gl->LoadIdentity();
    // Every element is brought up to date under this face's camera before the first is drawn. The
    // zero step keeps time still, so all six faces show the same moment and join at the edges.
    for (BackgroundElement& e : m_elements) {
      if (e.priority <= level) continue;
      e.object->Move(0);
      e.object->Update(0);
    }
    for (BackgroundElement& e : m_elements) {
      if (e.priority <= level) continue;
      e.object->Render(gl, 0);
      e.object->Render(gl, 1);
    }
    gl->EndScene();
  }
  BeginOffscreenFrame(gl);

  if (fogWasOn) {
    for (int i = 0; i < 4; ++i) sv.m_fogColor[i] = fogColour[i];
    sv.m_fogStart = fogStart;
    sv.m_fogEnd = fogEnd;
    sv.m_fogDensity = fogDensity;
    sv.m_fogEnabled = fogWasOn;
    gl->SetFogColor(fogColour);
    gl->SetFogStart(fogStart);
    gl->SetFogEnd(fogEnd);
    gl->SetFogDensity(fogDensity);
    gl->EnableFog(fogWasOn);
  }
  // The supervisor's far plane is restored before UpdateFrustum, as in the set-up above, so that
  // the frustum is not left at the bake's 60000.
  sv.m_far = farPlane;
  gl->SetFarPlane(farPlane);
  sv.UpdateFrustum(0);
  sv.SetFieldOfView(fov);
  for (int v = 0; v < 3; ++v) sv.SetCameraView(v, &views[v].eye, &views[v].forward, &views[v].up);
  sv.m_cubePass = 0;
  if (saved) gl->AddLight(saved);

  // Takes off again the light elements posted for the bake; Show posts them for the visible scene.
  if (repost)
    for (BackgroundElement& e : m_elements)
      if (e.priority == kLightPriority && e.object->m_post != -1) e.object->Unpost(0);
  if (!m_cubeskybox) m_cubeskybox = new SkyBox(nullptr, 0, 20000);
  if (repost) m_cubeskybox->UseCubeTargets();
}

void Background::ApplyDetailSettings() {
  const int32_t level = g_background_settings.rHiRezBK;
  // A new level changes which elements are baked, so the background is hidden, baked again and
  // shown. The return leaves a simultaneous change of the fog blob setting to the next call.
  if (level != m_detail) {
    if (m_cubeskybox) m_cubeskybox->UseCubeTargets();
    Hide();
    m_detail = level;
    CreateCubeTargets();
    RenderToSkyBox(level, true);
    Show();
    return;
  }
  const int32_t blobs = g_background_settings.rDoFogBlobs;
  if (blobs == m_fogblobs) return;
  // The old fields come off before m_fogblobs changes. Storm fields are deleted and their records
  // emptied, while the fog fields are only unposted.
  if (m_fogblobs) {
    for (StormDebrisRecord& r : m_stormdebris) {
      if (!r.field) continue;
      if (r.field->IsPosted()) r.field->Unpost(1);
      delete r.field;
      r.field = nullptr;
    }
    for (ParticleField* field : m_fogdebris)
      if (field->IsPosted()) field->Unpost(0);
  }
  m_fogblobs = blobs;
  // Switching blobs on applies the current storm or fog again; switching them off needs only the
  // removal above.
  if (m_fogblobs) {
    if (m_stormactive)
      StartStorm(true);
    else
      SetFogInfo(m_fogcolor, m_fogstart, m_fogend);
  }
}
