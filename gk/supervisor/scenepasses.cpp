// The per-frame object walks and the scene passes, in the order the frame
// draws them: background, opaque, translucent, the sensor outlines, the fog
// and glow composites, then the overlay and foreground layers.
#include <algorithm>
#include <cmath>

#include "gk/fx/fxsettings.h"
#include "gk/gkvector.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/allflares.h"
#include "gk/supervisor/debuglines.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"

namespace {

// Moves and updates the scene's objects and draws one frame of them. MoveObjects and UpdateObjects
// walk the object lists in the same order; UpdateLODs then walks the mesh objects and sorts the
// two buckets that DrawMeshObjects draws. DrawScene runs the passes and hands each a kind, which
// decides whether lights and the flagged bucket take part. The passes share one driver and the
// supervisor's camera fields, so a pass that changes the near or far plane, the fog or the aspect
// puts it back before the next one starts.
constexpr float kBackgroundFarPlane = 60000.0f;
constexpr float kFullTurn = 6.28318530718f;
constexpr int32_t kDepthAndStencil = kClearDepth | kClearStencil;

Float3 Lerp(const Float3& a, const Float3& b, float t) {
  return Float3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Corners 0 to 3 form one face and 4 to 7 the opposite one, with corner i joined to corner i + 4.
// A caller that orders the corners otherwise gets crossing lines instead of a box.
void DrawBox(const Float3 (&c)[8], bool hatched, const DebugLineDrawer& lines, GKGL* gl) {
  for (int i = 0; i < 4; ++i) lines.drawLine(c[i], c[(i + 1) % 4], gl);
  for (int i = 0; i < 4; ++i) lines.drawLine(c[4 + i], c[4 + (i + 1) % 4], gl);
  if (hatched) {
    for (int j = 0; j < 256; ++j) {
      // The factor is about 1/255, so j = 0 lies on edge 4-7 and j = 255 on edge 5-6. The far edge
      // is taken from 7 to 6, not 6 to 7, so that equal t gives lines that do not cross.
      const float t = static_cast<float>(j) * 0.003921569f;
      lines.drawLine(Lerp(c[4], c[5], t), Lerp(c[7], c[6], t), gl);
    }
  }
  for (int i = 0; i < 4; ++i) lines.drawLine(c[i], c[i + 4], gl);
}

}  // namespace

void Supervisor::MoveObjects(float dt) {
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!(dt > 0)) return;
  // Windows on the lists may send commands (a held button's long press)
  // whose handlers end windows: they are freed after the walk.
  const WindowDispatchScope frame;
  auto move = [dt](GKObject* object) { object->Move(dt); };
  WalkList(m_updatelist, move);
  WalkList(m_backgroundlist, move);
  WalkList(m_meshobjectList, move);
  WalkList(m_fogvolumeobjectList, move);
  WalkList(m_scenelist, move);
  WalkList(m_foregroundlist, move);
}

void Supervisor::UpdateObjects(float dt) {
  const WindowDispatchScope frame;
  if (dt > 0) {
    // fmod keeps the dividend's sign: the phase runs through (-2 pi, 0].
    m_outline.sweepPhase = std::fmod(m_outline.sweepPhase - dt, kFullTurn);
    auto update = [dt](GKObject* object) { object->Update(dt); };
    WalkList(m_updatelist, update);
    WalkList(m_backgroundlist, update);
    // A mesh object whose fog level does not suit the camera's fog state misses its Update, though
    // MoveObjects still moves it.
    WalkList(m_meshobjectList, [this, dt](GKObject* object) {
      if (FogStateAllows(static_cast<GKMeshObject*>(object)->m_foglevel, m_cameraFogState)) object->Update(dt);
    });
    WalkList(m_fogvolumeobjectList, update);
    WalkList(m_scenelist, update);
    WalkList(m_foregroundlist, update);
  }
  // The links are refreshed even when dt is zero and no object was updated.
  UpdateLightLinks();
  UpdateMeshLinks();
}

void Supervisor::UpdateLODs(float /*dt*/) {
  WalkList(m_meshobjectList, [this](GKObject* object) {
    auto* mesh = static_cast<GKMeshObject*>(object);
    if (FogStateAllows(mesh->m_foglevel, m_cameraFogState)) mesh->UpdateLOD();
  });
  // Both sorts gather their keys into m_sortkeys, so they have to run one after the other.
  // Distance decides only between nodes whose parts compare equal.
  SortRenderBucket(m_translucentbucket, false, m_sortkeys);
  SortRenderBucket(m_opaquebucket, true, m_sortkeys);
}

void Supervisor::RenderScene() {
  RenewLostGlowTargets();
  DrawScene(m_gkgl);
}

