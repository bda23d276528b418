#pragma once
// Allocation that never hands a null pointer back: an exhausted heap is
// reported and becomes the fatal integer code 5 (out of memory), thrown.
#include <cstddef>

constexpr int kFatalOutOfMemory = 5;

// An uninitialised block released with free().
void* gkmalloc(size_t size);
// A heap copy released with free(); null in, null out.
char* gkstrdup(const char* text);
