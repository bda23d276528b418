// Truevision TGA (uncompressed and run-length coded), and ".raw" files, which
// load as empty images.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/gimage.h"
#include "gk/imagereaders.h"
#include "gk/runlength.h"

namespace {

constexpr size_t kTgaHeader = 18;
constexpr int kColourTableEntries = 256;

struct TgaHeader {
  uint8_t idLength, mapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t depth, descriptor;
};

// Builds each 16-bit field from two bytes, low byte first, so neither struct padding nor the
// host's byte order matters: bytes 0x40 0x01 give 320. Bytes 8 to 11 are not used.
TgaHeader ParseHeader(const uint8_t* h) {
  auto le16 = [h](int at) { return static_cast<uint16_t>(h[at] | h[at + 1] << 8); };
  return {h[0], h[1], h[2], le16(3), le16(5), h[7], le16(12), le16(14), h[16], h[17]};
}

// Turns stored values into texels of the image's layout.
class TexelConverter {
 public:
  // The table is borrowed, not copied, so it must outlive the converter.
  TexelConverter(int depth, const uint8_t* table) : m_depth(depth), m_table(table) {}
  int StoredBytes() const { return m_depth == 15 ? 2 : (m_depth + 7) / 8; }
  // Writes 4 bytes for depths 8, 24 and 32 and 2 bytes for 15 and 16, which must match the texel
  // size LoadTGA derives from its shift. An 8-bit value is an index: 255 reads table bytes 1020 to
  // 1023, the last entry.
  void Convert(const uint8_t* in, uint8_t* out) const {
    switch (m_depth) {
      case 32:
        std::memcpy(out, in, 4);
        break;
      case 24:
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
        break;
      case 15:
      case 16:
        out[0] = in[0], out[1] = in[1];
        break;
      case 8:
        std::memcpy(out, m_table + 4 * in[0], 4);
        break;
      default:
        break;
    }
  }

 private:
  int m_depth;
  const uint8_t* m_table;
};

// Reads one stored value: single bytes read 255 past the end, wider values
// keep what the buffer held.
void ReadValue(VfsFile* file, int bytes, uint8_t* value) {
  if (bytes == 1) {
    const int c = VfsGetc(file);
    value[0] = static_cast<uint8_t>(c < 0 ? 255 : c);
  } else {
    VfsRead(value, static_cast<size_t>(bytes), file);
  }
}

void ReadColourMap(VfsFile* file, const TgaHeader& h, uint8_t* table) {
  const int entryBytes = (h.mapEntryBits + 7) / 8;
  const bool readable = h.mapEntryBits == 16 || h.mapEntryBits == 24;
  for (int i = h.mapFirst; i < h.mapLength; ++i) {
    if (!readable) {
      // Entries the reader cannot use are passed over, so the texels that
      // follow are read from where they are.
      VfsSeek(file, static_cast<int64_t>(h.mapLength - i) * entryBytes, SEEK_CUR);
      return;
    }
    // Only 16- and 24-bit entries get this far, so entryBytes is 2 or 3 and fits raw. Entries
    // beyond the table are still read, which moves the file on to the texels.
    uint8_t raw[3] = {};
    VfsRead(raw, static_cast<size_t>(entryBytes), file);
    if (i >= kColourTableEntries) continue;  // an index byte never reaches them
    uint8_t* e = table + 4 * i;
    if (h.mapEntryBits == 16) {
      // Each 5-bit channel moves to the top of its byte with the low three bits zero, so full
      // intensity is 248, not 255. For 0x7C00 the result is 0, 0, 248; the top bit of the value is
      // dropped.
      const unsigned v = raw[0] | raw[1] << 8;
      e[0] = static_cast<uint8_t>((v & 0x1F) << 3);
      e[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
      e[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
    } else {
      e[0] = raw[0], e[1] = raw[1], e[2] = raw[2];
    }
    e[3] = 255;
  }
}

}  // namespace

int LoadTGA(GImage& image, VfsFile* file) {
  uint8_t raw[kTgaHeader] = {};
  VfsRead(raw, sizeof(raw), file);
  const TgaHeader h = ParseHeader(raw);
  const uint8_t type = h.imageType;
  // Types 9 to 11 are types 1 to 3 with bit 8 set for run-length coding. A file too short to reach
  // the type byte leaves it zero and is refused here, before the image is changed.
  if (!((type >= 1 && type <= 3) || (type >= 9 && type <= 11))) return -1;

  const bool alphaBits = (h.descriptor & 0x0F) != 0;
  // These defaults serve depth 24 and also depth 8, whose indices are expanded through the table
  // to 4-byte texels.
  int32_t format = GIMAGE_888, bpp = 24, shift = 2;
  if (h.depth == 32) {
    format = alphaBits ? GIMAGE_8888 : GIMAGE_888;
    bpp = 32;
  } else if (h.depth == 15 || h.depth == 16) {
    format = alphaBits ? GIMAGE_1555 : GIMAGE_555;
    bpp = 16;
    shift = 1;
  }
  // An existing buffer is kept only when it holds the new texels.
  const bool texels = image.format != GIMAGE_DDS && image.format != GIMAGE_PVR && image.format != GIMAGE_KTX &&
                      image.format != GIMAGE_ASTC && image.format != GIMAGE_ARRAY && image.format != GIMAGE_4bit;
  // Both sizes must be worked out before the fields below are overwritten, since held depends on
  // the old shift. A 64x64 image with shift 2 holds 16384 bytes; a 16-bit file needs 8192 of them,
  // so the buffer stays. Going from shift 1 to shift 2 needs twice what is held and allocates
  // anew.
  const uint64_t held =
      texels && image.ptr && image.width > 0 && image.height > 0 && image.shift >= 0 && image.shift <= 3
          ? (static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height)) << image.shift
          : 0;
  const uint64_t wanted =
      held ? (static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height)) << shift : 0;
  image.format = format;
  image.bitsPerPixel = bpp;
  image.shift = shift;
  if (!held || wanted > held) {
    if (!AllocateTexels(image, "LoadTGA", h.width, h.height, 1 << shift, true)) return -1;
    image.width = h.width;
    image.height = h.height;
  }
  const int32_t width = image.width, height = image.height;

