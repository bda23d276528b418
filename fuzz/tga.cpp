// A TGA image loaded through the file layer by its extension; the same bytes
// then read as RAW texels into a record that already has its size, the one
// case in which the RAW reader fills anything.
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "gk/gimage.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile tga("fuzz.tga", data, size);
  GImage image;
  image.loadfile("fuzz.tga");

  kesfuzz::MemoryFile raw("fuzz.raw", data, size);
  GImage sized;
  sized.width = 1 + (size ? data[0] % 16 : 0);
  sized.height = 1 + (size > 1 ? data[1] % 16 : 0);
  sized.format = GIMAGE_8888;
  sized.shift = 2;
  sized.bitsPerPixel = 32;
  sized.ptr = std::malloc(static_cast<size_t>(sized.width) * static_cast<size_t>(sized.height) * 4);
  sized.loadfile("fuzz.raw");
  return 0;
}
