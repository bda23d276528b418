#pragma once
// Meshes by name: the registry through which every mesh of the client is
// shared, its lookup, and the freeing and rebuilding of every registered
// mesh's driver buffers around a change of the graphics device.
// A mesh not yet registered is loaded from its file on first use: a GAF
// pack (".gaf"), a level-of-detail list (".lod") or a gafgl2 file.
#include <cstddef>
#include <cstdint>

#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"

// What the file readers call for every mesh they make.
using MeshLoaderCallback = void (*)(GKMesh* mesh, const char* name);

// Files the mesh under the name (compared without regard to case), keeping
// the caller's reference. A name already registered keeps its first mesh:
// the warning is logged and the new mesh is not stored; false then.
bool RegisterMesh(GKMesh* mesh, const char* name);
// The readers' default callback: RegisterMesh, releasing without a warning
// a mesh whose name is taken (a file read again for another name holds the
// registered ones).
void RegisterOrReleaseMesh(GKMesh* mesh, const char* name);
// The mesh a reader hands back for `mesh` given to `callback`: with the
// default callback, the registered mesh of that name (no reference added).
GKMesh* LoadedMesh(GKMesh* mesh, const char* name, MeshLoaderCallback callback);
// Removes the entry of that name without releasing its mesh (its owner
// does); false when there was none.
bool UnregisterMesh(const char* name);
// The mesh of that name with a reference for the caller: the registered one
// (any case), else the file is loaded by the reader its name calls for,
// every mesh in it going to the callback (RegisterMesh when null). Null
// without a file or when the file has no such mesh.
GKMesh* GetMesh(const char* file, const char* name, MeshLoaderCallback callback = nullptr);
// Loads every record of a ".lod" list; the first record's mesh (no
// reference added), or null when the list cannot be opened or is empty.
GKMesh* LoadLODList(const char* file, MeshLoaderCallback callback);
// A mesh object of the list's meshes, one level of detail per record; null
// when the list cannot be opened.
GKMeshObject* LoadLODMeshObject(const char* lodfile);
// The registered mesh of that name (any case) with a reference for the
// caller; null when there is none. Never reads a file.
GKMesh* FindRegisteredMesh(const char* name);
// Releases every registered mesh and empties the registry.
void FreeAllMeshes();
// Builds every registered mesh's driver buffers in name order, ticking the
// loading screen; stops when the ticker answers 0.
void CreateAllMeshBuffers();
// Frees every registered mesh's driver buffers.
void FreeAllMeshBuffers();
// The number of registered names.
size_t RegisteredMeshCount();

// A mesh object of the named mesh (with "_lod1"/"_lod2" variants from the
// sibling files for flag bits 0 and 1), its sub-mesh attachments loaded as
// children at their poses; null when there is no such mesh.
GKMeshObject* LoadMeshObject(const char* name, const char* file, uint32_t lodFlags);

// What one load did: a request from outside (any of the loaders above) with
// everything it led to, attachments and the lists' records included.
struct MeshLoadWork {
  size_t objects = 0;      // mesh objects built
  size_t listReads = 0;    // ".lod" lists read
  size_t fileReads = 0;    // mesh files and packs read
  size_t attachments = 0;  // sub-mesh attachment records of the meshes it built objects of, each mesh once
  size_t bytesRead = 0;    // bytes of those lists, files and packs, each read counted
};
// A load stops at these, with one notice each, keeping what it built: far
// above any real model, they hold what a few kilobytes of attachments or
// lists naming each other can make a load do.
inline constexpr size_t kMeshLoadObjectLimit = 4096;
// A load also stops at this many objects for its top mesh and for each
// sub-mesh attachment record its meshes hold. A model's tree is its top
// object and one object for each use of a record: a real model uses each
// record once, or a few times where a part it repeats has parts of its own
// (four turrets of one mesh with two barrels each are 13 objects of 6
// records). Only records repeated level under level multiply past that,
// and every world object of a class copies its class's whole tree and
// draws it every frame, so a tree many times its records would cost a
// busy sector that many times over. Held to this, N world objects of a
// class cost at most N times a few objects for every record their file
// holds, what a real model of the file's size costs.
inline constexpr size_t kMeshLoadObjectsPerAttachment = 8;
inline constexpr size_t kMeshLoadListReadLimit = 256;
inline constexpr size_t kMeshLoadFileReadLimit = 256;
// A read costs what it reads: a pack is read again for every name asked of
// it (and a mesh file for every name it lacks), so 256 reads of a 256 KiB
// pack made one load read 64 MiB. A list or file is read only while the
// load has read fewer bytes than this, so a load reads at most this plus
// its last file (which may be as large as a mesh file may be). The sample
// models' files are a few kilobytes, and a model's files are each read
// once: no real model comes near it.
inline constexpr size_t kMeshLoadByteLimit = size_t{16} << 20;
// The work of the last load that ended.
MeshLoadWork LastMeshLoadWork();
