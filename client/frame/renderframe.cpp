/*
 * Advances and draws one frame in a fixed order, because later steps read what earlier ones wrote.
 * Objects move first, then the camera, and the resulting TheViewCamera feeds the supervisor's
 * views, the cockpit placement, the HUD viewpoint and the head pointer. Drawing happens only
 * between BeginScene and EndScene, while the sound updates and the hand-over run even when the
 * scene could not begin. The helpers share state through globals such as the camera mode, the
 * radar HUD and the screen fade.
 */
#include "client/frame/renderframe.h"

#include <algorithm>
#include <cmath>

#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/cockpit.h"
#include "client/frame/framerate.h"
#include "client/frame/frametargets.h"
#include "client/frame/packetloss.h"
#include "gk/gameclock.h"
#include "gk/runcontrol.h"
#include "gk/sound/soundupdate.h"
#include "gk/supervisor/perfgraph.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkicon.h"
#include "include/gkgl.h"
#include "iup/giupdialog.h"
#include "iup/koanimate.h"
#include "iuplua5/radarhud.h"
#include "objectengine/objectkey.h"
#include "objectengine/oe.h"

namespace {

constexpr float kDefaultFarPlane = 20000.0f;
// The object the cockpit is placed at in the current camera mode.
Object* CockpitObject() {
  switch (g_camera_mode) {
    case kCameraExternal:
    case kCameraCockpit:
      return CameraShip();
    case kCameraMount:
      return g_camera_anchor;
    default:
      return nullptr;
  }
}

// Lists the same modes for which CockpitObject names an object. A mode added only here would draw
// a cockpit that was placed with a null object.
bool CockpitDrawnInMode() {
  return g_camera_mode == kCameraExternal || g_camera_mode == kCameraCockpit || g_camera_mode == kCameraMount;
}

}  // namespace

void UpdateHUDTarget(float dt) {
  RadarHUD* hud = g_radar_hud;
  if (!hud) return;
  hud->m_runningTime += dt;
  hud->m_arrowClock += dt;
  // A target that dropped out of radar comes back by itself when it
  // reappears in time.
  if (hud->m_target == 0 && hud->m_previousTarget != 0) {
    // The time is tested before it is reduced, so 0.01 s left with a dt of 0.03 still gets one
    // last check.
    if (hud->m_reacquireTime > 0.0f) {
      hud->m_reacquireTime -= dt;
      if (hud->CheckTarget(hud->m_previousTarget) != 0) hud->SetTarget(hud->m_previousTarget);
    } else {
      // The grace time has run out. m_target is 0 here, so this forgets the old target and ends
      // the waiting.
      hud->m_previousTarget = hud->m_target;
    }
  }
  // Runs after the reacquiring, so a target that came back is already set for this frame's update.
  hud->Update(dt);
}

void DrawHeadMousePointer(GKGL* gl, const Float3& eye) {
  if (!gl) return;
  (void)eye;
  gl->LoadIdentity();
  const Float3& p = g_head_mouse_position;
  // The cap bounds the scale below: distance 80 gives 32, and from 1000 on it stays at 400, so a
  // farther marker shrinks on screen.
  const float distance = std::min(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1000.0f);
  Matrix4 projection{};
  gl->GetProjectionMatrix(0, &projection);
  const float scale = distance * 32.0f / 80.0f;
  // The marker keeps its size on screen: the projection's per-axis factors
  // undo the perspective at that distance.
  const Float3 factors{scale * projection.m[0][0], scale * projection.m[1][1], scale * projection.m[2][2]};
  gl->PushMatrix();
  gl->Translate(&p);
  const Matrix3& o = TheViewCamera.orientation;
  Matrix4 turn = Matrix4::Identity();
  for (int r = 0; r < 3; ++r) {
    // Rows and columns are swapped, which for a pure rotation gives the inverse. The fourth row
    // and column keep the identity's values, so no translation is added.
    for (int c = 0; c < 3; ++c) turn.m[r][c] = o.m[c][r];
  }
  gl->MultMatrix(&turn);
  gl->Scale(&factors);
  // The cursor's image about the pointer position.
  if (g_mouse_cursor) g_mouse_cursor->DrawMarker(gl);
  gl->PopMatrix();
}

