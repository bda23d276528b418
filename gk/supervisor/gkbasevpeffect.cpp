/*
 * Feeds a shader program its standard parameters: matrices, two lights, material colours, eye
 * position, time and fog. LookupParameters asks the driver effect for each name once and keeps a
 * handle and a mask bit for those the program has. BindParameters then gathers the current values
 * from the driver, the material and the supervisor and sends only the parameters that were found.
 * For an instanced draw it runs once per instance, and the call with index 0 must be among them,
 * since it alone sends the values the instances share. The shader clock is one value shared by all
 * effects and moves on as they are bound.
 */
#include "gk/supervisor/gkbasevpeffect.h"

#include <cstdio>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/effectmath.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/supermaterial.h"

namespace {

using effectmath::InverseTranspose;
using effectmath::Rotate;
using effectmath::TransposedRotate;
using effectmath::ValidHandle;

// One clock for all effects. Relaxed order is enough because no other data is published through
// it.
std::atomic<float> g_shader_time{0.0f};

// Driver option: stereo rendering on.
constexpr int32_t kOptionStereo = 10;

// Indexed by the parameter enumerators, so the order here must follow theirs. The two array names
// with 32 are used only for programs that also have a single model matrix.
const char* const kNames[GKBaseVPEffect::kParameterCount] = {
    "ModelViewProj_matrix",
    "ModelView_matrix",
    "View_matrix",
    "Proj_matrix",
    "ModelViewProj_matrix_Right",
    "ModelView_matrix_Right",
    "stereoInfo",
    "Model_matrix",
    "ModelInverseTranspose_matrix",
    "Model_matrix_array[32]",
    "ModelInverseTranspose_matrix_array[32]",
    "View0ToLight_matrix",
    "View1ToLight_matrix",
    "View2ToLight_matrix",
    "View3ToLight_matrix",
    "light0VecO",
    "light0Vec",
    "light0VecW",
    "light0color",
    "light1VecO",
    "light1VecV",
    "light1VecW",
    "light1color",
    "diffuseMaterial",
    "specularMaterial",
    "ambientcolor",
    "illumMaterial",
    "eyePosO",
    "eyePosW",
    "time",
    "foginfo",
    "fogcolor",
    "refractionSourceScale",
};

// The names looked up after the matrices, in lookup order.
constexpr int kLaterLookups[] = {
    GKBaseVPEffect::kViewToLight0,
    GKBaseVPEffect::kViewToLight0 + 1,
    GKBaseVPEffect::kViewToLight0 + 2,
    GKBaseVPEffect::kViewToLight0 + 3,
    GKBaseVPEffect::kLight0VecO,
    GKBaseVPEffect::kLight0VecV,
    GKBaseVPEffect::kLight0VecW,
    GKBaseVPEffect::kLight0Color,
    GKBaseVPEffect::kLight1VecO,
    GKBaseVPEffect::kLight1VecV,
    GKBaseVPEffect::kLight1VecW,
    GKBaseVPEffect::kLight1Color,
    GKBaseVPEffect::kDiffuseMaterial,
    GKBaseVPEffect::kSpecularMaterial,
    GKBaseVPEffect::kIllumMaterial,
    GKBaseVPEffect::kAmbientColor,
    GKBaseVPEffect::kEyePosO,
    GKBaseVPEffect::kEyePosW,
    GKBaseVPEffect::kTime,
    GKBaseVPEffect::kFogInfo,
    GKBaseVPEffect::kFogColor,
    GKBaseVPEffect::kRefractionSourceScale,
};

// The right-hand matrix acts first, so projection, view and model are multiplied in that order.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 result;
  Matrix4Multiply(a, b, result);
  return result;
}

}  // namespace

float AdvanceShaderTime() {
  float now = g_shader_time.load(std::memory_order_relaxed);
  // A failed exchange reloads now and tries again, so no step is lost: two threads starting from
  // 0.5 get 0.501 and 0.502, not 0.501 twice.
  while (!g_shader_time.compare_exchange_weak(now, now + 0.001f, std::memory_order_relaxed)) {
  }
  return now + 0.001f;
}
float ShaderTime() { return g_shader_time.load(std::memory_order_relaxed); }
void ResetShaderTime() { g_shader_time.store(0.0f, std::memory_order_relaxed); }

void GKBaseVPEffect::Lookup(int parameter, const char* name) {
  GKGLEffectHandle& h = m_handles[parameter];
  // Cleared first, so a name that is not found cannot leave the handle of an earlier lookup
  // behind. The bit is cleared below for the same reason, as one parameter may be looked up
  // several times. The shift is made in 64 bits because the table has 33 names and the last has
  // index 32.
  h = GKGLEffectHandle{};
  m_driverEffect->GetParameterByName(name, &h);
  if (ValidHandle(h))
    m_mask |= uint64_t{1} << parameter;
  else
    m_mask &= ~(uint64_t{1} << parameter);
}

