#pragma once
// The vertex-program effects' base: the parameters a vertex program may
// declare, looked up once after each compile and set before each draw from
// the GKGL's matrices, lights, ambient colour and fog, the material and the
// supervisor's state. Only parameters the compiled program has are set.
#include <atomic>
#include <cstdint>

#include "include/gkeffect.h"
#include "include/gkglbuffers.h"

class GKBaseVPEffect : public GKEffect {
 public:
  // The parameters, by their mask bit number.
  enum Parameter : int {
    kModelViewProj = 0,
    kModelView,
    kView,
    kProj,
    kModelViewProjRight,
    kModelViewRight,
    kStereoInfo,
    kModel,
    kModelInverseTranspose,
    kModelArray,
    kModelInverseTransposeArray,
    kViewToLight0,  // ... 3
    kLight0VecO = kViewToLight0 + 4,
    kLight0VecV,
    kLight0VecW,
    kLight0Color,
    kLight1VecO,
    kLight1VecV,
    kLight1VecW,
    kLight1Color,
    kDiffuseMaterial,
    kSpecularMaterial,
    kAmbientColor,
    kIllumMaterial,
    kEyePosO,
    kEyePosW,
    kTime,
    kFogInfo,
    kFogColor,
    kRefractionSourceScale,
    kParameterCount,
  };
  static_assert(kParameterCount == 33);
  // The largest instance count an instancing program's arrays are searched for.
  static constexpr int32_t kMaxInstances = 40;

  void BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) override;
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;

  bool Has(int parameter) const { return (m_mask >> parameter) & 1u; }
  const GKGLEffectHandle& Handle(int parameter) const { return m_handles[parameter]; }
  uint64_t Mask() const { return m_mask; }

 protected:
  // Looks one name up into the slot and sets its bit when the handle is valid.
  void Lookup(int parameter, const char* name);
  // True when the parameter may be set on the driver effect.
  bool Settable(int parameter, GKGL* gl) const;

  GKGLEffectHandle m_handles[kParameterCount];
  uint64_t m_mask = 0;
};

// The value "time" carries: every program shares it, and each set advances
// it by 0.001 first. Shadow workers bind programs too, so it is atomic.
float AdvanceShaderTime();
float ShaderTime();
void ResetShaderTime();
