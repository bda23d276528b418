#pragma once
// GTX texture descriptions: the text form ("GTX!") that builds one texture
// from component images, and the older binary form ("Kr4d").
#include <cstddef>
#include <cstdint>

#include "gk/gimage.h"
#include "gk/vfs.h"

// 0 on success, -1 on failure.
int LoadGTX(GImage& image, VfsFile* file);
// The component files the last outermost description loaded on this thread
// (a description past 256 of them fails).
size_t GTXComponentLoads();
// The texels the readers and decoders made for the last outermost
// description on this thread (a description whose components would make
// more than a pair of the largest images with all their levels fails).
uint64_t GTXComponentTexels();
// For the image readers: counts the texels a reader is about to make
// against the description being loaded on this thread; false, with the
// reason printed, when they would pass its budget. Outside a description,
// always true.
bool GTXTakeTexels(uint64_t texels);
