#pragma once
// The image widgets each hold one reference on every texture they show,
// taken from and given back to the render core's texture cache.
#include "include/supermaterial.h"

// Makes slot hold texture: a reference is added to the new one before the
// former one is released, so setting the same texture again keeps it.
void HoldTexture(SuperTexture*& slot, SuperTexture* texture);

// A texture from the render core's cache with the caller's reference, or
// null for a null or empty name, without a render core, or when the cache
// cannot make one.
SuperTexture* LoadCachedTexture(const char* name, int32_t flags);

// Gives back a reference taken with LoadCachedTexture.
void ReleaseCachedTexture(SuperTexture* texture);
