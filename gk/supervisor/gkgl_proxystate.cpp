// The slots the proxy answers from its copy of the driver state, and those
// that change that copy and are also recorded.
#include <cmath>

#include "gk/gkassert.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyrecord.h"

using proxyrecord::Copy;
using proxyrecord::CopyFloats;

namespace {

constexpr int kMatrixStacks = 6;  // the model stack and five more

// The camera checks report the names the camera code has always used.
#define CAMERA_CHECK(cond, text) ((cond) ? true : (GKAssertReport(__FILE__, __LINE__, text), false))

bool CameraInRange(int32_t camera) { return camera >= 0 && camera < GKGL_Proxy::kCameras; }

// The interface form of a rotation about an axis (normalised first; a
// zero-length axis stays zero), post-multiplied onto m.
void PostRotate(Matrix4& m, float radians, Float3 axis) {
  const float lengthSquared = LengthSquared(axis);
  if (lengthSquared > 0) axis = axis * (1.0f / std::sqrt(lengthSquared));
  Matrix4 rowForm;
  Matrix4FromAxisAngle(rowForm, axis.x, axis.y, axis.z, radians);
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = rowForm.m[j][i];
  Matrix4Multiply(m, r, m);
}

void PostScale(Matrix4& m, const Float3& v) {
  for (auto& row : m.m) {
    row[0] *= v.x;
    row[1] *= v.y;
    row[2] *= v.z;
  }
}

}  // namespace

const char* GKGL_Proxy::Query(const char* keyword) {
  if (!keyword) return nullptr;
  auto it = m_queryAnswers.find(keyword);
  return it == m_queryAnswers.end() ? nullptr : it->second.c_str();
}

int32_t GKGL_Proxy::SetMouseCapture(int32_t on) {
  m_captureFlag = on ? kMotionRelative : 0;
  RecordCall<&GKGL::SetMouseCapture>(on);
  return on;
}

// The window thread runs a frame behind the game: had the driver switched
// its translation of keys with the focus, the keys typed in the frame of a
// click on a text would make no characters. So under a proxy the driver
// translates every key, and the proxy's own switch, set at once on the game
// thread, decides which characters are delivered.
int32_t GKGL_Proxy::EnableCharEvents(int32_t on) {
  m_charDelivery = on;
  RecordCall<&GKGL::EnableCharEvents>(1);
  m_driverTranslates = true;
  return on;
}

void GKGL_Proxy::KeepDriverTranslatingKeys() {
  if (m_driverTranslates || !m_real) return;
  RecordCall<&GKGL::EnableCharEvents>(1);
  m_driverTranslates = true;
}

// --- Projection.

void GKGL_Proxy::SetFieldOfView(float degrees) {
  m_fieldOfView = degrees;
  RebuildProjections();
  RecordCall<&GKGL::SetFieldOfView>(degrees);
}

void GKGL_Proxy::SetAspect(float factor) {
  m_aspect = factor;
  RebuildProjections();
  RecordCall<&GKGL::SetAspect>(factor);
}

void GKGL_Proxy::SetNearPlane(float distance) {
  m_near = distance;
  RebuildProjections();
  RecordCall<&GKGL::SetNearPlane>(distance);
}

void GKGL_Proxy::SetFarPlane(float distance) {
  m_far = distance;
  RebuildProjections();
  RecordCall<&GKGL::SetFarPlane>(distance);
}

void GKGL_Proxy::SetOrthographic(const Float3* min, const Float3* max) {
  RecordCall<&GKGL::SetOrthographic>(Copy(min), Copy(max));
}

void GKGL_Proxy::SetAmbientColor(float r, float g, float b) {
  m_ambient[0] = r;
  m_ambient[1] = g;
  m_ambient[2] = b;
  RecordCall<&GKGL::SetAmbientColor>(r, g, b);
}

void GKGL_Proxy::GetAmbientColor(float* r, float* g, float* b) {
  if (r) *r = m_ambient[0];
  if (g) *g = m_ambient[1];
  if (b) *b = m_ambient[2];
}

// --- Camera and matrices.

