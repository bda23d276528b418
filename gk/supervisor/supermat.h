#pragma once
// Shared, reference-counted materials and textures. Stand-in until the render
// core's material and texture caches are built: the records in their field
// order with their defaults; the caches and the loading replace this header.
#include <cstdint>

class GKEffect;
struct GKGLTexture;

// One driver texture, shared by name.
struct SuperTexture {
  GKGLTexture* handle = nullptr;  // what GKGL::CreateTexture returned; null while not loaded
  char* name = nullptr;
  int32_t flags = 0;  // load flags, passed to GKGL::CreateTexture unchanged
  int32_t width = 0;
  int32_t height = 0;
  int32_t references = 1;

  bool IsLoaded() const { return handle != nullptr; }
};

// The texture slots of a material.
enum SuperMaterialTexture : int32_t {
  kTextureBase = 0,
  kTextureBump = 1,  // the normal ("Dot3") map
  kTextureEnvironment = 2,
  kTextureIllumination = 3,
  kTextureSlots = 8,
};

struct SuperMaterial {
  GKEffect* fragmentProgram = nullptr;  // not owned
  GKEffect* vertexProgram = nullptr;
  GKEffect* pairProgram = nullptr;
  SuperTexture* textures[kTextureSlots] = {};  // one reference on each
  float diffuse[4] = {1.0f, 0.6f, 0.0f, 1.0f};
  float ambient[4] = {};
  float specular[4] = {0, 0, 0, 1.0f};
  float extra[4] = {0, 0, 0, 1.0f};
  float specularExponent = 0;
  float selfIllumination = 0;
  int32_t reserved = 0;
  uint32_t flags = 0;  // bit 0: translucent
  char* name = nullptr;
  int32_t references = 1;
};
