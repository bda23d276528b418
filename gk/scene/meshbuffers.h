#pragma once
// Stand-in for the mesh registry's driver buffers: no mesh holds driver
// buffers yet, so there is nothing to free before a driver change and
// nothing to make again after a device reset. The mesh registry replaces
// this header.
#include "gk/standins.h"

// Frees the driver buffers of every mesh; they are made again on the next draw.
inline void FreeAllMeshBuffers() {}
// Makes the driver buffers of every registered mesh again, ticking the
// loading screen.
inline void CreateAllMeshBuffers() { NoteStandInCall("CreateAllMeshBuffers"); }