bool GKBaseVPEffect::Settable(int parameter, GKGL* gl) const {
  // The mask is asked first, so the driver sees only handles that the lookup found. The driver
  // effect must not be null here; BindParameters tests it beforehand.
  return Has(parameter) && m_driverEffect->IsValidHandle(&m_handles[parameter], gl);
}

void GKBaseVPEffect::LookupParameters(GKGL* /*gl*/) {
  // Reset before the test for a driver effect, so an effect without one ends with no parameters
  // and a limit of one instance.
  m_instanceLimit = 1;
  m_mask = 0;
  for (GKGLEffectHandle& h : m_handles) h = GKGLEffectHandle{};
  if (!m_driverEffect) return;
  // Walks the enumerators as numbers, so those from the first matrix to the last must stay
  // together.
  for (int p = kModelViewProj; p <= kModelInverseTranspose; ++p) Lookup(p, kNames[p]);
  // Any single model matrix marks a program that draws one object at a time, so the limit stays 1
  // even if an array is found.
  if (Has(kModel) || Has(kModelInverseTranspose) || Has(kModelViewProj) || Has(kModelView)) {
    Lookup(kModelArray, kNames[kModelArray]);
    Lookup(kModelInverseTransposeArray, kNames[kModelInverseTransposeArray]);
  } else {
    // An instancing program: its arrays say how many instances one draw
    // carries.
    for (int32_t n = 2; n <= kMaxInstances; n += 2) {
      char name[64];
      std::snprintf(name, sizeof name, "Model_matrix_array[%d]", n);
      Lookup(kModelArray, name);
      std::snprintf(name, sizeof name, "ModelInverseTranspose_matrix_array[%d]", n);
      Lookup(kModelInverseTransposeArray, name);
      if (Has(kModelArray)) {
        m_instanceLimit = n;
        break;
      }
    }
  }
  for (int p : kLaterLookups) {
    Lookup(p, kNames[p]);
    // Programs may use either of two names for this vector; the second is tried only when the
    // first is missing.
    if (p == kLight0VecV && !Has(kLight0VecV)) Lookup(p, "light0VecV");
  }
}

void GKBaseVPEffect::Release(GKGL* /*gl*/) {
  for (GKGLEffectHandle& h : m_handles) {
    if (m_driverEffect)
      m_driverEffect->Reserved11(&h);
    else
      h = GKGLEffectHandle{};
  }
  // With no bits left, nothing is bound until the parameters are looked up again.
  m_mask = 0;
}

