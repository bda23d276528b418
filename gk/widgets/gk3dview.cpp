#include "gk/widgets/gk3dview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "include/gkgl.h"

GK3DView::GK3DView() : GKWnd(nullptr, nullptr, WNDKIND_3DVIEW, WNDFLAG_SHOWN), m_light(std::make_unique<GKLight>(0)) {
  Float3 direction{0.5f, 1.0f, -0.5f};
  m_light->m_pos = NormalizeVector3(direction);
  m_light->m_orient = Quat{1, 0, 0, 0};
  m_light->m_lightcolor[0] = m_light->m_lightcolor[1] = m_light->m_lightcolor[2] = 1.0f;
  EnableUpdates();
}

GK3DView::~GK3DView() {
  DisableUpdates();
  m_objects.clear();
  m_light.reset();
}

void GK3DView::AddObject(GKMeshObject* object) { m_objects.push_back(object); }

void GK3DView::RemoveObject(GKMeshObject* object) {
  m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
}

void GK3DView::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  if (property == WNDPROP_ADDITEM || property == WNDPROP_REMOVEITEM) {
    ViewObjectBlock block;
    std::memcpy(&block, value, sizeof block);
    if (block.size != static_cast<int32_t>(sizeof(GKMeshObject*))) return;
    if (property == WNDPROP_ADDITEM)
      AddObject(block.object);
    else
      RemoveObject(block.object);
    return;
  }
  GKWnd::SetProperty(property, value);
}

float GK3DView::ProjectPoint(const Float3& point, Float3* out) {
  const float depth = Dot(point, forward);
  Float3 result{x + width / 2, y + height / 2, depth};
  float answer = 0;
  // A view without area has no scale to map by.
  if (depth > 0 && width > 0 && height > 0) {
    const float s = 2 * depth * std::tan(30.0f * 3.14159265358979f / 180.0f);
    result.x = x + width * ((height / width) * Dot(point, Cross(up, forward)) / s + 0.5f);
    result.y = y + height * (-Dot(point, up) / s + 0.5f);
    answer = s;
  }
  if (out) *out = result;
  return answer;
}

void GK3DView::Update(float dt) {
  for (GKMeshObject* object : m_objects) object->Update(dt);
}

void GK3DView::BorrowScene(GKGL* gl, SavedScene& saved) {
  Supervisor& sv = *g_supervisor;
  std::memcpy(saved.ambient, sv.m_ambient, sizeof saved.ambient);
  float grey[4] = {kAmbient, kAmbient, kAmbient, 1};
  CopyColorToLinear(grey, grey);
  std::memcpy(sv.m_ambient, grey, sizeof sv.m_ambient);
  gl->SetAmbientColor(grey[0], grey[1], grey[2]);
  // Only lights that are there are taken out, and later put back in their
  // order, so each returns to its slot.
  for (int i = 0; i < 2; ++i) saved.lights[i] = gl->GetLight(i);
  for (int i = 0; i < 2; ++i)
    if (saved.lights[i]) gl->RemoveLight(i);
  saved.viewLightSlot = gl->AddLight(m_light.get());
  sv.m_firstLightOnly = 1;
  saved.doShadows = g_shadow_variables.doShadows;
  g_shadow_variables.doShadows = 0;
}

void GK3DView::ReturnScene(GKGL* gl, const SavedScene& saved) {
  Supervisor& sv = *g_supervisor;
  g_shadow_variables.doShadows = saved.doShadows;
  if (saved.viewLightSlot >= 0) gl->RemoveLight(saved.viewLightSlot);
  for (GKLight* light : saved.lights)
    if (light) gl->AddLight(light);
  sv.m_firstLightOnly = 0;
  std::memcpy(sv.m_ambient, saved.ambient, sizeof sv.m_ambient);
  gl->SetAmbientColor(saved.ambient[0], saved.ambient[1], saved.ambient[2]);
}