int RenderFrame() {
  Supervisor* core = g_supervisor;
  GKGL* gl = core ? core->CurrentGKGL() : nullptr;
  if (!core || !gl) return 0;
  // Without a clock the frame is still drawn, with a time step of 0.
  const float dt = g_game_clock ? g_game_clock->frameSeconds : 0.0f;
  RadarHUD* hud = g_radar_hud;

  // 1. Far plane.
  float farPlane = kDefaultFarPlane;
  if (core->m_farPlaneFromRadar) {
    const ObjectKey owner = MakeObjectKey(g_object_engine ? g_object_engine->GetLocalOwner() : 0, 0);
    // The radar range counts only above the minimum: a range of 3000 with a minimum of 5000 gives
    // 5000.
    farPlane = std::max(RadarHUD::GetRadarRange(owner), core->m_minFarDistance);
  }
  core->m_far = farPlane;
  gl->SetFarPlane(farPlane);
  core->UpdateFrustum(0);

  // 2. Objects.
  core->MoveObjects(dt);
  if (hud) hud->UpdateTargetScale(dt);

  // 3. Camera.
  TheViewCamera.shakeOffset = Float3{};
  // Kept to compare after the shadow maps: the supervisor gets a new field of view only if the
  // camera's value has changed since.
  const float fov = g_cvars.fov;
  TheViewCamera.fieldOfView = fov;
  UpdateCamera(dt);
  const Matrix3& o = TheViewCamera.orientation;
  const Float3 eye = TheViewCamera.position;
  // The orientation's rows are the camera's axes: row 2 points forward, row 1 up.
  const Float3 forward{o.m[2][0], o.m[2][1], o.m[2][2]};
  const Float3 up{o.m[1][0], o.m[1][1], o.m[1][2]};
  core->SetCameraView(0, &eye, &forward, &up);
  core->SetCameraView(2, &eye, &forward, &up);
  // Toolkit dialogs placed in front of the camera follow it.
  g_koViewCamera.rotation = o;
  g_koViewCamera.position = eye;

  // 4.
  core->UpdateObjects(dt);

  // 5. Screen fade.
  if (g_screen_fade.mode != 0) g_screen_fade.elapsed = std::min(g_screen_fade.elapsed + dt, g_screen_fade.duration);

  // 6. Cockpit.
  const bool cockpitVisible = IsCockpitVisible();
  if (cockpitVisible) PlaceCockpitModel(CockpitObject());

  // 7. HUD viewpoint.
  if (hud) hud->SetViewpoint(TheViewCamera.position, TheViewCamera.orientation);
  UpdateHUDTarget(dt);

  // 8.
  koTickAnimations(dt);
  core->UpdateLODs(dt);

  // Stays 0 when BeginScene fails.
  int result = 0;
  bool shadowWork = false;
  // 9.
  if (gl->BeginScene()) {
    // 10.
    BeginOffscreenFrame(gl);
    gl->Clear(kClearColour | kClearDepth | kClearStencil);
    shadowWork = core->RenderShadowMaps();
    // 11.
    if (TheViewCamera.fieldOfView != fov) core->SetFieldOfView(TheViewCamera.fieldOfView);
    // 12.
    core->DrawScene(gl);
    // 13.
    if (g_screen_fade.mode == 1) DrawScreenFade(gl);
    // 14.
    if (cockpitVisible && CockpitDrawnInMode()) DrawCockpit(gl);
    // 15.
    if (hud) hud->Draw3D(gl);
    // 16. The 2-D interface draws over everything.
    gl->Clear(kClearDepth | kClearStencil);
    // 17.
    result = DrawDialogs(gl);
    if (g_mouse_cursor) g_mouse_cursor->Draw(gl);
    if (g_head_mouse_mode) DrawHeadMousePointer(gl, eye);
    // 18.
    if (g_screen_fade.mode == 2) DrawScreenFade(gl);
    // The mode 2 fade is drawn before this and so covers the windows and the pointer, while mode 1
    // lies beneath the cockpit and HUD. The frame-rate text and graph come afterwards and are not
    // faded.
    PresentOffscreenFrame(gl);
    // 19.
    if (g_frame_rate_text && g_frame_rate_text->IsShown()) {
      UpdateFPSStats(dt);
      g_frame_rate_text->Draw(gl);
      if (g_show_frame_rate_graph && g_frame_time_graph) g_frame_time_graph->Draw(gl);
    } else {
      // A negative count must not reach the unsigned cast: -1 would turn into 2^64 - 1.
      g_draw_calls += static_cast<uint64_t>(std::max(gl->GetDrawCount(), 0));
    }
    // Skipped when the scene did not begin. The monitor measures elapsed time itself, so a due
    // check is made on the next drawn frame.
    CheckPacketLoss();
    gl->EndScene();
  }
  // 20.
  Update3DSounds(dt);
  UpdateSound();
  // 21.
  if (shadowWork) core->WaitForWorkers();
  // 22. Also a frame that could not be drawn is handed over.
  if (g_tiled_benchmark && !g_tile_pass_complete) {
    // In a tiled benchmark, frames are only flushed until the pass is marked complete. That frame
    // is presented and clears the mark, so the next pass starts flushing again.
    gl->Flush();
  } else {
    gl->Present();
    g_tile_pass_complete = 0;
  }
  // 23.
  if (hud) hud->UpdateLockonSounds(dt);
  return result;
}
