/*
 * Checks how GImage reads PNG and JPEG files and writes PNGs. Most tests build a picture in memory
 * with EncodePng or EncodeJpeg, pass its bytes and a file name to the fixture's Load, and compare
 * the return code, the record's fields, the texels and the printed text in m_out. Colour texels
 * are expected as four bytes in blue, green, red, alpha order, those of a grey JPEG as one byte.
 * Damaged input must give -1, except a JPEG cut short, which loads with a warning.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/vfs.h"
#include "tests/gk/imagefiletest.h"
#include "tests/gk/imagefixtures.h"
#include "tests/support/testdata.h"

namespace {

using imgtest::EncodeJpeg;
using imgtest::EncodePng;
using imgtest::PngLayout;
using Texel = std::array<uint8_t, 4>;

// Steps four bytes per texel, which holds for GIMAGE_888 as well, since those records also have
// shift 2. A GIMAGE_L8 record has one byte per texel and has to be read directly. Neither i nor a
// null ptr is checked, so the load must have succeeded.
Texel TexelAt(const GImage& img, int i) {
  const auto* p = static_cast<const uint8_t*>(img.ptr) + 4 * i;
  return {p[0], p[1], p[2], p[3]};
}

using ImageFiles = imgtest::ImageFileTest;

// Sources with alpha, a tRNS palette included, must become GIMAGE_8888; the others become
// GIMAGE_888 with 255 in the fourth byte.
TEST_F(ImageFiles, PngColourTypesBecomeTheRecordsFormats) {
  struct Case {
    const char* name;
    PngLayout layout;
    int32_t format, bpp;
    std::vector<Texel> texels;
  };
  // Two texels that index entries 0 and 1. Entry 0 is red 10, green 20, blue 30, so its texel
  // reads 30, 20, 10.
  PngLayout palette{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {}};
  PngLayout paletteTrns = palette;
  // One alpha for each palette entry: this alone moves the same picture from 24 to 32 bits.
  paletteTrns.transparency = {0, 128};
  // The grey rows show the depth conversion. At 16 bits, 0x1234 comes out as 0x12. At 2 bits, 0x70
  // is 01 11 00 00: the first two values are 1 and 3, which scale by 0x55 to 0x55 and 0xFF, and
  // the last four bits only pad the byte.
  const Case cases[] = {
      {"palette", palette, GIMAGE_888, 24, {{30, 20, 10, 255}, {60, 50, 40, 255}}},
      {"palette with tRNS", paletteTrns, GIMAGE_8888, 32, {{30, 20, 10, 0}, {60, 50, 40, 128}}},
      {"16-bit grey",
       {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34, 0xAB, 0xCD}, {}, {}},
       GIMAGE_888,
       24,
       {{0x12, 0x12, 0x12, 255}, {0xAB, 0xAB, 0xAB, 255}}},
      {"2-bit grey",
       {2, 1, PNG_COLOR_TYPE_GRAY, 2, {0x70}, {}, {}},
       GIMAGE_888,
       24,
       {{0x55, 0x55, 0x55, 255}, {0xFF, 0xFF, 0xFF, 255}}},
      {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 9}, {}, {}}, GIMAGE_8888, 32, {{7, 7, 7, 9}}},
      {"RGB",
       {1, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}},
       GIMAGE_888,
       24,
       {{3, 2, 1, 255}, {6, 5, 4, 255}}},
      {"RGBA",
       {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
       GIMAGE_8888,
       32,
       {{3, 2, 1, 4}, {7, 6, 5, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GImage img;
    // An assertion rather than an expectation, because the lines below read through img.ptr.
    ASSERT_EQ(Load(img, "a.png", EncodePng(c.layout)), 0) << m_out;
    EXPECT_EQ(img.format, c.format);
    EXPECT_EQ(img.bitsPerPixel, c.bpp);
    EXPECT_EQ(img.shift, 2);
    // Also guards the loop below, which reads as many texels as the case lists.
    EXPECT_EQ(img.width * img.height, static_cast<int>(c.texels.size()));
    for (size_t i = 0; i < c.texels.size(); ++i) EXPECT_EQ(TexelAt(img, static_cast<int>(i)), c.texels[i]) << i;
  }
}

TEST_F(ImageFiles, TruncatedPngFailsAndClearsTheRecord) {
  std::vector<uint8_t> rows(64 * 64 * 3);
  // A flat colour would deflate to almost nothing; varied bytes leave more compressed data for the
  // cut to fall in.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 31 + i / 7);
  const std::string png = EncodePng({64, 64, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}});
  GImage img;
  EXPECT_EQ(Load(img, "cut.png", png.substr(0, png.size() / 2)), -1);
  EXPECT_NE(m_out.find("Failed to load png: "), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("throwing 125.\ncaught 125\n"), std::string::npos) << m_out;
  // The file's path is printed between these two pieces, so they are looked for separately.
  EXPECT_NE(m_out.find("GImage::loadfile(\""), std::string::npos);
  EXPECT_NE(m_out.find("\"): Failed to load image.\n"), std::string::npos);
  EXPECT_EQ(img.ptr, nullptr);
  // The OR is zero only if all three fields are zero.
  EXPECT_EQ(img.width | img.height | img.bitsPerPixel, 0);
  EXPECT_EQ(img.format, GIMAGE_888);  // what the reader had set stays
}

// Files that end after the image data, or inside a chunk that follows it:
// The highest resident memory this process has had, in KiB.
long PeakResidentKiB() {
  // The mark never falls, so the difference of two readings is only the growth beyond the earlier
  // peak. Linux gives it in KiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A PNG chunk of the given type and data, its CRC computed.
std::string PngChunk(const char* type, const std::string& data) {
  std::string chunk;
  // PNG numbers are big-endian, and the length counts the data alone, not the type or the CRC. The
  // 300008 bytes used below are 0x000493E8, written 00 04 93 E8.
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((data.size() >> shift) & 0xFF);
  chunk += std::string(type, 4) + data;
  uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the type and data
  // Starts at 4 because the CRC leaves out the length field.
  for (size_t i = 4; i < chunk.size(); ++i) {
    // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
    // flip the upper 24 bits as well.
    crc ^= static_cast<uint8_t>(chunk[i]);
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
  return chunk;
}

// A chunk's length comes from the file, and libpng takes and clears what an
// ancillary chunk claims before reading any of it: the reproducer, 41 bytes,
// claims 687 MB of text. Allocations past what the file could hold are
// refused, so such a chunk costs nothing; a real text chunk is still read.
TEST_F(ImageFiles, PngChunksAreNeverTakenLargerThanTheirFile) {
  const std::string repro = kestest::TestData("repro/png-huge-text-chunk.png");
  // The numbers in the comment above hold for this exact file. The signature and IHDR take 33
  // bytes, which leaves 8, the size of one chunk's length and type.
  ASSERT_EQ(repro.size(), 41u);
  const long before = PeakResidentKiB();
  GImage huge;
  EXPECT_EQ(Load(huge, "huge.png", repro), -1);
  // The limit is 128 MiB, far below the claimed size yet with room for ordinary growth. Clearing a
  // block touches its pages, so a claim that was honoured would show in the peak.
  EXPECT_LT(PeakResidentKiB() - before, 128 * 1024) << "the claimed chunk was allocated";
  EXPECT_EQ(huge.ptr, nullptr);

  std::vector<uint8_t> rows(8 * 4 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 5);
  std::string png = EncodePng({8, 4, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}});
  // 25 is 4 for the length, 4 for the type, 13 of data and 4 for the CRC. IHDR must be the first
  // chunk, so this is the earliest place for another.
  const size_t afterHeader = 8 + 25;  // the signature and the IHDR chunk
  // A zero byte parts the keyword from the text. It is added as a string of length 1, since a
  // literal would end at it. The 300000 characters are really in the file, so this length is an
  // honest one.
  png.insert(afterHeader, PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(300000, 'x')));
  GImage text;
  ASSERT_EQ(Load(text, "text.png", png), 0) << m_out;
  EXPECT_EQ(text.width, 8);
  EXPECT_EQ(static_cast<const uint8_t*>(text.ptr)[2], rows[0]);  // red, stored blue first
}

// libpng must learn of the short read, or it goes on with stale bytes (the
// first case once never returned).
TEST_F(ImageFiles, PngCutAfterTheImageDataFails) {
  const std::string repro = kestest::TestData("repro/png-chunk-header-only.png");
  ASSERT_EQ(repro.size(), 63u);
  std::vector<uint8_t> rows(64 * 64 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  const std::string whole = EncodePng({64, 64, PNG_COLOR_TYPE_RGB, 8, rows, {}, {}});
  // All the image data is present in each case; what is missing comes after it. An end chunk is 12
  // bytes: length, type, no data, CRC. Dropping 12 removes it whole, dropping 2 leaves half its
  // CRC. The first 55 bytes of the reproducer stop just before its last 8, a chunk's length and
  // type.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a chunk header without its data", repro},
      {"the 1x1 image without its end chunk", repro.substr(0, 55)},
      {"the 64x64 image without its end chunk", whole.substr(0, whole.size() - 12)},
      {"the end chunk cut short", whole.substr(0, whole.size() - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GImage img;
    EXPECT_EQ(Load(img, "cut.png", c.bytes), -1);
    EXPECT_NE(m_out.find("Failed to load png: Read Error\nthrowing 125.\ncaught 125\n"), std::string::npos) << m_out;
    EXPECT_EQ(img.ptr, nullptr);
  }
  // The uncut file loads, so the failures above come from the cuts and not from the picture.
  GImage img;
  EXPECT_EQ(Load(img, "whole.png", whole), 0) << m_out;
}

TEST_F(ImageFiles, JpegGreyAndColour) {
  GImage grey;
  ASSERT_EQ(Load(grey, "g.jpg", EncodeJpeg(16, 8, 1, std::vector<uint8_t>(16 * 8, 100))), 0) << m_out;
  EXPECT_EQ(grey.format, GIMAGE_L8);
  EXPECT_EQ(grey.bitsPerPixel, 8);
  EXPECT_EQ(grey.shift, 0);
  EXPECT_EQ(grey.width, 16);
  EXPECT_EQ(grey.height, 8);
  // The last texel, at one byte each. JPEG is lossy, hence a tolerance instead of equality.
  EXPECT_NEAR(static_cast<const uint8_t*>(grey.ptr)[16 * 8 - 1], 100, 2);

  std::vector<uint8_t> rgb;
  for (int i = 0; i < 8 * 8; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  GImage colour;
  // The capitals in the name also check that the extension is matched without regard to case.
  ASSERT_EQ(Load(colour, "c.JPG", EncodeJpeg(8, 8, 3, rgb)), 0) << m_out;
  EXPECT_EQ(colour.format, GIMAGE_888);
  EXPECT_EQ(colour.bitsPerPixel, 24);
  EXPECT_EQ(colour.shift, 2);
  const Texel t = TexelAt(colour, 63);
  EXPECT_NEAR(t[0], 50, 3);   // blue first
  EXPECT_NEAR(t[2], 200, 3);  // red third
  EXPECT_EQ(t[3], 255);
}

// Every texel of a colour JPEG is libjpeg's own RGB decoding of the same
// bytes, in blue, green, red, 255 order; a grey one is libjpeg's grey.
TEST_F(ImageFiles, JpegTexelsAreLibjpegsDecoding) {
  for (int components : {3, 1}) {
    // 37 is 4 * 8 + 5 and 29 is 3 * 8 + 5, so the last blocks reach past the picture on both sides
    // and their surplus must be dropped.
    const int w = 37, h = 29;  // not a whole number of blocks
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * components);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 29) ^ (i >> 3));
    const std::string jpg = EncodeJpeg(w, h, components, pixels, 85);

    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(jpg.data()), jpg.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // output_components is set by jpeg_start_decompress, so the buffer can't be sized earlier.
    std::vector<uint8_t> want(static_cast<size_t>(w) * h * c.output_components);
    // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out afresh for
    // each line. All lines must be read before jpeg_finish_decompress.
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = want.data() + static_cast<size_t>(c.output_scanline) * w * c.output_components;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);

    GImage img;
    ASSERT_EQ(Load(img, components == 3 ? "rgb.jpg" : "grey.jpg", jpg), 0) << m_out;
    const auto* got = static_cast<const uint8_t*>(img.ptr);
    for (int i = 0; i < w * h; ++i) {
      if (components == 1) {
        ASSERT_EQ(got[i], want[i]) << "texel " << i;
        continue;
      }
      const Texel t = TexelAt(img, i);
      // The parentheses keep the macro from taking the commas inside the braces as separators of
      // its arguments.
      ASSERT_EQ(t, (Texel{want[3 * i + 2], want[3 * i + 1], want[3 * i], 255})) << "texel " << i;
    }
  }
}

// Three outcomes: an empty file fails with code 123, a cut one loads with a warning, and bytes
// that are no JPEG fail with code 124.
TEST_F(ImageFiles, JpegEmptyFailsAndTruncatedWarns) {
  GImage empty;
  EXPECT_EQ(Load(empty, "e.jpg", ""), -1);
  EXPECT_NE(m_out.find("caught 123\n"), std::string::npos) << m_out;
  EXPECT_EQ(empty.ptr, nullptr);

  std::vector<uint8_t> rgb(64 * 64 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 13) ^ (i >> 5));
  const std::string jpg = EncodeJpeg(64, 64, 3, rgb);
  GImage cut;
  // Unlike a cut PNG this returns 0: libjpeg only warns when the data ends early and still
  // delivers a picture of full size.
  EXPECT_EQ(Load(cut, "t.jpg", jpg.substr(0, jpg.size() / 2)), 0) << m_out;
  EXPECT_NE(m_out.find("JWRN_JPEG_EOF\n"), std::string::npos) << m_out;
  EXPECT_EQ(cut.width, 64);
  ASSERT_NE(cut.ptr, nullptr);

  GImage junk;
  EXPECT_EQ(Load(junk, "j.jpg", "this is not a jpeg file at all"), -1);
  EXPECT_NE(m_out.find("jpg error exit: msg="), std::string::npos) << m_out;
  EXPECT_NE(m_out.find("throwing 124.\ncaught 124\n"), std::string::npos) << m_out;
}

TEST_F(ImageFiles, OversizedImagesFailWithAReason) {
  // A valid header claiming 20000 x 1 texels; refused before any allocation.
  GImage img;
  EXPECT_EQ(Load(img, "wide.png", EncodePng({20000, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(20000), {}, {}})),
            -1);
  // The size in the message shows that the load failed for this reason and not another.
  EXPECT_NE(m_out.find("20000 x 1"), std::string::npos) << m_out;
  EXPECT_EQ(img.ptr, nullptr);
}

TEST_F(ImageFiles, ExtensionsPickTheReader) {
  const std::string png = EncodePng({1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}, {}, {}});
  GImage upper;
  EXPECT_EQ(Load(upper, "UP.PNG", png), 0);
  EXPECT_EQ(TexelAt(upper, 0), (Texel{3, 2, 1, 255}));

  // The bytes are a valid PNG, so the name alone decides. A dot in a folder name is no extension,
  // and jpeg is not accepted in place of jpg.
  for (const char* name : {"dir.v2/noext", "pic.jpeg", "pic.bmp"}) {
    GImage img;
    EXPECT_EQ(Load(img, name, png), -1) << name;
    EXPECT_NE(m_out.find("): Unknown extension.\n"), std::string::npos) << name << ": " << m_out;
    EXPECT_NE(m_out.find("): Failed to load image.\n"), std::string::npos) << name;
  }

  GImage missing;
  // A marker value: a failed load that cleared the record would lose it.
  missing.width = 7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(missing.loadfile(m_dir.file("absent.png").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // silent, the record untouched
  EXPECT_EQ(missing.width, 7);

  GImage raw;
  // Returns 0 although nothing is loaded, so success does not promise a ptr that can be read.
  EXPECT_EQ(Load(raw, "x.raw", "abcdef"), 0);
  EXPECT_NE(m_out.find("Can't load RAW files right now!"), std::string::npos);
  EXPECT_EQ(raw.format, GIMAGE_888);
  EXPECT_EQ(raw.bitsPerPixel, 24);
  EXPECT_EQ(raw.shift, 2);
  EXPECT_EQ(raw.ptr, nullptr);
}

TEST_F(ImageFiles, ReadsFromTheArchiveLayer) {
  const std::string png = EncodePng({1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {9, 8, 7, 6}, {}, {}});
  ASSERT_EQ(VfsAddMemoryFile("textures/inside.png", png.data(), png.size()), 0);
  GImage img;
  // The capitals differ from the name the file was added under; the lookup must find it all the
  // same.
  EXPECT_EQ(img.loadfile("Textures/Inside.png"), 0);
  EXPECT_EQ(TexelAt(img, 0), (Texel{7, 8, 9, 6}));
  // Taken out again so that later tests in the same process don't find it.
  VfsRemoveFile("textures/inside.png");
}

TEST_F(ImageFiles, SavePngReadsBackWithAndWithoutFlip) {
  // Two rows of two blue-green-red-x texels, the fourth byte dropped.
  const uint8_t pixels[16] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
  // SavePNG returns 1 on success, 0 if the file can't be created and -3 for a width of zero.
  for (int flip : {0, 1}) {
    SCOPED_TRACE(flip);
    const std::string path = m_dir.file("shot" + std::to_string(flip) + ".png");
    ASSERT_EQ(GImage::SavePNG(path.c_str(), 2, 2, 8, pixels, flip), 1);
    GImage back;
    ASSERT_EQ(back.loadfile(path.c_str()), 0);
    EXPECT_EQ(back.format, GIMAGE_888);
    // Counted in texels, two to a row. With flip, texel 0 starts at byte 4 * 2 = 8 and reads 7, 8,
    // 9; the other row then starts at texel 2 - 2 = 0.
    const int firstRow = flip ? 2 : 0;  // with flip the second memory row is the picture's first
    EXPECT_EQ(TexelAt(back, 0), (Texel{pixels[4 * firstRow], pixels[4 * firstRow + 1], pixels[4 * firstRow + 2], 255}));
    EXPECT_EQ(TexelAt(back, 2),
              (Texel{pixels[4 * (2 - firstRow)], pixels[4 * (2 - firstRow) + 1], pixels[4 * (2 - firstRow) + 2], 255}));
    // The last texel tells a flip of rows from a full reversal: flipped, it is the second texel of
    // the first memory row, whose blue is 4.
    EXPECT_EQ(TexelAt(back, 3)[0], flip ? 4 : 10);
  }
  EXPECT_EQ(GImage::SavePNG(m_dir.file("no/such/folder/x.png").c_str(), 2, 2, 8, pixels, 0), 0);
  EXPECT_EQ(GImage::SavePNG(m_dir.file("zero.png").c_str(), 0, 2, 8, pixels, 0), -3);
}

}  // namespace
