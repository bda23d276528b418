// A PNG image loaded through the file layer by its extension, as the
// program loads every picture.
#include "fuzz/support/fuzzsupport.h"
#include "gk/gimage.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fuzz.png", data, size);
  GImage image;
  image.loadfile("fuzz.png");
  return 0;
}
