#pragma once
// The gafgl2 mesh file: a chunked file of materials and named objects, each
// object a list of triangle primitives, attachment points and optionally
// progressive level-of-detail data. Every object read becomes a plain mesh
// with its driver buffers built and goes to the callback.
#include <cstdint>

#include "gk/scene/gafman.h"

struct SuperTexture;

// Reads the whole file; every mesh goes to the callback (RegisterMesh when
// null) with its creation reference. Returns the object named `name`
// (compared case-sensitively; the callback's copy), or null. Without a name,
// null after every object went to the callback. With `bytesRead`, the
// number of the file's bytes read is written there.
GKMesh* LoadGKMeshes(const char* name, const char* file, int reserved, MeshLoaderCallback callback,
                     size_t* bytesRead = nullptr);

// The same over bytes already in memory; `file` only names them in messages.
GKMesh* LoadGKMeshesFromMemory(const char* name, const char* file, const uint8_t* data, size_t size,
                               MeshLoaderCallback callback);

// A mesh texture: "textures/" + name, then with the other image extensions,
// then under "temp/", last "pvrtextures/" as ".pvr"; flag 4 is added for a
// name containing "cubemap". Null when none loads.
SuperTexture* FindMeshTexture(const char* name, int flags);