  // The identification field lies between the header and the colour map, so it is skipped before
  // either the map or the texels are read.
  VfsSeek(file, h.idLength, SEEK_CUR);
  uint8_t table[kColourTableEntries * 4] = {};
  if (h.mapType != 0) {
    ReadColourMap(file, h, table);
  } else if (h.depth == 8) {
    // Without a colour map an 8-bit value is a grey level: the table becomes a ramp in which entry
    // 128 is 128, 128, 128, 255, so Convert needs no separate grey case.
    for (int i = 0; i < kColourTableEntries; ++i) std::memset(table + 4 * i, i, 3), table[4 * i + 3] = 255;
  }
  // Any other depth returns success without reading texels; Convert has no case for it.
  if (h.depth != 8 && h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32) return 0;

  const TexelConverter conv(h.depth, table);
  const int stored = conv.StoredBytes();
  const int texelBytes = 1 << shift;
  const bool topDown = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  auto* pixels = static_cast<uint8_t*>(image.ptr);
  // Maps a row as stored in the file to its place in the image, whose first row is the top one.
  // With height 4 and the top-down bit clear, file row 0 lands in image row 3.
  auto rowStart = [&](int32_t fileRow) {
    const int32_t y = topDown ? fileRow : height - 1 - fileRow;
    return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * texelBytes;
  };

  if (!(type & 8)) {
    std::vector<uint8_t> row(static_cast<size_t>(width) * stored, 0);
    for (int32_t r = 0; r < height; ++r) {
      uint8_t* out = rowStart(r);
      // Here the stored bytes already have the image's layout and order, so the row is read
      // straight into place without the row buffer.
      if (h.depth == 32 && !rightToLeft) {
        VfsRead(out, static_cast<size_t>(width) * 4, file);
        continue;
      }
      VfsRead(row.data(), row.size(), file);
      for (int32_t x = 0; x < width; ++x) {
        // Mirrors the column for right-to-left files: with width 4, the first stored value goes to
        // column 3.
        const int32_t col = rightToLeft ? width - 1 - x : x;
        conv.Convert(row.data() + static_cast<size_t>(x) * stored, out + static_cast<size_t>(col) * texelBytes);
      }
    }
    return 0;
  }

  // Run-length packets fill the texels in file order, rows running on.
  const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // A packet may run across a row end, so each texel's place comes from the running count instead
  // of a row loop: with width 320, texel 650 is row 2, column 10. Going through rowStart keeps
  // bottom-up files the right way round.
  ReadRunLengthPackets(
      file, total, [&](uint8_t* value) { ReadValue(file, stored, value); },
      [&](uint64_t done, const uint8_t* value) {
        const int32_t r = static_cast<int32_t>(done / static_cast<uint64_t>(width));
        const int32_t x = static_cast<int32_t>(done % static_cast<uint64_t>(width));
        conv.Convert(value, rowStart(r) + static_cast<size_t>(x) * texelBytes);
      });
  return 0;
}

// Reads no header: texels are taken as 3 bytes each from the file's current position. An image
// without a suitable buffer still returns 0, with only its format fields set.
int LoadRAW(GImage& image, VfsFile* file) {
  std::printf("Can't load RAW files right now! (don't have a width and height defined for them)\n");
  // Only a record that already carries 4-byte texels of its size is filled.
  const bool sized = image.ptr && image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
                     image.height <= kMaxImageSide && image.shift == 2 &&
                     (image.format == GIMAGE_888 || image.format == GIMAGE_8888);
  // These are set after the check above, which has to see the format and shift the image arrived
  // with.
  image.bitsPerPixel = 24;
  image.format = GIMAGE_888;
  image.shift = 2;
  if (!sized) return 0;
  auto* out = static_cast<uint8_t*>(image.ptr);
  const size_t texels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  for (size_t i = 0; i < texels; ++i, out += 4) {
    // Cleared for every texel, so that past the end of the file the colour is zero rather than a
    // repeat of the last one read.
    uint8_t rgb[3] = {};
    VfsRead(rgb, 3, file);
    // The first and third bytes change places: stored 10, 20, 30 becomes 30, 20, 10, followed by a
    // zero fourth byte.
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
    out[3] = 0;
  }
  return 0;
}
