#pragma once
// Stand-in for the mesh registry: no mesh is registered yet. The scene
// subsystem replaces this header.
#include "gk/standins.h"

// Frees every registered mesh.
inline void FreeAllMeshes() { NoteStandInCall("FreeAllMeshes"); }
