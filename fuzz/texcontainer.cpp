// Texture containers (DDS, KTX, PVR, ASTC) loaded through the file layer by
// extension, the extension picked by the file's magic as a packager would
// name it; a DDS is then decoded in software as the program does when the
// graphics driver cannot take its blocks.
#include <cstring>

#include "fuzz/support/fuzzsupport.h"
#include "gk/gimage.h"

namespace {

const char* ExtensionFor(const uint8_t* data, size_t size) {
  static const uint8_t kKtx[4] = {0xAB, 'K', 'T', 'X'};
  static const uint8_t kAstc[4] = {0x13, 0xAB, 0xA1, 0x5C};
  static const char* const kAny[4] = {"fuzz.dds", "fuzz.ktx", "fuzz.pvr", "fuzz.astc"};
  if (size < 4) return kAny[size % 4];
  if (std::memcmp(data, "DDS ", 4) == 0) return "fuzz.dds";
  if (std::memcmp(data, "PVR!", 4) == 0) return "fuzz.pvr";
  if (std::memcmp(data, kKtx, 4) == 0) return "fuzz.ktx";
  if (std::memcmp(data, kAstc, 4) == 0) return "fuzz.astc";
  return kAny[data[size - 1] % 4];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = ExtensionFor(data, size);
  kesfuzz::MemoryFile file(name, data, size);
  GImage image;
  if (image.loadfile(name) < 0) return 0;
  if (image.format == GIMAGE_DDS) image.DecompressDDS();
  return 0;
}