void Supervisor::DrawScene(GKGL* gl) {
  if (!gl) return;
  gl->LoadIdentity();
  bool glowDrawn = false;
  // Zero clears the frame and goes straight to the overlay and foreground. Any other value sets up
  // the camera and draws the background, but only 1 lets the opaque and translucent passes and the
  // fog and glow composites draw.
  if (m_sceneEnabled == 0) {
    BeginOffscreenFrame(gl);
    gl->Clear(kDepthAndStencil);
  } else {
    float viewport[4] = {};
    gl->GetViewport(viewport);
    const bool viewportChanged = !std::equal(viewport, viewport + 4, m_viewport);
    if (viewportChanged) gl->SetViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);

    const float savedAspect = m_aspect;
    const FrameResolution& frame = kFrameResolutions[std::clamp(g_frame_resolution, 0, kFrameResolutionCount - 1)];
    if (m_viewport[2] != 0) {
      // With a viewport of width 1 and height 0.5 and a frame of 1600x900, this gives 0.5 * 0.5625
      // = 0.28125. A viewport of zero width keeps the previous aspect instead of dividing by zero.
      m_aspect = (m_viewport[3] / m_viewport[2]) * (static_cast<float>(frame.height) / static_cast<float>(frame.width));
    }
    for (int32_t view = 0; view < 3; ++view)
      gl->SetLookAt(view, &m_views[view].eye, &m_views[view].forward, &m_views[view].up);
    gl->SetAspect(m_aspect);
    SetFieldOfView(m_fieldOfView);

    // The glow source is drawn ahead of the frame's own clear, under its own pass kind; glowDrawn
    // remembers it so that DrawGlow never composites a source this frame did not draw.
    if (g_fx_settings.rglow && GlowResourcesReady()) {
      gl->SetOption(kOptionPassKind, kPassGlow);
      DrawGlowSource(gl);
      gl->SetOption(kOptionPassKind, kPassNormal);
      glowDrawn = true;
    } else {
      // The scripts and the options screens see that glow is off.
      g_fx_settings.rglow = 0;
    }
    if (m_fogVolumesEnabled) PrepareFogVolumes(gl);

    BeginOffscreenFrame(gl);
    gl->Clear(kDepthAndStencil);
    DrawBackgroundPass(kPassNormal, gl);
    DrawOpaquePass(kPassNormal, gl);
    DrawTranslucentPass(kPassNormal, gl);
    DrawOutlinePass(gl);
    if (m_sceneEnabled == 1) {
      if (m_fogVolumesEnabled) DrawFogResult(gl);
      if (glowDrawn) DrawGlow(gl);
    }

    // The aspect goes back first because the field of view is set again from the same angle after
    // each change of it.
    m_aspect = savedAspect;
    SetFieldOfView(m_fieldOfView);
    if (viewportChanged) gl->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }

  // Unbinding here and again after the overlay keeps either layer from starting with programs the
  // previous one left bound.
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  DrawOverlay(gl);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  DrawForeground(gl);

  if (m_fogVolumesEnabled && g_shadow_variables.showFogMaps) ShowFogMaps();
  if (g_shadow_variables.showShadowMaps && gl->GetOption(23)) {
    for (int32_t cascade = 0; cascade < 4; ++cascade) DrawShadowMapView(gl, cascade);
  }
  if (g_shadow_variables.freezeFrustums) DrawCascadeFrustums(gl);
}

void Supervisor::DrawOutlinePass(GKGL* gl) {
  const float range = g_sensor_ranges.Current(m_fogEnabled != 0);
  // Without fog, or with sensors that reach no farther than the fog's end, there is no band to
  // outline and no state has been touched yet.
  if (!m_fogEnabled || !(range > m_fogEnd)) return;
  gl->SetOption(kOptionPassKind, kPassOutline);
  // With fog from 100 to 300 and a range of 500, the band starts at 100 + 0.8 * 200 = 260 and its
  // middle is 260 + 0.5 * 240 = 380.
  const float start = m_fogStart + 0.8f * (m_fogEnd - m_fogStart);
  m_outline.start = start;
  m_outline.middle = start + 0.5f * (range - start);
  m_outline.range = range;

  // Culling keeps only what lies beyond the band's start: the near plane
  // moves out to where the frustum's side planes cross that distance.
  const float savedNear = m_near;
  // For a half-angle tangent and an aspect of 0.75 each, the angle is 45 degrees, and a start of
  // 260 puts the near plane at about 184. A zero aspect gives angle 0, so the plane sits at the
  // start itself.
  const float angle = m_aspect != 0 ? std::atan(m_halfAngleTangent / m_aspect) : 0.0f;
  m_near = std::cos(angle) * start;
  if (m_gkgl) m_gkgl->SetNearPlane(m_near);
  UpdateFrustum(0);

  gl->EnableFog(0);
  // The far-out plane was for the frustum update only; drawing uses nearly the scene's own near
  // plane.
  gl->SetNearPlane(savedNear + 0.008f);
  gl->SetLookAt(0, &m_views[0].eye, &m_views[0].forward, &m_views[0].up);

  m_outline.lines.material = &m_outline.material;
  m_outline.lines.type = kPrimLineList;
  // The batch must be empty before the pass, since whatever count remains afterwards is flushed as
  // this pass's edges.
  m_outline.lines.count = 0;
  DrawOpaquePass(kPassOutline, gl);
  if (m_outline.lines.count > 0) FlushOutlineEdges(gl);

  m_near = savedNear;
  if (m_gkgl) m_gkgl->SetNearPlane(m_near);
  UpdateFrustum(0);
  gl->SetLookAt(0, &m_views[0].eye, &m_views[0].forward, &m_views[0].up);
  gl->EnableFog(m_fogEnabled);
  gl->SetOption(kOptionPassKind, kPassNormal);
}

