#pragma once
// Collision models drawn as flat-shaded triangles, each model in a colour of
// its own, for looking at them in the running game.
#include "gk/scene/gkmesh.h"
#include "include/gkprimitive.h"
#include "objectengine/obbmodel.h"

// The hue in degrees of the next model's colour; it advances by 19 per model.
extern int g_obb_display_hue;

// A new mesh (reference count 1, owned by the caller), or null for no model.
GKMesh* MakePrimFromOBB(const OBBModel* model);
// Fills an indexed triangle list with the model's faces, three vertices each;
// false (the primitive untouched) for more faces than 16-bit indices reach,
// or when the arrays cannot be had.
bool FillPrimFromOBB(const OBBModel& model, GKPrimitive& prim);
