
/*
 * Fills a picture record from a named file. loadfile opens the file, picks a reader by extension,
 * hands it the record and the open file, and closes the file itself afterwards; a negative result
 * makes it drop the texels and clear the sizes. AllocateTexels gives a record its texel buffer,
 * after checking the requested sizes against the side limit and the texel budget.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/gtx.h"
#include "gk/imagereaders.h"
#include "gk/vfs.h"
#include "platform/cnames.h"

namespace {

using Reader = int (*)(GImage&, VfsFile*);

struct ExtensionReader {
  const char* extension;
  Reader read;
};

const ExtensionReader kReaders[] = {
    {".jpg", LoadJPEG}, {".png", LoadPNG},   {".gtx", LoadGTX}, {".dds", LoadDDS}, {".pvr", LoadPVR},
    {".ktx", LoadKTX},  {".astc", LoadASTC}, {".tga", LoadTGA}, {".raw", LoadRAW},
};

}  // namespace

// The sizes arrive as 64-bit values, so a huge one meets the limit before it is narrowed. The old
// buffer is freed only after both refusals, so a refused record keeps its texels.
bool AllocateTexels(GImage& image, const char* reader, int64_t width, int64_t height, int bytesPerTexel,
                    bool zeroFill) {
  const int32_t limit = ImageSideLimit();
  if (width < 1 || height < 1 || width > limit || height > limit) {
    std::printf("%s: an image of %lld x %lld texels is refused.\n", reader, static_cast<long long>(width),
                static_cast<long long>(height));
    return false;
  }
  // A component of a texture description counts against the description's budget.
  if (!GTXTakeTexels(static_cast<uint64_t>(width) * static_cast<uint64_t>(height))) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerTexel);
  void* texels = gkmalloc(bytes);
  if (zeroFill) std::memset(texels, 0, bytes);
  std::free(image.ptr);  // never an array here: loadfile releases those first
  image.ptr = texels;
  // The new buffer holds one level, whatever a freed record still recorded.
  image.flags &= ~kGImageLevelMask;
  return true;
}

int GImage::loadfile(const char* name) {
  VfsFile* file = VfsOpen(name, "rb", nullptr);
  if (!file) return -1;
  // No reader can reuse an array's records as texels.
  if (format == GIMAGE_ARRAY) Free();
  int result = -1;
  // The last dot counts and is part of the match, letter case aside: "a.b.PNG" gives ".PNG" and
  // finds LoadPNG.
  const char* dot = std::strrchr(name, '.');
  Reader read = nullptr;
  if (dot) {
    for (const ExtensionReader& r : kReaders)
      if (plat::CEqualNoCase(dot, r.extension)) read = r.read;
  }
  if (read)
    result = read(*this, file);
  else
    std::printf("GImage::loadfile(\"%s\"): Unknown extension.\n", name);
  VfsClose(file);
  if (result < 0) {
    std::printf("GImage::loadfile(\"%s\"): Failed to load image.\n", name);
    width = 0;
    height = 0;
    bitsPerPixel = 0;
    // A reader can change the record's format before it fails, so the release goes by the format
    // as it is now.
    if (format == GIMAGE_ARRAY)
      DeleteGImageArray(static_cast<GImage*>(ptr));
    else
      std::free(ptr);
    ptr = nullptr;
  }
  return result;
}
