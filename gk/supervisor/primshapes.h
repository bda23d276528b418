#pragma once
// Procedural shapes written into a GKPrimitive: an open cylinder, a flat or
// conical ring, a two-sided quad and a latitude/longitude sphere. Each builder
// sets the type, the counts and the arrays (from gkmalloc, owned by the
// primitive); the material and other fields stay the caller's. Arrays that a
// reused primitive still holds are released first.
#include <cstdint>

#include "include/gkprimitive.h"

// Triangle strip of 4n + 4 vertices: the tube's outside, then the same band
// wound the other way. Texture coordinates, no normals.
void MakeCylinderPrimitive(float radius, float height, int32_t segments, GKPrimitive* primitive);
// Indexed triangle list of 4n + 4 vertices and 12n indices: a band from
// radius b at height z to radius a at height 0, visible from both sides.
void MakeRingPrimitive(float radiusA, float radiusB, float z, int32_t segments, GKPrimitive* primitive);
// Triangle strip of 8 vertices: the front and the back face of a quad.
void MakeQuadPrimitive(float width, float height, GKPrimitive* primitive);
// Indexed triangle strip of (slices + 1) x (stacks + 1) vertices and
// slices x (stacks + 1) x 2 indices.
void MakeSpherePrimitive(float radius, int32_t slices, int32_t stacks, int32_t withNormals, int32_t withTexCoords,
                         GKPrimitive* primitive);