void GKGL_Proxy::SetLookAt(int32_t camera, const Float3* eye, const Float3* forward, const Float3* up) {
  // Every missing vector is reported, not only the first.
  const bool hasEye = CAMERA_CHECK(eye != nullptr, "pos!=NULL");
  const bool hasForward = CAMERA_CHECK(forward != nullptr, "lookat!=NULL");
  const bool hasUp = CAMERA_CHECK(up != nullptr, "_up!=NULL");
  const bool complete = hasEye && hasForward && hasUp;
  // The driver would read through a null vector; such a call goes nowhere.
  if (!complete) return;
  if (CameraInRange(camera)) {
    m_cameras[camera] = Camera{*eye, *forward, *up};
    if (m_real) m_real->MakeLookAtMatrix(&m_view[camera], eye, forward, up);
  }
  m_stackSelection = -1;
  RecordCall<&GKGL::SetLookAt>(camera, Copy(eye), Copy(forward), Copy(up));
}

void GKGL_Proxy::LoadMatrix(const Matrix4* m) {
  if (m && ModelStackSelected()) ModelTop() = *m;
  RecordCall<&GKGL::LoadMatrix>(Copy(m));
}

void GKGL_Proxy::SetViewMatrix(const Matrix4* m) {
  if (m) {
    m_view[0] = *m;
    if (m_optionFlags & OptionFlag(19))
      for (float& e : m_view[0].m[0]) e = -e;
  }
  RecordCall<&GKGL::SetViewMatrix>(Copy(m));
}

void GKGL_Proxy::SetProjectionMatrix(const Matrix4* m) {
  if (m) m_projection[0] = *m;
  RecordCall<&GKGL::SetProjectionMatrix>(Copy(m));
}

void GKGL_Proxy::GetLookAt(int32_t camera, Float3* eye, Float3* target, Float3* up) {
  if (!CameraInRange(camera)) return;
  if (eye) *eye = m_cameras[camera].eye;
  if (target) *target = m_cameras[camera].forward;
  if (up) *up = m_cameras[camera].up;
}

void GKGL_Proxy::GetProjectionMatrix(int32_t camera, Matrix4* out) {
  if (out && CameraInRange(camera)) *out = m_projection[camera];
}

void GKGL_Proxy::GetModelMatrix(Matrix4* out) {
  if (out) *out = ModelTop();
}

void GKGL_Proxy::GetViewMatrix(int32_t camera, Matrix4* out) {
  if (out && CameraInRange(camera)) *out = m_view[camera];
}

void GKGL_Proxy::SelectMatrixStack(int32_t n) {
  // The driver ignores a stack beyond its last; so does the copy.
  if (n < 0 || n + 1 < kMatrixStacks) m_stackSelection = n;
  RecordCall<&GKGL::SelectMatrixStack>(n);
}

void GKGL_Proxy::GetRenderSize(float* width, float* height) {
  if (width) *width = m_renderSize[0];
  if (height) *height = m_renderSize[1];
}

void GKGL_Proxy::PushMatrix() {
  // The copy holds eight levels; a deeper push keeps the top where it is.
  if (ModelStackSelected() && m_modelDepth + 1 < kModelStackDepth) {
    m_modelStack[m_modelDepth + 1] = m_modelStack[m_modelDepth];
    ++m_modelDepth;
  }
  RecordCall<&GKGL::PushMatrix>();
}

void GKGL_Proxy::PopMatrix() {
  if (ModelStackSelected() && m_modelDepth > 0) --m_modelDepth;
  RecordCall<&GKGL::PopMatrix>();
}

void GKGL_Proxy::MultMatrix(const Matrix4* m) {
  if (m && ModelStackSelected()) Matrix4Multiply(ModelTop(), *m, ModelTop());
  RecordCall<&GKGL::MultMatrix>(Copy(m));
}

void GKGL_Proxy::LoadIdentity() {
  if (ModelStackSelected()) ModelTop() = Matrix4::Identity();
  RecordCall<&GKGL::LoadIdentity>();
}

void GKGL_Proxy::Translate(const Float3* v) {
  if (v && ModelStackSelected()) ModelTop().Translate(v->x, v->y, v->z);
  RecordCall<&GKGL::Translate>(Copy(v));
}

void GKGL_Proxy::RotateQuaternion(const Quat* q) {
  if (q && ModelStackSelected()) ModelTop().RotateByQuat(q->w, q->x, q->y, q->z);
  RecordCall<&GKGL::RotateQuaternion>(Copy(q));
}

void GKGL_Proxy::Rotate(float radians, const Float3* axis) {
  if (axis && ModelStackSelected()) PostRotate(ModelTop(), radians, *axis);
  RecordCall<&GKGL::Rotate>(radians, Copy(axis));
}

void GKGL_Proxy::Scale(const Float3* v) {
  if (v && ModelStackSelected()) PostScale(ModelTop(), *v);
  RecordCall<&GKGL::Scale>(Copy(v));
}