void Supervisor::DrawBackgroundPass(int32_t kind, GKGL* gl) {
  const float savedFar = gl->GetFarPlane();
  gl->SetFarPlane(kBackgroundFarPlane);
  const int32_t fog = m_fogEnabled;
  if (fog) gl->EnableFog(0);
  // An empty list skips the clear below as well, so the depth the caller prepared stays as it is.
  if (!m_backgroundlist.empty()) {
    GKLight* kept = nullptr;
    if (kind == kPassNormal) {
      // The light in slot 1 is held here while the background is lit by its own ambient colour,
      // and is added back after the walks.
      kept = gl->GetLight(1);
      gl->RemoveLight(1);
      gl->SetAmbientColor(m_backgroundAmbient[0], m_backgroundAmbient[1], m_backgroundAmbient[2]);
      m_drawingBackground = 1;
    }
    m_allFlares->m_immediate = 1;
    // Two full walks: every object's first stage is down before any object's second stage is drawn
    // over it.
    WalkList(m_backgroundlist, [gl](GKObject* object) { object->Render(gl, 0); });
    WalkList(m_backgroundlist, [gl](GKObject* object) { object->Render(gl, 1); });
    m_allFlares->m_immediate = 0;
    // Dropping the background's depth lets the scene cover it whatever the distances were.
    gl->Clear(kDepthAndStencil);
    if (kind == kPassNormal) {
      if (kept) gl->AddLight(kept);
      m_drawingBackground = 0;
    }
  }
  if (fog) gl->EnableFog(1);
  gl->SetFarPlane(savedFar);
}

void Supervisor::DrawOpaquePass(int32_t kind, GKGL* gl) {
  if (m_sceneEnabled != 1) return;
  // Scene objects and flares come before the meshes here; the translucent pass reverses this and
  // draws the meshes first.
  WalkList(m_scenelist, [gl](GKObject* object) { object->Render(gl, 0); });
  m_allFlares->Render(gl, 0);
  m_allFlares->Update(0);
  DrawMeshObjects(0, kind, gl);
}

void Supervisor::DrawTranslucentPass(int32_t kind, GKGL* gl) {
  if (m_sceneEnabled != 1) return;
  DrawMeshObjects(1, kind, gl);
  WalkList(m_scenelist, [gl](GKObject* object) { object->Render(gl, 1); });
  m_allFlares->Render(gl, 1);
  m_allFlares->Update(0);
}

void Supervisor::DrawMeshObjects(int32_t translucent, int32_t kind, GKGL* gl) {
  WalkList(m_meshobjectList, [gl, translucent](GKObject* object) { object->Render(gl, translucent); });
  if (translucent == 1) {
    DrawBucket(m_translucentbucket, nullptr, gl);
    return;
  }
  DrawBucket(m_opaquebucket, nullptr, gl);
  // The flagged bucket belongs to the normal pass alone, so the outline pass leaves its nodes out.
  if (!m_flaggedbucket.empty() && kind == kPassNormal) DrawBucket(m_flaggedbucket, nullptr, gl);
}

void Supervisor::DrawOverlay(GKGL* gl) {
  WalkList(m_overlaylist, [gl](GKObject* object) { object->Draw(gl); });
}

void Supervisor::DrawForeground(GKGL* gl) {
  WalkList(m_foregroundlist, [gl](GKObject* object) {
    // Both stages of one object are drawn before the next object, so list order decides what
    // covers what.
    object->Render(gl, 0);
    object->Render(gl, 1);
  });
}

void Supervisor::DrawCascadeFrustums(GKGL* gl) {
  const int32_t v = g_shadow_variables.freezeFrustums;
  int32_t first = 0, last = 8;
  // Each cascade owns two boxes. Values below 3 show all eight; 4, for example, gives first = 2
  // and last = 4, the second cascade alone.
  if (v >= 3) {
    // A value past the last cascade draws nothing rather than reading past
    // the recorded boxes.
    first = 2 * (v - 3);
    last = first + 2;
    if (first >= 8) return;
  }
  const DebugLineDrawer* lines = CurrentDebugLineDrawer();
  if (!lines) return;
  SuperMaterial& material = lines->material();
  for (int32_t box = first; box < last; ++box) {
    // Both boxes of a cascade share a colour: boxes 4 and 5 take entry 2.
    const float* colour = m_cascadeColours[box / 2];
    std::copy(colour, colour + 4, material.diffuse);
    material.flags = colour[3] < 1.0f ? 45 : 12;
    DrawBox(m_cascadeBoxes[box], v < 3 && box == 5, *lines, gl);
  }
}
