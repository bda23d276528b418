// GTX texture descriptions, text ("GTX!") and binary ("Kr4d"), loaded through
// the file layer; text descriptions may name the components the target
// offers ("c/rgb.png" and the others of fuzz/support/gtxcomponents.h),
// descriptions themselves, or the description being loaded.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/gtxcomponents.h"
#include "gk/gimage.h"
#include "gk/vfs.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  for (const auto& [name, bytes] : kesfuzz::GtxComponents()) VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fuzz.gtx", data, size);
  GImage image;
  image.loadfile("fuzz.gtx");
  return 0;
}
