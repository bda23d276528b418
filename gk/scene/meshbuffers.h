#pragma once
// Stand-in for the mesh registry's driver buffers: no mesh holds driver
// buffers yet, so there is nothing to free before a driver change. The mesh
// registry replaces this header.

// Frees the driver buffers of every mesh; they are made again on the next draw.
inline void FreeAllMeshBuffers() {}