void GK3DView::DrawObjects(GKGL* gl, bool keepMatrix) {
  if (keepMatrix) {
    for (GKMeshObject* object : m_objects) {
      object->RenderMesh(gl, 0, true);
      object->RenderMesh(gl, 1, true);
    }
    return;
  }
  for (GKMeshObject* object : m_objects) object->RenderMesh(gl, 0, false);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  for (GKMeshObject* object : m_objects) object->RenderMesh(gl, 1, false);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
}

void GK3DView::Draw(GKGL* gl) {
  if (!IsShownWithParents(this)) return;
  if (m_objects.empty() || !gl || !g_supervisor) {
    DrawChildren(gl);
    return;
  }
  SavedScene saved;
  if (gl->GetOption(kOptionInterface3D)) {
    // The interface lies in 3-D space: the objects draw in the current
    // transform, mirrored upright, and the children are not drawn.
    gl->PushMatrix();
    const Float3 mirror{1, -1, 1};
    gl->Scale(&mirror);
    BorrowScene(gl, saved);
    DrawObjects(gl, true);
    ReturnScene(gl, saved);
    gl->PopMatrix();
    return;
  }

  float former[4] = {0, 0, 1, 1};
  gl->GetViewport(former);
  float renderW = 0, renderH = 0;
  gl->GetRenderSize(&renderW, &renderH);
  if (!(renderW > 0) || !(renderH > 0)) {
    DrawChildren(gl);
    return;
  }
  // The window's place is in virtual-screen units, as the 2-D widgets
  // around it are drawn; over a frame target of another size (the large
  // frame sizes) dividing by the render size would shrink the model into a
  // corner of its window. When the two sizes agree this is the same figure.
  const VirtualScreenSize screen = CurrentVirtualScreen();
  const float screenW = screen.width > 0 ? static_cast<float>(screen.width) : renderW;
  const float screenH = screen.height > 0 ? static_cast<float>(screen.height) : renderH;
  float vx = (x + 0.5f) / screenW, vy = (y + 0.5f) / screenH;
  const float vw = (width + 0.5f) / screenW, vh = (height + 0.5f) / screenH;
  if (gl->GetOption(kOptionSurround)) vx += 1.0f / 3.0f;
  const int32_t stereo = gl->GetOption(kOptionStereo);
  float formerScissor[4] = {0, 0, 1, 1};
  if (stereo) {
    const float offset = static_cast<float>(gl->GetOption(kOptionEyeOffset)) / renderW;
    vx += stereo == 1 ? -offset : offset;
  }
  const float sub[4] = {former[0] + former[2] * vx, former[1] + former[3] * vy, former[2] * vw, former[3] * vh};
  gl->SetViewport(sub[0], sub[1], sub[2], sub[3]);
  if (stereo) {
    // The scissor takes fractions of the target as the viewport does, so it
    // is the sub-viewport itself on a target of any size.
    gl->GetScissor(formerScissor);
    gl->SetScissor(sub[0], sub[1], sub[2], sub[3]);
    gl->SetOption(kOptionStereoDraw, 1);
  }

  Supervisor& sv = *g_supervisor;
  // The frame's camera is given back afterwards: picking and projections
  // between frames read it.
  const float formerFieldOfView = sv.FieldOfView();
  const Supervisor::CameraView formerCamera = sv.m_views[0];
  sv.SetFieldOfView(kFieldOfView);
  sv.SetCameraView(0, &eye, &forward, &up);
  BorrowScene(gl, saved);
  DrawObjects(gl, false);
  ReturnScene(gl, saved);
  sv.SetFieldOfView(formerFieldOfView);
  sv.SetCameraView(0, &formerCamera.eye, &formerCamera.forward, &formerCamera.up);
  gl->SetViewport(former[0], former[1], former[2], former[3]);
  if (stereo) {
    gl->SetScissor(formerScissor[0], formerScissor[1], formerScissor[2], formerScissor[3]);
    gl->SetOption(kOptionStereoDraw, 0);
  }
  DrawChildren(gl);
}
