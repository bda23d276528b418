#pragma once
// The materials of the beams: each beam, fence and lightning bolt draws
// with an unnamed material of its own from the render core, white and
// opaque, with the beam's texture (when the render core can load it) in
// the base slot.
#include <cstdint>

struct SuperMaterial;

// A new unnamed material of the flags holding the texture of that name
// (loaded with flags 1); null while there is no render core.
SuperMaterial* NewBeamMaterial(const char* textureName, uint32_t flags);
// Drops one holder's reference; the last gives the material back to the
// render core. material becomes null.
void ReleaseBeamMaterial(SuperMaterial*& material);
// The base texture becomes the one of that name: the new texture is taken
// before the old one is released, so the same name never drops it.
void SwapBeamTexture(SuperMaterial* material, const char* textureName);
