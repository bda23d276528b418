#pragma once
// GTX texture descriptions: the text form ("GTX!") that builds one texture
// from component images, and the older binary form ("Kr4d").
#include "gk/gimage.h"
#include "gk/vfs.h"

// 0 on success, -1 on failure.
int LoadGTX(GImage& image, VfsFile* file);
