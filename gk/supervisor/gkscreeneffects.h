#pragma once
// The programs of the render core's full-screen passes: the glow blur, the
// shadow-map blur and the head-mounted display's distortion, each a vertex
// and a fragment class. Besides the effect slots each has SetTextureMatrix,
// the per-draw binding of its pass, which the passes call through the class
// they know. The vertex classes draw screen quads given in -1 to 1.
#include <cstdint>
#include <vector>

#include "gk/gkmatrix.h"
#include "include/gkeffect.h"
#include "include/gkglbuffers.h"

// The vertex format code the screen-pass vertex programs expect.
constexpr int32_t kScreenPassVertexLayout = 0x142;
// The taps a blur has offsets for: a program declaring more gets these.
constexpr int32_t kMaxBlurSamples = 4;

// The orthographic look at the screen quads: x and y kept, depth 0.24242426.
Matrix4 ScreenQuadMatrix();
// Builds a mesh part's buffers as screen-quad vertices (position, white,
// texture coordinate) and its indices; 1.
int32_t BuildScreenQuadBuffers(GKGL* gl, MeshPart* part);

class GKGlowEffect : public GKEffect {
 public:
  GKGlowEffect();
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;
  int32_t BuildVertexBuffer(GKGL* gl, MeshPart* part) override { return BuildScreenQuadBuffers(gl, part); }
  virtual void SetTextureMatrix(GKGL* gl, SuperMaterial* material);

  GKGLEffectHandle m_modelViewProj;
  std::vector<GKGLEffectHandle> m_tapOffsets;  // one per sample
  GKGLEffectHandle m_numSamples;               // first integer: the sample count
  Matrix4 m_quad = Matrix4::Identity();
};

class GKFPGlowEffect : public GKEffect {
 public:
  GKFPGlowEffect();
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;
  virtual void SetTextureMatrix(GKGL* gl, SuperMaterial* material);

  std::vector<GKGLEffectHandle> m_samplers;
  std::vector<GKGLEffectHandle> m_weights;
  std::vector<GKGLEffectHandle> m_offsets;
  GKGLEffectHandle m_numSamples;   // first integer: the sample count
  GKGLEffectHandle m_numSamplers;  // first integer: the sampler count
};

class GKShadowBlurEffect : public GKEffect {
 public:
  GKShadowBlurEffect();
  void LookupParameters(GKGL* /*gl*/) override {}
  void Release(GKGL* /*gl*/) override {}
  virtual void SetTextureMatrix(GKGL* /*gl*/, SuperMaterial* /*material*/) {}
};

class GKFPShadowBlurEffect : public GKEffect {
 public:
  GKFPShadowBlurEffect();
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;
  virtual void SetTextureMatrix(GKGL* gl, SuperMaterial* material);
  // "TexelSize" = 1 / size.
  void SetTexelSize(float size, GKGL* gl);

  GKGLEffectHandle m_baseTexture;
  GKGLEffectHandle m_texelSize;
};

class GKOculusRiftEffect : public GKEffect {
 public:
  GKOculusRiftEffect();
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;
  int32_t BuildVertexBuffer(GKGL* gl, MeshPart* part) override { return BuildScreenQuadBuffers(gl, part); }
  virtual void SetTextureMatrix(GKGL* gl, SuperMaterial* material);

  GKGLEffectHandle m_modelViewProj;
  Matrix4 m_quad = Matrix4::Identity();
};

class GKFPOculusRiftEffect : public GKEffect {
 public:
  enum Parameter { kT0, kLensCenter, kScreenCenter, kScale, kScaleIn, kHmdWarpParam, kChromAbParam, kParameterCount };
  GKFPOculusRiftEffect();
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;
  virtual void SetTextureMatrix(GKGL* gl, SuperMaterial* material);

  GKGLEffectHandle m_handles[kParameterCount];
};

// The creators of the factory table.
GKEffect* CreateGlowVPEffect();
GKEffect* CreateGlowFPEffect();
GKEffect* CreateShadowBlurVPEffect();
GKEffect* CreateShadowBlurFPEffect();
GKEffect* CreateOculusRiftVPEffect();
GKEffect* CreateOculusRiftFPEffect();
