// Matrix stacks, camera and projection: slots 20-25, 28-30, 61-69 and
// 71-81. The driver keeps row-vector matrices; everything given or answered
// through the interface passes through the one transposition.
#include "drivers64/rastermill/cdirectx.h"
#include "gk/gkmatrix.h"

namespace rastermill {
namespace {

// Pi / 180, so 60 degrees becomes about 1.0472.
constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

// ---------------------------------------------------------------- projection

float CDirectX::StereoShift() const {
  // Half the separation, signed by the eye number: stereoEye 1 with stereoShift 0.02 gives -0.01,
  // and eye -1 gives +0.01. Eye 0 gives no shift.
  return static_cast<float>(m_settings.stereoEye) * m_settings.stereoShift * -0.5f;
}

RowMatrix CDirectX::BuildPerspective(bool withStereoShift) const {
  // Works from the stored parameters alone and never from the current projection, so whatever was
  // set there by hand is not carried over.
  const TransformState& t = m_transform;
  const RowMatrix p = Perspective(t.nearPlane, t.farPlane, t.aspect, t.fieldOfView);
  return withStereoShift ? WithStereoShift(p, StereoShift()) : p;
}

void CDirectX::RebuildProjection() {
  // Replaces any projection in force: an orthographic one, a given matrix or a scale and offset is
  // lost at the next SetFieldOfView or SetAspect.
  m_transform.projection = BuildPerspective(true);
  // viewProjection is stored, not worked out on reading, so every change of view or projection has
  // to end with this call or drawing goes on with the old product.
  m_transform.UpdateProduct();
}

void CDirectX::SetFieldOfView(float degrees) {
  // Given in degrees but kept in radians, and GetFieldOfView answers the kept value: 60 goes in,
  // about 1.0472 comes out.
  m_transform.fieldOfView = degrees * kRadiansPerDegree;
  RebuildProjection();
}

void CDirectX::SetAspect(float factor) {
  m_transform.aspect = factor;
  RebuildProjection();
}

void CDirectX::SetProjectionOffset(const Float3* scale, const Float3* offset) {
  if (!scale || !offset) return;
  // With row vectors the left factor acts first: perspective, then scale, then offset. The offset
  // is added in proportion to w, so after the division it moves the image by the same amount at
  // every depth. The stereo shift is left out here.
  m_transform.projection = Multiply(Multiply(BuildPerspective(false), Scaling(*scale)), Translation(*offset));
  m_transform.UpdateProduct();
}

// The distances change only the depth terms, so a stereo shift or an
// orthographic projection keeps its other terms.
void CDirectX::SetNearPlane(float distance) {
  m_transform.nearPlane = distance;
  SetDepthTerms(m_transform.projection, m_transform.nearPlane, m_transform.farPlane);
  m_transform.UpdateProduct();
}

void CDirectX::SetFarPlane(float distance) {
  m_transform.farPlane = distance;
  SetDepthTerms(m_transform.projection, m_transform.nearPlane, m_transform.farPlane);
  m_transform.UpdateProduct();
}

void CDirectX::SetOrthographic(const Float3* min, const Float3* max) {
  if (!min || !max) return;
  // The field of view, aspect and distances keep their values, ready for the next rebuild of the
  // perspective.
  m_transform.projection = Orthographic(*min, *max);
  m_transform.UpdateProduct();
}

float CDirectX::GetFieldOfView() { return m_transform.fieldOfView; }
float CDirectX::GetNearPlane() { return m_transform.nearPlane; }
float CDirectX::GetFarPlane() { return m_transform.farPlane; }

void CDirectX::SetProjectionMatrix(const Matrix4* m) {
  if (!m) return;
  // The parameters are not derived from the matrix, so the getters go on answering the values set
  // before.
  m_transform.projection = FromInterface(*m);
  m_transform.UpdateProduct();
}

void CDirectX::GetProjectionMatrix(int32_t, Matrix4* out) { ToInterface(m_transform.projection, out); }

// -------------------------------------------------------------------- camera

void CDirectX::RebuildViewFromCamera() {
  m_transform.view = LookAt(m_transform.eye, m_transform.direction, m_transform.up);
  m_transform.UpdateProduct();
}

// One camera: the number is not looked at.
void CDirectX::SetLookAt(int32_t, const Float3* eye, const Float3* forward, const Float3* up) {
  // A null argument keeps that part of the stored camera, so a caller can move the eye alone.
  if (eye) m_transform.eye = *eye;
  if (forward) m_transform.direction = *forward;
  if (up) m_transform.up = *up;
  RebuildViewFromCamera();
}

void CDirectX::GetLookAt(int32_t, Float3* eye, Float3* target, Float3* up) {
  if (eye) *eye = m_transform.eye;
  // This is the stored direction, not a point. After SetViewMatrix the three vectors still
  // describe the earlier camera, because they are not recovered from the view.
  if (target) *target = m_transform.direction;
  if (up) *up = m_transform.up;
}

void CDirectX::SetViewMatrix(const Matrix4* m) {
  if (!m) return;
  m_transform.view = FromInterface(*m);
  m_transform.UpdateProduct();
}

void CDirectX::GetViewMatrix(int32_t, Matrix4* out) { ToInterface(m_transform.view, out); }

// -------------------------------------------------------------------- stacks

void CDirectX::SelectMatrixStack(int32_t n) {
  // Any negative number selects the model stack, 0 to 4 select stacks 1 to 5, and 5 or more leaves
  // the selection as it was.
  if (n < 0)
    m_transform.selectedStack = 0;
  else if (n < TransformState::kStacks - 1)
    m_transform.selectedStack = n + 1;
}

void CDirectX::LoadMatrix(const Matrix4* m) {
  if (m) m_transform.Selected().Top() = FromInterface(*m);
}

// Reads the model stack whichever stack is selected.
void CDirectX::GetModelMatrix(Matrix4* out) { ToInterface(m_transform.stacks[0].Top(), out); }

void CDirectX::PushMatrix() { m_transform.Selected().Push(); }
void CDirectX::PopMatrix() { m_transform.Selected().Pop(); }

// The interface post-multiplies (top x M in column-vector form), which in the
// driver's row-vector form is M' x top.
void CDirectX::MultMatrix(const Matrix4* m) {
  if (!m) return;
  RowMatrix& top = m_transform.Selected().Top();
  top = Multiply(FromInterface(*m), top);
}

void CDirectX::LoadIdentity() { m_transform.Selected().Top() = RowMatrix::Identity(); }

void CDirectX::Translate(const Float3* v) {
  if (!v) return;
  RowMatrix& top = m_transform.Selected().Top();
  // The new factor goes on the left, so it acts on a point before what is already on the stack:
  // after a scale by 2, a translation by 1 moves the point by 2.
  top = Multiply(Translation(*v), top);
}

void CDirectX::RotateQuaternion(const Quat* q) {
  if (!q) return;
  RowMatrix& top = m_transform.Selected().Top();
  // For the same axis and angle this turns the opposite way from Rotate.
  top = Multiply(QuaternionRotation(*q), top);
}

void CDirectX::Rotate(float radians, const Float3* axis) {
  if (!axis) return;
  RowMatrix& top = m_transform.Selected().Top();
  top = Multiply(AxisRotation(*axis, radians), top);
}

void CDirectX::Scale(const Float3* v) {
  if (!v) return;
  RowMatrix& top = m_transform.Selected().Top();
  top = Multiply(Scaling(*v), top);
}

// ------------------------------------------------------------------ builders
//
// These change no state: the game thread may call them while the window's
// thread replays.

void CDirectX::MakeOrthoMatrix(Matrix4* out, const Float3* min, const Float3* max) {
  if (!min || !max) return;
  ToInterface(Orthographic(*min, *max), out);
}

void CDirectX::MakePerspectiveMatrix(Matrix4* out, float degrees, float aspect, float nearPlane, float farPlane) {
  // Uses its arguments instead of the stored parameters, but still takes the stereo shift from the
  // settings.
  ToInterface(WithStereoShift(Perspective(nearPlane, farPlane, aspect, degrees * kRadiansPerDegree), StereoShift()),
              out);
}

void CDirectX::MakeLookAtMatrix(Matrix4* out, const Float3* eye, const Float3* target, const Float3* up) {
  if (!eye || !target || !up) return;
  // The third vector is taken as a viewing direction: an eye at (0, 0, -5) facing the origin needs
  // (0, 0, 1).
  ToInterface(LookAt(*eye, *target, *up), out);
}

}  // namespace rastermill