void GKGL_Proxy::MakeOrthoMatrix(Matrix4* out, const Float3* min, const Float3* max) {
  if (m_real) m_real->MakeOrthoMatrix(out, min, max);
}

void GKGL_Proxy::MakePerspectiveMatrix(Matrix4* out, float degrees, float aspect, float nearPlane, float farPlane) {
  if (m_real) m_real->MakePerspectiveMatrix(out, degrees, aspect, nearPlane, farPlane);
}

void GKGL_Proxy::MakeLookAtMatrix(Matrix4* out, const Float3* eye, const Float3* target, const Float3* up) {
  if (m_real) m_real->MakeLookAtMatrix(out, eye, target, up);
}

// --- Viewport, scissor, fog.

void GKGL_Proxy::SetViewport(float x, float y, float width, float height) {
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = width;
  m_viewport[3] = height;
  RecordCall<&GKGL::SetViewport>(x, y, width, height);
  RecomputeAspect();
  RebuildProjections();
}

void GKGL_Proxy::GetViewport(float* out) {
  if (out)
    for (int i = 0; i < 4; ++i) out[i] = m_viewport[i];
}

void GKGL_Proxy::SetScissor(float x, float y, float width, float height) {
  m_scissor[0] = x;
  m_scissor[1] = y;
  m_scissor[2] = width;
  m_scissor[3] = height;
  RecordCall<&GKGL::SetScissor>(x, y, width, height);
}

void GKGL_Proxy::GetScissor(float* out) {
  if (out)
    for (int i = 0; i < 4; ++i) out[i] = m_scissor[i];
}

void GKGL_Proxy::SetViewportOrigin(float x, float y) {
  m_viewportOrigin[0] = x;
  m_viewportOrigin[1] = y;
  RecordCall<&GKGL::SetViewportOrigin>(x, y);
}

void GKGL_Proxy::GetViewportOrigin(float* x, float* y) {
  if (x) *x = m_viewportOrigin[0];
  if (y) *y = m_viewportOrigin[1];
}

void GKGL_Proxy::SetFogMode(int32_t mode) { RecordCall<&GKGL::SetFogMode>(mode); }
void GKGL_Proxy::SetFogDensity(float density) { RecordCall<&GKGL::SetFogDensity>(density); }
void GKGL_Proxy::SetFogStart(float distance) { RecordCall<&GKGL::SetFogStart>(distance); }
void GKGL_Proxy::SetFogEnd(float distance) { RecordCall<&GKGL::SetFogEnd>(distance); }

void GKGL_Proxy::SetFogColor(const float* rgba) {
  if (rgba)
    for (int i = 0; i < 4; ++i) m_fogColor[i] = rgba[i];
  RecordCall<&GKGL::SetFogColor>(CopyFloats<4>(rgba));
}

void GKGL_Proxy::GetFogColor(float* rgba) {
  if (rgba)
    for (int i = 0; i < 4; ++i) rgba[i] = m_fogColor[i];
}

void GKGL_Proxy::EnableFog(int32_t on) {
  if (on)
    m_optionFlags |= kFogFlag;
  else
    m_optionFlags &= ~kFogFlag;
  RecordCall<&GKGL::EnableFog>(on);
}

// --- Render target.

void* GKGL_Proxy::SetRenderTarget(GKGLTexture* target, int32_t value) {
  if (m_watcher) m_watcher->Unmodelled();
  float width = static_cast<float>(m_backBuffer[0]), height = static_cast<float>(m_backBuffer[1]);
  if (target) {
    const TextureProxy* record = TextureProxy::From(target);
    width = static_cast<float>(record->width.load(std::memory_order_relaxed));
    height = static_cast<float>(record->height.load(std::memory_order_relaxed));
  }
  m_renderSize[0] = width;
  m_renderSize[1] = height;
  RecomputeAspect();
  // Drivers that keep targets upside down flip the projections whenever
  // drawing moves between the back buffer and a target.
  const bool flipsTargets = (m_optionFlags & OptionFlag(17)) && !(m_optionFlags & OptionFlag(18));
  if (flipsTargets && (m_renderTarget == nullptr) != (target == nullptr))
    for (Matrix4& p : m_projection)
      for (float& e : p.m[1]) e = -e;
  m_renderTarget = target;
  RecordCall<&GKGL::SetRenderTarget>(proxyrecord::RecordedTexture{target}, value);
  return nullptr;
}
