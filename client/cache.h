#pragma once
// Stand-in for the resource lists the session keeps loaded: the lists are
// not read yet, so each preload finds nothing to do. Resource list caching
// replaces this header and cache.cpp in place.

// 1 when the list is done or absent, 0 when the progress screen asked to stop.
int PreloadCachedImages();
int PreloadCachedTextures();
int PreloadCachedObjects();
// Release what the preloads took.
void UnloadCachedTextures();
void UnloadCachedImages();
