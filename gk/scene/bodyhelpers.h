#pragma once
// Small services the background bodies share: the current driver, new
// unnamed materials, texture references, and meshes given to the registry
// under their address.
#include <cstdint>

class GKGL;
class GKMesh;
struct SuperMaterial;
struct SuperTexture;

namespace bodies {

// A new unnamed material the caller owns.
SuperMaterial* NewMaterial();
// Drops one reference of a texture (nothing for null).
void ReleaseTexture(SuperTexture* texture);
// The named texture with a reference for the caller, or null.
SuperTexture* GetTexture(const char* name, int32_t flags);
// Loads the driver texture of a record lacking one.
void LoadTexture(SuperTexture* texture);
// Registers the mesh under prefix + its address, the registry holding a
// reference of its own; the reverse drops that reference.
void RegisterByAddress(GKMesh* mesh, const char* prefix, const void* address);
void UnregisterByAddress(GKMesh* mesh, const char* prefix, const void* address);
// The truncated integer of value x 255, kept to its low byte (0 for values
// no integer holds).
uint8_t ColourByte(float value);
// Clamps a sphere's rings or segments to 3..255, logging a change.
int32_t ClampSphereCount(int32_t value, const char* what);

}  // namespace bodies
