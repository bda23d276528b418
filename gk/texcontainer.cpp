// Texture containers (DDS, PVR, KTX, ASTC): the header is checked and the
// whole file held in the image, so the graphics driver can upload the
// compressed data as it stands.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gk/bytes.h"
#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/imagereaders.h"

namespace {

constexpr size_t kDDSHeader = 128;
constexpr size_t kPVRHeader = 52;
constexpr size_t kKTXHeader = 64;
constexpr size_t kASTCHeader = 16;

using gkbytes::LoadLE32;

inline uint32_t Le24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// Reads the file's first bytes into a zero-filled header.
void ReadHeader(VfsFile* file, uint8_t* header, size_t size) {
  std::memset(header, 0, size);
  VfsRead(header, size, file);
}

// Holds the whole file, header included, in the image.
int HoldWholeFile(GImage& image, VfsFile* file, int32_t format, const char* reader) {
  const int64_t size = VfsSize(file);
  if (size < 0 || size > INT32_MAX) {
    std::printf("%s: a file of %lld bytes is refused.\n", reader, static_cast<long long>(size));
    return -1;
  }
  VfsSeek(file, 0, SEEK_SET);
  auto* data = static_cast<uint8_t*>(gkmalloc(size ? static_cast<size_t>(size) : 1));
  const size_t got = VfsRead(data, static_cast<size_t>(size), file);
  std::free(image.ptr);
  image.ptr = data;
  image.count = static_cast<int32_t>(got);
  image.format = format;
  image.bitsPerPixel = 24;
  image.shift = 2;
  return 0;
}

void SetLevels(GImage& image, uint32_t levels) {
  image.flags = (image.flags & ~kGImageLevelMask) | GImageLevelFlags(levels);
}

// A container whose header gives height, width and level count as 32-bit
// words at fixed offsets.
struct PlainHeader {
  const char* magic;
  size_t size;
  int32_t format;
  const char* reader;
  size_t heightAt, widthAt, levelsAt;
};

int LoadPlain(GImage& image, VfsFile* file, const PlainHeader& k) {
  uint8_t h[kDDSHeader];
  ReadHeader(file, h, k.size);
  if (std::memcmp(h, k.magic, 4) != 0) return -1;
  if (HoldWholeFile(image, file, k.format, k.reader) != 0) return -1;
  image.height = static_cast<int32_t>(LoadLE32(h + k.heightAt));
  image.width = static_cast<int32_t>(LoadLE32(h + k.widthAt));
  SetLevels(image, LoadLE32(h + k.levelsAt));
  return 0;
}

}  // namespace

int LoadDDS(GImage& image, VfsFile* file) {
  return LoadPlain(image, file, {"DDS ", kDDSHeader, GIMAGE_DDS, "LoadDDS", 12, 16, 28});
}

// The system's own PVR variant: "PVR!", not the standard header-size word.
int LoadPVR(GImage& image, VfsFile* file) {
  return LoadPlain(image, file, {"PVR!", kPVRHeader, GIMAGE_PVR, "LoadPVR", 4, 8, 12});
}

int LoadKTX(GImage& image, VfsFile* file) {
  static const uint8_t kMagic[4] = {0xAB, 'K', 'T', 'X'};
  uint8_t h[kKTXHeader];
  ReadHeader(file, h, sizeof(h));
  if (std::memcmp(h, kMagic, 4) != 0) return -1;
  if (HoldWholeFile(image, file, GIMAGE_KTX, "LoadKTX") != 0) return -1;
  if (LoadLE32(h + 12) != 0x04030201u) {
    // A file written in the other byte order is held with its header words
    // in host order; the texture data stays as stored.
    for (size_t at = 16; at < kKTXHeader; at += 4) {
      std::swap(h[at], h[at + 3]);
      std::swap(h[at + 1], h[at + 2]);
    }
    const size_t held = static_cast<size_t>(image.count);
    auto* copy = static_cast<uint8_t*>(image.ptr);
    if (held > 16) std::memcpy(copy + 16, h + 16, (held < kKTXHeader ? held : kKTXHeader) - 16);
  }
  image.width = static_cast<int32_t>(LoadLE32(h + 36));
  image.height = static_cast<int32_t>(LoadLE32(h + 40));
  SetLevels(image, LoadLE32(h + 56));
  return 0;
}

int LoadASTC(GImage& image, VfsFile* file) {
  static const uint8_t kMagic[4] = {0x13, 0xAB, 0xA1, 0x5C};
  uint8_t h[kASTCHeader];
  ReadHeader(file, h, sizeof(h));
  auto blockSide = [](uint8_t v) { return v >= 3 && v <= 12; };
  if (std::memcmp(h, kMagic, 4) != 0 || !blockSide(h[4]) || !blockSide(h[5]) || !(h[6] == 1 || blockSide(h[6])))
    return -1;
  if (HoldWholeFile(image, file, GIMAGE_ASTC, "LoadASTC") != 0) return -1;
  image.width = static_cast<int32_t>(Le24(h + 7));
  image.height = static_cast<int32_t>(Le24(h + 10));
  SetLevels(image, 1);
  return 0;
}
