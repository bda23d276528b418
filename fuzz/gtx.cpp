// GTX texture descriptions, text ("GTX!") and binary ("Kr4d"), loaded through
// the file layer; text descriptions may name the components the target
// offers ("c/rgb.png" and the others of fuzz/support/gtxcomponents.h),
// descriptions themselves, or the description being loaded. What loads is
// then used as the render core and the scripts use images: copied, handed
// over, rescaled, decoded, and loaded again into the record that holds it.
// However its descriptions nest, one load makes no more texels than a pair
// of the largest images with all their levels.
#include "gk/gtx.h"

#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/gtxcomponents.h"
#include "fuzz/support/reach.h"
#include "gk/gimage.h"
#include "gk/vfs.h"

namespace {

bool SameHeader(const GImage& a, const GImage& b) {
  return a.format == b.format && a.bitsPerPixel == b.bitsPerPixel && a.shift == b.shift && a.width == b.width &&
         a.height == b.height && a.count == b.count && a.flags == b.flags && a.quality == b.quality &&
         std::memcmp(&a.gtxValue, &b.gtxValue, sizeof a.gtxValue) == 0;
}

// A copy holds what its source holds, element by element for an array.
void CheckCopy(const GImage& copy, const GImage& source) {
  if (!SameHeader(copy, source)) kesfuzz::Fault("gtx: a copy's header differs from its image's");
  if (!source.ptr) return;
  if (source.format == GIMAGE_ARRAY) {
    const auto* from = static_cast<const GImage*>(source.ptr);
    const auto* to = static_cast<const GImage*>(copy.ptr);
    const int32_t n = GImageArrayLength(from);
    if (!to || GImageArrayLength(to) != n) kesfuzz::Fault("gtx: a copied array has another length");
    for (int32_t i = 0; i < n; ++i) CheckCopy(to[i], from[i]);
    return;
  }
  const uint64_t bytes = GImagePixelBytes(source);
  if (bytes > 0 && (!copy.ptr || std::memcmp(copy.ptr, source.ptr, bytes) != 0))
    kesfuzz::Fault("gtx: a copy's texels differ from its image's");
}

void UseImage(const GImage& image) {
  GImage copy;
  copy.CopyFrom(image);
  CheckCopy(copy, image);
  copy.CopyFrom(image);  // over what the record holds already
  CheckCopy(copy, image);

  GImage taken;
  taken.TakeFrom(copy);
  if (copy.ptr || copy.palette) kesfuzz::Fault("gtx: an image handed over kept its texels");
  // Half the size and one more texel each way, where the format rescales.
  const int32_t w = taken.width / 2 + 1, h = taken.height / 2 + 1;
  const void* before = taken.ptr;
  const int32_t oldWidth = taken.width, oldHeight = taken.height;
  const uint32_t oldFlags = taken.flags;
  const bool sameSize = w == oldWidth && h == oldHeight;
  if (taken.Resize(w, h) == 0 && !sameSize) {
    if (taken.width != w || taken.height != h || GImageLevelCount(taken.flags) != 1)
      kesfuzz::Fault("gtx: a rescaled image does not have the size asked for");
  } else if (taken.ptr != before || taken.width != oldWidth || taken.height != oldHeight || taken.flags != oldFlags) {
    kesfuzz::Fault("gtx: a rescale that was refused, or had nothing to do, changed the image");
  }
  // A copy into an array record leaves it as it is.
  if (image.format == GIMAGE_ARRAY) {
    GImage array;
    array.CopyFrom(image);
    const void* items = array.ptr;
    array.CopyFrom(taken);
    if (array.ptr != items || array.format != GIMAGE_ARRAY) kesfuzz::Fault("gtx: a copy into an array replaced it");
  }
  if (image.format == GIMAGE_DDS) {
    GImage decoded;
    decoded.CopyFrom(image);
    decoded.DecompressDDS();
  }
}

// A pair of the largest images the target takes, each with its levels down
// to 1 x 1.
uint64_t PairOfTheLargest() {
  uint64_t texels = 0;
  for (uint64_t side = kesfuzz::kGtxImageSide; side >= 1; side /= 2) texels += side * side;
  return 2 * texels;
}

void CheckTexels() {
  if (GTXComponentTexels() > PairOfTheLargest())
    kesfuzz::Fault("gtx: one load made %llu texels, more than a pair of the largest images (%llu)",
                   static_cast<unsigned long long>(GTXComponentTexels()),
                   static_cast<unsigned long long>(PairOfTheLargest()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  SetImageSideLimitForTests(kesfuzz::kGtxImageSide);
  for (const auto& [name, bytes] : kesfuzz::GtxComponents()) VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  kesfuzz::MemoryFile file("fuzz.gtx", data, size);
  GImage image;
  const int loaded = image.loadfile("fuzz.gtx");
  CheckTexels();
  if (loaded < 0) return 0;
  UseImage(image);
  image.loadfile("fuzz.gtx");
  CheckTexels();
  return 0;
}
