#pragma once
// Meshes by name: the registry through which every mesh of the client is
// shared, its lookup, and the freeing and rebuilding of every registered
// mesh's driver buffers around a change of the graphics device.
//
// Loading a mesh file on first use and the mesh-object factories over it
// are stand-ins until the mesh files are read: GetMesh finds only what was
// registered, and LoadMeshObject makes an object of a registered mesh.
#include <cstdint>

#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"

// What the file readers call for every mesh they make.
using MeshLoaderCallback = void (*)(GKMesh* mesh, const char* name);

// Files the mesh under the name (compared without regard to case), keeping
// the caller's reference. A name already registered keeps its first mesh:
// the warning is logged and the new mesh is not stored; false then.
bool RegisterMesh(GKMesh* mesh, const char* name);
// Removes the entry of that name without releasing its mesh (its owner
// does); false when there was none.
bool UnregisterMesh(const char* name);
// The mesh of that name with a reference for the caller; null when it is
// not registered (and, for now, whatever the file).
GKMesh* GetMesh(const char* file, const char* name, MeshLoaderCallback callback = nullptr);
// Releases every registered mesh and empties the registry.
void FreeAllMeshes();
// Builds every registered mesh's driver buffers in name order, ticking the
// loading screen; stops when the ticker answers 0.
void CreateAllMeshBuffers();
// Frees every registered mesh's driver buffers.
void FreeAllMeshBuffers();
// The number of registered names.
size_t RegisteredMeshCount();

// A mesh object of the named mesh, or null when there is no such mesh.
inline GKMeshObject* LoadMeshObject(const char* name, const char* file, uint32_t /*lodFlags*/) {
  return NewMeshObject(GetMesh(file, name), nullptr, nullptr);
}
