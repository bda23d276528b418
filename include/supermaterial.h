#pragma once
// The material and texture records the render core shares with the graphics
// driver: a driver reads a material's programs, textures, colours and flags
// when it draws with it. The fields are in their shared order with their
// defaults; the caches that own the records, and the two member functions
// that load through them, are the render core's (gk/supervisor/supermat.h).
#include <cstdint>

class GKEffect;
struct GKGLTexture;

// One driver texture, shared by name.
struct SuperTexture {
  GKGLTexture* handle = nullptr;  // what GKGL::CreateTexture returned; null while not loaded
  char* name = nullptr;           // owned; the key in the texture map, null when unnamed
  int32_t flags = 0;              // load flags, passed to GKGL::CreateTexture unchanged
  int32_t width = 0;              // of the image the texture was made from
  int32_t height = 0;
  int32_t references = 1;

  bool IsLoaded() const { return handle != nullptr; }
  // The driver texture, loaded first through the supervisor when there is
  // none; null when it cannot be loaded.
  GKGLTexture* GetHandle();
};

// The texture slots of a material.
enum SuperMaterialTexture : int32_t {
  kTextureBase = 0,
  kTextureBump = 1,  // the normal ("Dot3") map
  kTextureEnvironment = 2,
  kTextureIllumination = 3,
  kTextureDetailNormal = 4,
  kTextureDetailColour = 5,
  kTextureGloss = 6,
  kTextureDetailGloss = 7,
  kTextureSlots = 8,
};

// Material flag bits a driver reads.
constexpr uint32_t kMaterialBlend = 0x1;          // blending on, the bits below say how
constexpr uint32_t kMaterialAdditiveBlend = 0x2;  // G3D_ADDITIVEBLEND; also no fog colour
constexpr uint32_t kMaterialNoDepthWrite = 0x4;
constexpr uint32_t kMaterialNoDepthTest = 0x8;
constexpr uint32_t kMaterialAlphaBlend = 0x20;    // G3D_ALPHABLEND
constexpr uint32_t kMaterialBlendedBase = 0x200;  // the base map's alpha blends it over the extra colour
constexpr uint32_t kMaterialOneOneBlend = 0x400;
constexpr uint32_t kMaterialTintedBase = 0x1000;  // the base map's alpha tints it by the extra colour
constexpr uint32_t kMaterialPremultipliedBlend = 0x2000;
constexpr uint32_t kMaterialFlaggedBucket = 0x8000;
constexpr uint32_t kMaterialCullFront = 0x10000;

struct SuperMaterial {
  GKEffect* fragmentProgram = nullptr;  // not owned
  GKEffect* vertexProgram = nullptr;
  GKEffect* pairProgram = nullptr;
  SuperTexture* textures[kTextureSlots] = {};  // one reference on each
  float diffuse[4] = {1.0f, 0.6f, 0.0f, 1.0f};
  float ambient[4] = {};
  float specular[4] = {0, 0, 0, 1.0f};
  float extra[4] = {0, 0, 0, 1.0f};  // the "SomeColor" parameter
  float specularExponent = 0;
  float selfIllumination = 0;  // 1.0: fully self-lit
  float alphaReference = 0;  // of the alpha test (flag 0x10), 0 to 1
  uint32_t flags = 0;  // bit 0: translucent
  char* name = nullptr;
  int32_t references = 1;

  // Loads the driver textures its slots lack; drawing code calls it before
  // it binds the textures.
  void LoadTextures();
};