void GKBaseVPEffect::BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) {
  GKGLEffect* fx = m_driverEffect;
  if (!fx || !gl) return;
  auto setMatrix = [&](int p, const Matrix4& value, int32_t element = 0) {
    // A parameter the program lacks is skipped, so callers can offer every matrix without asking
    // first.
    if (Settable(p, gl)) fx->SetMatrix(&m_handles[p], &value, gl, element);
  };
  auto setFloat3 = [&](int p, const Float3& v) {
    if (!Settable(p, gl)) return;
    const float value[4] = {v.x, v.y, v.z, 1.0f};
    fx->SetFloat3(&m_handles[p], value, gl, 0);
  };

  Matrix4 model;
  gl->GetModelMatrix(&model);
  const bool arrays = Has(kModelArray) || Has(kModelInverseTransposeArray);
  // The inverse is worked out only when the program has a parameter that takes it; otherwise the
  // identity stands in and is never sent.
  const Matrix4 inverseTranspose =
      arrays || Has(kModelInverseTranspose) ? InverseTranspose(model) : Matrix4::Identity();
  // The instance index is the array element: the fourth instance, index 3, fills element 3.
  setMatrix(kModelArray, model, index);
  setMatrix(kModelInverseTransposeArray, inverseTranspose, index);
  // The rest is the same for every instance of a draw and went with the
  // first.
  if (index >= 1) return;

  setMatrix(kModel, model);
  setMatrix(kModelInverseTranspose, inverseTranspose);
  if (material) {
    if (Settable(kDiffuseMaterial, gl)) {
      static const float kBlack[4] = {0, 0, 0, 1};
      // Only a material lit wholly by itself loses its diffuse colour. At a self-illumination of
      // 0.25, a diffuse of 0.8 is sent unchanged here and adds 0.2 through the illumination colour
      // below.
      fx->SetFloat4(&m_handles[kDiffuseMaterial], material->selfIllumination == 1.0f ? kBlack : material->diffuse, gl,
                    0);
    }
    if (Settable(kIllumMaterial, gl)) {
      const float s = material->selfIllumination;
      const float value[4] = {s * material->diffuse[0], s * material->diffuse[1], s * material->diffuse[2],
                              s * material->diffuse[3]};
      fx->SetFloat3(&m_handles[kIllumMaterial], value, gl, 0);
    }
    if (Settable(kSpecularMaterial, gl)) {
      // The exponent travels as the fourth component of the specular colour.
      const float value[4] = {material->specular[0], material->specular[1], material->specular[2],
                              material->specularExponent};
      fx->SetFloat4(&m_handles[kSpecularMaterial], value, gl, 0);
    }
  }

  Matrix4 projection, view;
  gl->GetProjectionMatrix(0, &projection);
  gl->GetViewMatrix(0, &view);
  setMatrix(kView, view);
  setMatrix(kProj, projection);
  if (Has(kModelViewProj)) setMatrix(kModelViewProj, Multiply(Multiply(projection, view), model));
  // The right eye's matrices are fetched only for programs that use them; the left eye's
  // model-view is sent in either branch.
  if (Has(kModelViewProjRight) || Has(kModelViewRight)) {
    Matrix4 projectionRight, viewRight;
    gl->GetProjectionMatrix(1, &projectionRight);
    gl->GetViewMatrix(1, &viewRight);
    if (Has(kModelViewProjRight)) setMatrix(kModelViewProjRight, Multiply(Multiply(projectionRight, viewRight), model));
    if (Has(kModelView)) setMatrix(kModelView, Multiply(view, model));
    if (Has(kModelViewRight)) setMatrix(kModelViewRight, Multiply(viewRight, model));
  } else if (Has(kModelView)) {
    setMatrix(kModelView, Multiply(view, model));
  }
  if (Settable(kStereoInfo, gl)) {
    const bool stereo = gl->GetOption(kOptionStereo) != 0;
    const float value[2] = {stereo ? 0.5f : 0.0f, stereo ? 0.5f : 1.0f};
    fx->SetFloat2(&m_handles[kStereoInfo], value, gl, 0);
  }

  for (int i = 0; i < 4; ++i)
    if (Has(kViewToLight0 + i)) {
      const Matrix4 cascade = g_supervisor ? g_supervisor->m_viewToLight[i] : Matrix4::Identity();
      setMatrix(kViewToLight0 + i, cascade);
    }

  for (int light = 0; light < 2; ++light) {
    // Each light has four parameters in a row: its vector in object, view and world space, then
    // its colour. The enumerators must keep that order for the offsets to hold.
    const int base = light == 0 ? kLight0VecO : kLight1VecO;
    GKLight* record = gl->GetLight(light);
    // A missing light still gives a usable direction, straight up, and a black colour, so it adds
    // nothing.
    const Float3 vector = record ? record->m_pos : Float3{0, 1, 0};
    if (Has(base) || Has(base + 1) || Has(base + 2)) {
      Float3 object = TransposedRotate(model, vector);
      // The model matrix may carry a scale that would change the length; the view and world
      // vectors are sent as they are.
      NormalizeVector3(object);
      setFloat3(base, object);
      setFloat3(base + 1, Rotate(view, vector));
      setFloat3(base + 2, vector);
    }
    const Float3 colour =
        record ? Float3{record->m_lightcolor[0], record->m_lightcolor[1], record->m_lightcolor[2]} : Float3{0, 0, 0};
    setFloat3(base + 3, colour);
  }

  if (Has(kAmbientColor)) {
    Float3 ambient;
    gl->GetAmbientColor(&ambient.x, &ambient.y, &ambient.z);
    setFloat3(kAmbientColor, ambient);
  }
  if (Has(kEyePosO) || Has(kEyePosW)) {
    Float3 eye;
    gl->GetLookAt(2, &eye, nullptr, nullptr);
    // The model's translation sits in the last column and is taken off before the turn into object
    // space. For an unturned model at (3, 2, 0), an eye at (5, 2, 0) gives (2, 0, 0).
    const Float3 relative{eye.x - model.m[0][3], eye.y - model.m[1][3], eye.z - model.m[2][3]};
    setFloat3(kEyePosO, TransposedRotate(model, relative));
    setFloat3(kEyePosW, eye);
  }
  if (Settable(kTime, gl)) {
    // The clock moves by 0.001 for each bind of a program that has the parameter, not once a
    // frame, so its speed follows the number of such draws.
    const float now = AdvanceShaderTime();
    fx->SetFloat(&m_handles[kTime], &now, gl, 0);
  }
  if (Settable(kFogInfo, gl)) {
    // Stays all zero without a supervisor. Otherwise the last value is the inverse of the fog's
    // depth range: a start of 100 and an end of 300 give 0.005.
    float value[4] = {};
    if (g_supervisor) {
      const float start = g_supervisor->m_fogStart, end = g_supervisor->m_fogEnd;
      // Equal ends would divide by zero: the scale is then 0.
      value[0] = g_supervisor->m_fogDensity;
      value[1] = start;
      value[2] = end;
      value[3] = end != start ? 1.0f / (end - start) : 0.0f;
    }
    fx->SetFloat4(&m_handles[kFogInfo], value, gl, 0);
  }
  if (Settable(kFogColor, gl)) {
    float colour[4] = {};
    // Read from the driver rather than the supervisor, so a colour set for one draw through
    // SetFogColor, as DrawFogResult does, is the one sent.
    gl->GetFogColor(colour);
    fx->SetFloat4(&m_handles[kFogColor], colour, gl, 0);
  }
  if (Settable(kRefractionSourceScale, gl)) {
    const float value[2] = {1.0f, 1.0f};
    fx->SetFloat2(&m_handles[kRefractionSourceScale], value, gl, 0);
  }
}
