#pragma once
// The adapter's wide description as narrow (UTF-8) text.
#include <cstddef>
#include <string>

#include "platform/d3d11/comtypes.h"

namespace rastermill {

// Up to the terminator (or the array's end), at most maxBytes bytes of whole
// characters.
std::string NarrowText(const WCHAR* text, size_t units, size_t maxBytes);
// ASCII letters made capitals.
std::string UpperCase(std::string text);

}  // namespace rastermill
