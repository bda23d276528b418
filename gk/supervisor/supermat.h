#pragma once
// Shared, reference-counted materials and textures. The records themselves
// are shared with the graphics driver (include/supermaterial.h). Stand-in
// until the render core's material and texture caches are built; the caches
// and the loading replace this header.
#include "include/supermaterial.h"
