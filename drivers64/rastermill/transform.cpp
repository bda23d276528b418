// Transform, viewport, fog and light slots. Until the transform and lighting
// state is built these keep only the viewport: the matrices read as the
// identity, the other values as their defaults, and no light slot is free.
#include "drivers64/rastermill/cdirectx.h"

namespace rastermill {
namespace {

constexpr float kDefaultFieldOfView = 1.0471976f;  // 60 degrees
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 20000.0f;
constexpr float kDefaultAmbient = 0.3f;

void Identity(Matrix4* out) {
  if (out) *out = Matrix4::Identity();
}

}  // namespace

void CDirectX::SetFieldOfView(float) {}
void CDirectX::SetAspect(float) {}
void CDirectX::SetProjectionOffset(const Float3*, const Float3*) {}
void CDirectX::SetNearPlane(float) {}
void CDirectX::SetFarPlane(float) {}
void CDirectX::SetOrthographic(const Float3*, const Float3*) {}
void CDirectX::SetAmbientColor(float, float, float) {}
void CDirectX::GetAmbientColor(float* r, float* g, float* b) {
  if (r) *r = kDefaultAmbient;
  if (g) *g = kDefaultAmbient;
  if (b) *b = kDefaultAmbient;
}
float CDirectX::GetFieldOfView() { return kDefaultFieldOfView; }
float CDirectX::GetNearPlane() { return kDefaultNear; }
float CDirectX::GetFarPlane() { return kDefaultFar; }

void CDirectX::SetLookAt(int32_t, const Float3*, const Float3*, const Float3*) {}
void CDirectX::LoadMatrix(const Matrix4*) {}
void CDirectX::SetViewMatrix(const Matrix4*) {}
void CDirectX::SetProjectionMatrix(const Matrix4*) {}
void CDirectX::GetLookAt(int32_t, Float3* eye, Float3* target, Float3* up) {
  if (eye) *eye = Float3{0, 0, 0};
  if (target) *target = Float3{0, 0, 1};
  if (up) *up = Float3{0, 1, 0};
}
void CDirectX::GetProjectionMatrix(int32_t, Matrix4* out) { Identity(out); }
void CDirectX::GetModelMatrix(Matrix4* out) { Identity(out); }
void CDirectX::GetViewMatrix(int32_t, Matrix4* out) { Identity(out); }
void CDirectX::SelectMatrixStack(int32_t) {}
void CDirectX::PushMatrix() {}
void CDirectX::PopMatrix() {}
void CDirectX::MultMatrix(const Matrix4*) {}
void CDirectX::LoadIdentity() {}
void CDirectX::Translate(const Float3*) {}
void CDirectX::RotateQuaternion(const Quat*) {}
void CDirectX::Rotate(float, const Float3*) {}
void CDirectX::Scale(const Float3*) {}
void CDirectX::MakeOrthoMatrix(Matrix4* out, const Float3*, const Float3*) { Identity(out); }
void CDirectX::MakePerspectiveMatrix(Matrix4* out, float, float, float, float) { Identity(out); }
void CDirectX::MakeLookAtMatrix(Matrix4* out, const Float3*, const Float3*, const Float3*) { Identity(out); }

// The fractions of the window size, from the origin, on the context.
void CDirectX::SetViewport(float x, float y, float width, float height) {
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = width;
  m_viewport[3] = height;
  const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
  PipelineStates::SetViewport(m_context.Get(), m_viewportOrigin[0] + x * w, m_viewportOrigin[1] + y * h, width * w,
                              height * h, m_viewportMinDepth, m_viewportMaxDepth);
}
void CDirectX::GetViewport(float* out) {
  if (!out) return;
  for (int i = 0; i < 4; ++i) out[i] = m_viewport[i];
}
void CDirectX::SetScissor(float, float, float, float) {}
void CDirectX::GetScissor(float* out) {
  if (!out) return;
  for (int i = 0; i < 4; ++i) out[i] = 0;
}
void CDirectX::SetViewportOrigin(float x, float y) {
  m_viewportOrigin[0] = x;
  m_viewportOrigin[1] = y;
}
void CDirectX::GetViewportOrigin(float* x, float* y) {
  if (x) *x = m_viewportOrigin[0];
  if (y) *y = m_viewportOrigin[1];
}

void CDirectX::SetFogDensity(float) {}
void CDirectX::SetFogStart(float) {}
void CDirectX::SetFogEnd(float) {}
void CDirectX::SetFogColor(const float*) {}
void CDirectX::GetFogColor(float* rgba) {
  if (!rgba) return;
  for (int i = 0; i < 4; ++i) rgba[i] = 0;
}
void CDirectX::EnableFog(int32_t) {}
int32_t CDirectX::IsFogEnabled() { return 0; }

int32_t CDirectX::AddLight(GKLight*) { return -1; }
void CDirectX::RemoveLight(int32_t) {}
void CDirectX::EnableLight(int32_t, int32_t) {}
GKLight* CDirectX::GetLight(int32_t) { return nullptr; }
void CDirectX::SetLight(int32_t, GKLight*) {}

}  // namespace rastermill
