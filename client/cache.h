#pragma once
// The resource lists the session keeps loaded from its start to its end:
// the effects database's lists "CachedImages", "CachedTextures" and
// "CachedObjects", one resource per row (column 1 its name, column 2 the
// texture flags or the mesh loader's second argument). Game thread only.

// 1 when the list is done or absent, 0 when the progress screen asked to
// stop (nothing already loaded is released then).
int PreloadCachedImages();
int PreloadCachedTextures();
// Also creates every effect prototype once the rows are done.
int PreloadCachedObjects();
// Release what the preloads took, walking the lists in the same order.
void UnloadCachedTextures();
void UnloadCachedImages();
