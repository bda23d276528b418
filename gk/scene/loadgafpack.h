#pragma once
// GAF mesh packs (".gaf"): a version text, optionally a table of named
// meshes, a material table and mesh records. The reader returns the one mesh
// asked for, or a small default sphere when the pack holds none.
#include <cstddef>
#include <cstdint>

#include "gk/scene/gafman.h"

// Reads the pack and hands the mesh (or the default sphere) to the callback
// (RegisterMesh when null) under the requested name, then returns it; null
// for a version text that is none of the four. With `bytesRead`, the number
// of the pack's bytes read is written there.
GKMesh* LoadGAFPack(const char* name, const char* file, int reserved, MeshLoaderCallback callback,
                    size_t* bytesRead = nullptr);
// What a pack's scan for its mesh record did: the records it tried, the
// bytes it read in all (a byte read twice counts twice), the vertices the
// records made (refused ones' included) and the cached materials its
// material records were compared with.
struct GafPackScan {
  size_t attempts = 0;
  size_t bytes = 0;
  size_t vertices = 0;
  size_t cacheCompares = 0;
};
// The same over bytes in memory; `file` names them in messages. With `scan`,
// what the scan did is written there.
GKMesh* LoadGAFPackFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                              MeshLoaderCallback callback, GafPackScan* scan = nullptr);
// A new mesh: a sphere of radius 2 in a white, self-lit, unnamed material.
GKMesh* MakeDefaultSphereMesh();
// Pack materials live in the supervisor's material map under names of this
// prefix; material names read from mesh files never take it.
constexpr char kGafPackMaterialPrefix[] = "#gafpack:";
// The number of materials the shared pack-material cache holds.
size_t GAFMaterialCacheSize();
// Releases the cache's reference of every cached material and empties it
// (shutdown, tests).
void FreeGAFMaterialCache();
