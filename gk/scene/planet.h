#pragma once
// Textured spheres of a sector background ("Sphere" and "Nebula" elements),
// and the cache of planet textures that is unloaded when the player moves to
// another group of sectors.
#include <cstddef>
#include <cstdint>

#include "gk/scene/bgbody.h"

class GKMesh;
class FXMaterial;
struct GKPrimitive;
struct SuperMaterial;
struct SuperTexture;

class Planet : public BGBody {
 public:
  // texture, illumtexture and colour may be null; rings and segments are
  // clamped to 3..255; invert mirrors the sphere in x; doubleUV doubles the
  // first texture coordinate; blend 0 none, 1 alpha, 2 additive, 3
  // premultiplied.
  Planet(const char* texture, const char* illumtexture, const Float3* colour, float radius, int32_t rings,
         int32_t segments, bool invert, bool doubleUV, int32_t blend);
  ~Planet() override;

  // Blended planets draw in pass 1, the others in pass 0.
  void Render(GKGL* gl, int pass) override;

  GKPrimitive* m_prim = nullptr;  // the mesh owns it
  GKMesh* m_mesh = nullptr;
  float m_radius = 0;
};

// The material of a planet or ring part: the effect material of a definition
// named after the texture, else a plain one with the texture and colour.
// Adds the part to the mesh, builds its buffers and registers the mesh under
// the owner's address.
struct BodyMaterial {
  FXMaterial* fx = nullptr;
  SuperMaterial* plain = nullptr;
};
BodyMaterial MakeBodyMaterial(const char* texture, const Float3* colour);
void AddBodyPart(GKMesh* mesh, GKPrimitive* prim, const BodyMaterial& material, const void* owner);
// The reverse of AddBodyPart's registration, then the mesh goes.
void ReleaseBodyMesh(GKMesh* mesh, const void* owner);

// Unloads the driver textures of every planet texture and empties the cache.
void FreeSkyBoxTextures();
// The cache, for inspection.
size_t PlanetTextureCacheSize();
bool PlanetTextureCached(const SuperTexture* texture);
