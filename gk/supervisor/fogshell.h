#pragma once
// A fog volume's shell is a collision model of the object engine, which
// stands above the render core: the engine registers its distance query here
// at start-up, before any fog volume is placed. One registration slot.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"

struct OBBModel;

// The squared distance from the point to the model's nearest triangle, looked
// for only below limit; closest and normal (the triangle's, in model space)
// are set when a nearer triangle is found.
using FogShellDistance = float (*)(const OBBModel* model, const Float3& position, const Matrix3& rotation,
                                   const Float3& scale, const Float3& point, Float3* closest, Float3* normal,
                                   float limit);

void SetFogShellDistance(FogShellDistance query);

// The query registered, or null (with a logged error) while none is.
FogShellDistance CurrentFogShellDistance();
