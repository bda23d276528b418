#pragma once
// GTX texture descriptions: the text form ("GTX!") that builds one texture
// from component images, and the older binary form ("Kr4d").
#include <cstddef>

#include "gk/gimage.h"
#include "gk/vfs.h"

// 0 on success, -1 on failure.
int LoadGTX(GImage& image, VfsFile* file);
// The component files the last outermost description loaded on this thread
// (a description past 256 of them fails).
size_t GTXComponentLoads();
