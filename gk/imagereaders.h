#pragma once
// The readers behind GImage::loadfile, one per file type. Each reads through
// the file layer and reports 0, or a negative value on failure.
#include "gk/gimage.h"
#include "gk/vfs.h"

int LoadPNG(GImage& image, VfsFile* file);
int LoadJPEG(GImage& image, VfsFile* file);
int LoadTGA(GImage& image, VfsFile* file);
int LoadRAW(GImage& image, VfsFile* file);
// Texture containers, held as whole files for the graphics driver.
int LoadDDS(GImage& image, VfsFile* file);
int LoadPVR(GImage& image, VfsFile* file);
int LoadKTX(GImage& image, VfsFile* file);
int LoadASTC(GImage& image, VfsFile* file);

// Shared by the readers: replaces the image's texels with a new buffer,
// zero-filled for readers that may leave texels unwritten, releasing what it
// held; false (with the reason printed) when a side is outside
// 1..ImageSideLimit().
bool AllocateTexels(GImage& image, const char* reader, int64_t width, int64_t height, int bytesPerTexel,
                    bool zeroFill = false);
