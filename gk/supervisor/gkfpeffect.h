#pragma once
// The fragment-program effect: before each draw it puts the material's
// textures, the shadow maps and the generated lookup textures on texture
// stages, and sets the gathered lights' arrays, the hardware lights, the
// colours, fog, shadow and ambient-occlusion constants. Only parameters the
// compiled program has are set.
#include <cstdint>
#include <memory>

#include "include/gkeffect.h"
#include "include/gkglbuffers.h"

struct SuperTexture;

class GKFPEffect : public GKEffect {
 public:
  // The parameters, by their mask bit number (the first 32 bits are the
  // first word, the rest the second).
  enum Parameter : int {
    kBaseTexture = 0,
    kEnvTexture,
    kDot3Texture,
    kIllumTexture,
    kDetailNormalTexture,
    kDetailColorTexture,
    kGlossTexture,
    kDetailGlossTexture,
    kShadowMap0,  // ... 3
    kShadowCascadeSliceDistances = kShadowMap0 + 4,
    kShadowParams,
    kShadowBias,
    kPoissonKernelSizes,
    kNormalizer,
    kSomeColor,
    kAmbientColor,
    kSpecularColor,
    kSpecularColorXLight0Color,
    kSpecularTexture1D,
    kSpecularTexture,
    kLight0Color,
    kLight0VecO,
    kLight0VecV,
    kLight1Color,
    kLight1VecO,
    kLight1VecV,
    kFogColor,
    kEnvTexSize,
    kEyePositionW,
    kModelInverseTranspose,
    kModelInverseTransposeArray,
    kSomeColorArray,
    kLightsPosition,
    kLightsDirection,
    kLightsColor,
    kLightsFalloffParams,
    kShadowScale,
    kShadowOffset,
    kRandomTexture,
    kSsaoTexture,
    kSsaoParams,
    kInvScreenSize,
    kParameterCount,
  };
  static_assert(kParameterCount == 45);
  static_assert(kModelInverseTranspose == 32);
  // The largest instance count an instancing program's arrays are searched for.
  static constexpr int32_t kMaxInstances = 40;
  // The shadow cascades a program may read.
  static constexpr int32_t kCascades = 4;

  GKFPEffect();
  ~GKFPEffect() override;

  void BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) override;
  void LookupParameters(GKGL* gl) override;
  void Release(GKGL* gl) override;

  bool Has(int parameter) const { return (m_mask >> parameter) & 1u; }
  const GKGLEffectHandle& Handle(int parameter) const { return m_handles[parameter]; }
  uint64_t Mask() const { return m_mask; }
  // Elements of the light arrays (0 when the program has none).
  int32_t LightArrayElements() const { return m_lightElements; }
  SuperTexture* RandomTexture() const { return m_randomTexture; }
  // Lets go of the random-noise texture.
  void ReleaseRandomTexture();

 private:
  struct LightElement {
    float v[4];
  };
  void Lookup(int parameter, const char* name);
  bool Settable(int parameter, GKGL* gl) const;
  void FreeLightArrays();
  void BindLightArrays(GKGL* gl, int32_t index);
  void BindTextures(GKGL* gl, SuperMaterial* material);
  void BindShadowConstants(GKGL* gl);
  void BindLights(GKGL* gl, SuperMaterial* material);

  GKGLEffectHandle m_handles[kParameterCount];
  std::unique_ptr<LightElement[]> m_positions, m_directions, m_colours, m_falloff;
  int32_t m_lightElements = 0;
  SuperTexture* m_randomTexture = nullptr;  // one reference
  uint64_t m_mask = 0;
};

// The creator of the factory table.
GKEffect* CreateGenericFPEffect();
