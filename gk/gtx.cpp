// GTX texture descriptions. The text form names a target format and one or
// two component images (or one file per mip level) and says how to build the
// texture from them; components are loaded with GImage::loadfile, so they may
// be archive entries and GTX descriptions themselves. The binary "Kr4d" form
// is an older raw or run-length coded image.
#include "gk/gtx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gk/ddschain.h"
#include "gk/gkassert.h"
#include "gk/gkmalloc.h"
#include "gk/imagereaders.h"
#include "gk/normalmapdds.h"
#include "gk/runlength.h"
#include "platform/cnumbers.h"
#include "platform/crt.h"

namespace {

constexpr int kLineChars = 255;
constexpr int kMaxNesting = 8;

// How deep descriptions naming descriptions go on this thread.
thread_local int t_gtxDepth = 0;
// The component files one outermost description has loaded, its nested
// descriptions' included. The depth bound alone lets a few descriptions,
// each naming the next fifteen times as a level series, load billions of
// files; far above any real texture (a series of fifteen levels and a
// pair), this holds what one load may do.
constexpr size_t kMaxComponentLoads = 256;

// What one outermost description has done so far, its nested descriptions'
// included.
struct DescriptionWork {
  size_t components = 0;  // component files loaded
  uint64_t texels = 0;    // texels the readers and decoders made for them
  // A limit was met: no further component is loaded, so every description
  // still open fails as the one that met it did.
  bool ended = false;
};
thread_local DescriptionWork t_gtxWork;

// The texels one outermost description may have made: a pair of the
// largest images with all their levels, what the largest description of
// plain images makes. A header of a few bytes may rightly declare the
// largest image; nested descriptions would otherwise have it made once
// for every time they name it, hundreds of times.
uint64_t TexelBudget() {
  const int32_t side = ImageSideLimit();
  const auto levels = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(side)));  // down to 1 x 1
  uint64_t texels = 0;
  GImageChainTexels(side, side, levels, &texels);
  return 2 * texels;
}

struct DepthGuard {
  DepthGuard() { ++t_gtxDepth; }
  ~DepthGuard() { --t_gtxDepth; }
};

struct FormatName {
  const char* name;
  int32_t id;
};

const FormatName kFormatNames[] = {
    {"GIMAGE_565", GIMAGE_565},
    {"GIMAGE_555", GIMAGE_555},
    {"GIMAGE_1555", GIMAGE_1555},
    {"GIMAGE_4444", GIMAGE_4444},
    {"GIMAGE_888", GIMAGE_888},
    {"GIMAGE_8888", GIMAGE_8888},
    {"GIMAGE_8bit", GIMAGE_8bit},
    {"GIMAGE_4bit", GIMAGE_4bit},
    {"GIMAGE_L8", GIMAGE_L8},
    {"GIMAGE_L8A8", GIMAGE_L8A8},
    {"GIMAGE_BUMPU8V8", GIMAGE_BUMPU8V8},
    {"GIMAGE_BUMPU5V5L6", GIMAGE_BUMPU5V5L6},
    {"GIMAGE_BUMPU8V8L8", GIMAGE_BUMPU8V8L8},
    {"GIMAGE_DDS", GIMAGE_DDS},
    {"GIMAGE_DDS_xGxR", GIMAGE_DDS},
    {"GIMAGE_PVR", GIMAGE_PVR},
    {"GIMAGE_KTX", GIMAGE_KTX},
    {"GIMAGE_ARRAY", GIMAGE_ARRAY},
};

struct QualityName {
  const char* name;
  int32_t level;
};

const QualityName kQualityNames[] = {
    {"Very Low", 3}, {"Low", 2}, {"Medium", 1}, {"High", 0}, {"Very High", -1},
};

enum NormalMode { kNormalNone = 0, kNormalDeswizzle = 1, kNormalBC5 = 2 };

// One line of the description: up to 255 characters, CR dropped.
class LineReader {
 public:
  explicit LineReader(VfsFile* file) : m_file(file) {}
  // The next line, or null at the end of the file.
  const char* Next() {
    m_valid = VfsGets(m_line, kLineChars, m_file) != nullptr;
    return Current();
  }
  const char* Current() const { return m_valid ? m_line : nullptr; }
  bool Contains(const char* text) const { return m_valid && std::strstr(m_line, text); }
  bool Equals(const char* text) const { return m_valid && std::strcmp(m_line, text) == 0; }
  // The text after the first '=' and the blanks that follow it.
  const char* Value() const {
    const char* eq = std::strchr(m_line, '=');
    if (!eq) return "";
    ++eq;
    while (*eq == ' ' || *eq == '\t') ++eq;
    return eq;
  }

 private:
  VfsFile* m_file;
  char m_line[kLineChars + 1] = {};
  bool m_valid = false;
};

// What the header lines said.
struct Description {
  int32_t format = GIMAGE_8888;
  bool hasValue = false;
  NormalMode normal = kNormalNone;
  float overlay = -1.0f;
};

// An allocation of the image's own buffer; failure is fatal as everywhere.
uint8_t* GtxAlloc(uint64_t bytes, unsigned line) {
  void* p = std::calloc(bytes ? static_cast<size_t>(bytes) : 1, 1);
  if (!p) {
    GKAssertReport(__FILE__, line, "img.ptr");
    throw kFatalOutOfMemory;
  }
  return static_cast<uint8_t*>(p);
}

void ReplacePixels(GImage& image, void* texels) {
  std::free(image.ptr);
  image.ptr = texels;
}

void SetLevelCount(GImage& image, int32_t levels) {
  image.flags = (image.flags & ~kGImageLevelMask) | GImageLevelFlags(static_cast<uint32_t>(levels));
}

// Empties a component record for the next file, as fresh as a new one.
void Reset(GImage& c) {
  c.Free();
  c.bitsPerPixel = c.shift = c.width = c.height = c.format = c.count = c.quality = 0;
  c.flags = 0;
  c.gtxValue = 1.0f;
}

// Loads a component by name; false when there is no name or it fails.
int Refuse(const char* why) {
  std::printf("LoadGTX: %s\n", why);
  return -1;
}

bool LoadComponent(GImage& c, const char* name) {
  if (!name || !*name || t_gtxWork.ended) return false;
  if (t_gtxWork.components >= kMaxComponentLoads) {
    Refuse("one description loads more than 256 component files.");
    t_gtxWork.ended = true;
    return false;
  }
  ++t_gtxWork.components;
  return c.loadfile(name) >= 0;
}

// Counts texels about to be made for the description under way; false
// (and the description ended) when they would pass its budget.
bool TakeTexels(uint64_t texels) {
  if (t_gtxDepth == 0) return true;
  const uint64_t budget = TexelBudget();
  if (!t_gtxWork.ended && texels <= budget && t_gtxWork.texels <= budget - texels) {
    t_gtxWork.texels += texels;
    return true;
  }
  if (!t_gtxWork.ended) {
    std::printf("LoadGTX: one description's components make more than %llu texels.\n",
                static_cast<unsigned long long>(budget));
  }
  t_gtxWork.ended = true;
  return false;
}

// Decodes a DDS component's levels into texels; false when the description
// may not make them.
bool Decode(GImage& c) {
  if (c.format != GIMAGE_DDS) return true;
  uint64_t texels = 0;
  if (c.ptr && c.count > 0 &&
      GImageChainTexels(std::max(c.width, 1), std::max(c.height, 1), GImageLevelCount(c.flags), &texels) &&
      !TakeTexels(texels))
    return false;
  c.DecompressDDS();
  return true;
}

// The texels a case can read from a component: 1-byte luminance, 4-byte
// blue-green-red(-alpha), or none (other layouts, containers left encoded).
enum class Layout { None, L8, Quad };

Layout LayoutOf(const GImage& c) {
  if (!c.ptr || c.width < 1 || c.height < 1) return Layout::None;
  if (c.format == GIMAGE_L8 && c.shift == 0) return Layout::L8;
  if ((c.format == GIMAGE_888 || c.format == GIMAGE_8888) && c.shift == 2) return Layout::Quad;
  return Layout::None;
}

// Texel access on a readable component.
struct Texels {
  const uint8_t* p;
  Layout layout;
  explicit Texels(const GImage& c) : p(static_cast<const uint8_t*>(c.ptr)), layout(LayoutOf(c)) {}
  int Blue(uint64_t i) const { return layout == Layout::L8 ? p[i] : p[4 * i]; }
  int Green(uint64_t i) const { return layout == Layout::L8 ? p[i] : p[4 * i + 1]; }
  int Red(uint64_t i) const { return layout == Layout::L8 ? p[i] : p[4 * i + 2]; }
  int Alpha(uint64_t i) const { return layout == Layout::L8 ? p[i] : p[4 * i + 3]; }
  int Grey(uint64_t i) const { return layout == Layout::L8 ? p[i] : (p[4 * i] + p[4 * i + 1] + p[4 * i + 2]) / 3; }
};

uint64_t LevelTexels(int32_t width, int32_t height, int32_t levels) {
  uint64_t t = 0;
  GImageChainTexels(width, height, levels, &t);
  return t;
}

// Takes A's header: its size and count, its value unless the description
// gave one, and its flags OR-ed in.
void TakeHeader(GImage& image, const GImage& a, const Description& d) {
  image.width = a.width;
  image.height = a.height;
  if (!d.hasValue) image.gtxValue = a.gtxValue;
  image.count = a.count;
  image.flags |= a.flags;
  std::free(image.palette);
  image.palette = nullptr;
}

int BuildBump8(GImage& image, GImage& a) {
  image.width = a.width;
  image.height = a.height;
  image.bitsPerPixel = 8;
  image.shift = 0;
  if (a.format == GIMAGE_L8 && LayoutOf(a) == Layout::L8) {
    ReplacePixels(image, a.ptr);
    a.ptr = nullptr;
    SetLevelCount(image, GImageLevelCount(a.flags));
    return 0;
  }
  if (!Decode(a)) return -1;
  if (LayoutOf(a) != Layout::Quad) return Refuse("the component has no 4-byte texels.");
  const Texels at(a);
  const uint64_t n = static_cast<uint64_t>(a.width) * static_cast<uint64_t>(a.height);
  uint8_t* out = GtxAlloc(n, 1018);
  for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(at.Grey(i));
  ReplacePixels(image, out);
  SetLevelCount(image, 1);
  return 0;
}

int BuildBump16(GImage& image, GImage& a, GImage& b, const char* bName) {
  image.width = a.width;
  image.height = a.height;
  image.bitsPerPixel = 16;
  image.shift = 1;
  if (a.format == GIMAGE_L8A8 && a.shift == 1 && a.ptr) {
    ReplacePixels(image, a.ptr);
    a.ptr = nullptr;
    SetLevelCount(image, GImageLevelCount(a.flags));
    return 0;
  }
  if (!LoadComponent(b, bName)) return -1;
  if (!Decode(a) || !Decode(b)) return -1;
  if (LayoutOf(a) != Layout::Quad || LayoutOf(b) != Layout::Quad)
    return Refuse("a bump component has no 4-byte texels.");
  if (b.width != a.width || b.height != a.height) return Refuse("the bump components differ in size.");
  const Texels at(a), bt(b);
  const uint64_t n = static_cast<uint64_t>(a.width) * static_cast<uint64_t>(a.height);
  uint8_t* out = GtxAlloc(n * 2, 1043);
  for (uint64_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<uint8_t>((at.Grey(i) + bt.Green(i) + bt.Blue(i)) / 3);
    out[2 * i + 1] = static_cast<uint8_t>(bt.Red(i));
  }
  ReplacePixels(image, out);
  SetLevelCount(image, 1);
  return 0;
}

// Resizes B to A's size where it can; false when the sizes still differ.
bool MatchSize(GImage& b, const GImage& a) {
  if (b.width != a.width || b.height != a.height) b.Resize(a.width, a.height);
  return b.width == a.width && b.height == a.height;
}

int BuildL8A8(GImage& image, GImage& a, GImage& b, const char* bName, const Description& d) {
  if (!LoadComponent(b, bName)) return -1;
  TakeHeader(image, a, d);
  image.bitsPerPixel = 16;
  image.shift = 1;
  if (LayoutOf(a) == Layout::None || LayoutOf(b) == Layout::None)
    return Refuse("an L8A8 component has neither 1-byte nor 4-byte texels.");
  if (!MatchSize(b, a)) return Refuse("the L8A8 components differ in size.");
  // Only levels that both components hold are read.
  const int32_t levels =
      std::min({GImageLevelCount(image.flags), GImageLevelCount(a.flags), GImageLevelCount(b.flags)});
  const uint64_t n = LevelTexels(a.width, a.height, levels);
  uint8_t* out = GtxAlloc(n * 2, 1074);
  const Texels at(a), bt(b);
  for (uint64_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<uint8_t>(at.Grey(i));
    out[2 * i + 1] = static_cast<uint8_t>(bt.Grey(i));
  }
  ReplacePixels(image, out);
  SetLevelCount(image, levels);
  return 0;
}

// Reads the next level of a level series into level texels: the file named
// on the current line, which must have the level's size. 1 stored, 0 when no
// name is left, -1 on failure.
int NextSeriesLevel(LineReader& lines, GImage& a, int32_t w, int32_t h) {
  const char* name = lines.Current();
  if (!name) return 0;
  Reset(a);
  if (!LoadComponent(a, name)) return -1;
  if (a.width != w || a.height != h) return Refuse("a level file does not have its level's size.");
  return 1;
}

// Fills the levels of a level series: level 0 from A, each further one from
// the file named on the current line, as luminance bytes or as copies of
// 4-byte texels. A series that ends early leaves the rest of out as it is.
int FillLevelSeries(GImage& a, LineReader& lines, int32_t levels, bool quad, uint8_t* out) {
  int32_t w = a.width, h = a.height;
  for (int32_t level = 0; level < levels; ++level) {
    if (level > 0) {
      w = std::max(1, w >> 1);
      h = std::max(1, h >> 1);
      const int r = NextSeriesLevel(lines, a, w, h);
      if (r <= 0) return r;
      lines.Next();
    }
    const Layout layout = LayoutOf(a);
    if (layout == Layout::None || (quad && layout != Layout::Quad))
      return Refuse("a component does not have the texels this format reads.");
    const Texels at(a);
    const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (quad) {
      std::memcpy(out, a.ptr, n * 4);
      out += n * 4;
    } else {
      for (uint64_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(at.Grey(i));
      out += n;
    }
  }
  return 0;
}

int BuildL8(GImage& image, GImage& a, LineReader& lines, const Description& d) {
  TakeHeader(image, a, d);
  image.bitsPerPixel = 8;
  image.shift = 0;
  const int32_t levels = GImageLevelCount(image.flags);
  if (LayoutOf(a) == Layout::None) return Refuse("an L8 component has neither 1-byte nor 4-byte texels.");
  uint8_t* out = GtxAlloc(LevelTexels(a.width, a.height, levels), 1116);
  ReplacePixels(image, out);
  return FillLevelSeries(a, lines, levels, false, out);
}

// Blue from the normal's x (red) and y (green), for unit normals.
uint8_t NormalZ(int red, int green) {
  const float x = (static_cast<float>(red) / 255.0f - 0.5f) * 2.0f;
  const float y = (static_cast<float>(green) / 255.0f - 0.5f) * 2.0f;
  const float zz = 1.0f - x * x - y * y;
  const float z = zz > 0.0f ? std::sqrt(zz) : 0.0f;
  return static_cast<uint8_t>((z + 1.0f) * 0.5f * 255.0f + 0.01f);
}

int BuildFromDDS(GImage& image, GImage& a, const Description& d, int32_t levels) {
  // The top level is dropped: the texture starts at A's second level.
  if (levels - 1 < 1) return Refuse("a DDS component needs a second level here.");
  const int32_t kept = levels - 1;
  const uint64_t n = LevelTexels(std::max(1, a.width >> 1), std::max(1, a.height >> 1), kept);
  if (n == 0) return Refuse("the DDS component's size is out of range.");
  if (!TakeTexels(n)) return -1;
  uint8_t* out = GtxAlloc(n * 4, 1168);
  const int32_t decoded = DecodeDDSMipChain(
      static_cast<const uint8_t*>(a.ptr), static_cast<size_t>(std::max(a.count, 0)), out, a.width, a.height, levels, 1);
  if (decoded == GIMAGE_DDS) {
    std::free(out);
    return Refuse("the DDS component's compression is not decoded.");
  }
  ReplacePixels(image, out);
  image.width = std::max(1, a.width >> 1);
  image.height = std::max(1, a.height >> 1);
  image.count = 0;
  SetLevelCount(image, kept);

  for (uint64_t i = 0; i < n; ++i) {
    uint8_t* t = out + 4 * i;  // blue, green, red, alpha
    if (d.normal == kNormalDeswizzle) {
      t[2] = t[3];
      t[3] = 255;
      t[0] = NormalZ(t[2], t[1]);
    } else if (d.normal == kNormalBC5 && image.format == GIMAGE_DDS) {
      t[3] = t[2];
      t[2] = t[1];
      t[0] = t[1];
    } else if (d.normal == kNormalBC5) {
      t[3] = 255;
      t[0] = NormalZ(t[2], t[1]);
    }
  }
  if (d.normal == kNormalBC5 && image.format == GIMAGE_DDS) {
    size_t size = 0;
    uint8_t* file = BuildNormalMapDDS(image.width, image.height, out, kept, &size);
    if (!file || size > INT32_MAX) {
      std::free(file);
      return Refuse("the normal map cannot be encoded.");
    }
    ReplacePixels(image, file);
    image.count = static_cast<int32_t>(size);
  }
  return 0;
}

int Build888(GImage& image, GImage& a, LineReader& lines, const Description& d) {
  TakeHeader(image, a, d);
  image.bitsPerPixel = 24;
  image.shift = 2;
  const int32_t levels = GImageLevelCount(image.flags);
  if (a.format == GIMAGE_DDS) return BuildFromDDS(image, a, d, levels);
  if (a.format == GIMAGE_PVR) return Refuse("a PVR component cannot be read as texels.");
  if (image.format == GIMAGE_DDS) return Refuse("a DDS normal map needs a DDS component.");
  if (LayoutOf(a) != Layout::Quad) return Refuse("the component has no 4-byte texels.");
  uint8_t* out = GtxAlloc(LevelTexels(a.width, a.height, levels) * 4, 1168);
  ReplacePixels(image, out);
  return FillLevelSeries(a, lines, levels, true, out);
}

int BuildContainer(GImage& image, GImage& a, const Description& d) {
  if (a.format != d.format) return Refuse("the component is not of the described container format.");
  image.width = a.width;
  image.height = a.height;
  if (!d.hasValue) image.gtxValue = a.gtxValue;
  image.bitsPerPixel = a.bitsPerPixel;
  image.shift = a.shift;
  image.count = a.count;
  image.flags |= a.flags;
  ReplacePixels(image, a.ptr);
  a.ptr = nullptr;
  return 0;
}

int BuildArray(GImage& image, GImage& a, const char* bName) {
  GImage* items = NewGImageArray(2);
  items[0].TakeFrom(a);
  image.width = items[0].width;
  image.height = items[0].height;
  image.bitsPerPixel = 32;
  ReplacePixels(image, nullptr);
  image.ptr = items;
  image.count = 1;
  if (LoadComponent(items[1], bName)) image.count = 2;
  return 0;
}

// The overlay amount x 255, truncated. Beyond 2^40 every texel is already
// pushed to 0, 255 or its base byte, so a larger amount changes no result
// and is held there to keep the arithmetic in range.
int64_t OverlayWeight(float amount) {
  constexpr float kLimit = 1099511627776.0f;  // 2^40
  const float d = amount * 255.0f;
  if (!(d < kLimit)) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(d);
}

// Overlay blend of a base byte a and a blend byte b; d is amount x 255.
int Overlay(int a, int b, int64_t d) {
  const int m = 2 * a * b;
  const int s = 65535 - 2 * (255 - a) * (255 - b);
  const int t = (a < 128 ? m : s) >> 8;
  const int r = ((255 - t) * m + t * s) >> 16;
  return static_cast<int>(std::clamp<int64_t>(r + ((static_cast<int64_t>(a - r) * d) >> 8), 0, 255));
}

int BuildCombine(GImage& image, GImage& a, GImage& b, const char* bName, const Description& d) {
  if (!LoadComponent(b, bName)) return -1;
  // A KTX record holds a whole file (count its size), which no combine makes.
  if (d.format == GIMAGE_KTX) return Refuse("a KTX texture cannot be combined from components.");
  if (!Decode(a) || !Decode(b)) return -1;
  TakeHeader(image, a, d);
  image.bitsPerPixel = 32;
  image.shift = 2;
  const Layout la = LayoutOf(a), lb = LayoutOf(b);
  if (la == Layout::None || lb == Layout::None) return Refuse("a component has neither 1-byte nor 4-byte texels.");
  if (!MatchSize(b, a)) return Refuse("the components differ in size.");
  const int32_t levels = std::min(GImageLevelCount(a.flags), GImageLevelCount(b.flags));
  const uint64_t n = LevelTexels(a.width, a.height, levels);
  uint8_t* out = GtxAlloc(n * 4, 1345);
  ReplacePixels(image, out);
  SetLevelCount(image, levels);

  const Texels at(a), bt(b);
  const bool aGrey = la == Layout::L8, bGrey = lb == Layout::L8;
  const bool listed =
      (aGrey && (bGrey || b.format == GIMAGE_888)) || (a.format == GIMAGE_888 && (bGrey || b.format == GIMAGE_8888));
  const bool overlay = !listed && d.overlay >= 0.0f;
  if (overlay) image.format = GIMAGE_888;
  const int64_t amount = overlay ? OverlayWeight(d.overlay) : 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t* t = out + 4 * i;
    if (overlay) {
      t[0] = static_cast<uint8_t>(Overlay(at.Blue(i), bt.Blue(i), amount));
      t[1] = static_cast<uint8_t>(Overlay(at.Green(i), bt.Green(i), amount));
      t[2] = static_cast<uint8_t>(Overlay(at.Red(i), bt.Red(i), amount));
      t[3] = 0;
      continue;
    }
    t[0] = static_cast<uint8_t>(at.Blue(i));
    t[1] = static_cast<uint8_t>(at.Green(i));
    t[2] = static_cast<uint8_t>(at.Red(i));
    // B's own alpha where A has no alpha of its own and B does; else grey.
    t[3] = static_cast<uint8_t>(a.format == GIMAGE_888 && b.format == GIMAGE_8888 ? bt.Alpha(i) : bt.Grey(i));
  }
  return 0;
}

void ReadHeaderLines(GImage& image, LineReader& lines, Description& d) {
  const char* first = lines.Next();
  if (first) {
    char name[kLineChars + 1];
    std::strcpy(name, first);
    char* blank = std::strchr(name, ' ');
    if (blank) {
      *blank = '\0';
      image.gtxValue = static_cast<float>(plat::CStrToD(blank + 1, nullptr));
      d.hasValue = true;
    }
    for (const FormatName& f : kFormatNames)
      if (std::strcmp(name, f.name) == 0) d.format = f.id;
  }
  lines.Next();
  if (lines.Contains("quality=")) {
    const char* value = lines.Value();
    image.quality = 0;
    for (const QualityName& q : kQualityNames)
      if (std::strcmp(value, q.name) == 0) image.quality = q.level;
    lines.Next();
  }
  if (lines.Contains("sRGB")) {
    image.flags |= kGImageSRGB;
    lines.Next();
  }
  if (lines.Equals("deswizzlenormal")) {
    d.normal = kNormalDeswizzle;
    lines.Next();
  } else if (lines.Equals("deswizzlenormal_BC5")) {
    d.normal = kNormalBC5;
    lines.Next();
  }
  if (lines.Contains("numlevels=")) {
    SetLevelCount(image, plat::AtoI32(lines.Value()) & 15);
    lines.Next();
  }
  if (lines.Contains("overlayblend=")) {
    d.overlay = static_cast<float>(plat::CStrToD(lines.Value(), nullptr));
    lines.Next();
  }
}

int LoadDescription(GImage& image, VfsFile* file) {
  LineReader lines(file);
  Description d;
  ReadHeaderLines(image, lines, d);
  // Every case replaces the texels; releasing them first keeps a record that
  // held plain texels from being released as an array when this one fails.
  ReplacePixels(image, nullptr);
  image.format = d.format;

  GImage a, b;  // released on every path
  if (!LoadComponent(a, lines.Current())) return -1;
  char bName[kLineChars + 1] = {};
  if (lines.Next()) std::strcpy(bName, lines.Current());

  switch (d.format) {
    case GIMAGE_BUMPU8V8:
      return BuildBump8(image, a);
    case GIMAGE_BUMPU5V5L6:
    case GIMAGE_BUMPU8V8L8:
      return BuildBump16(image, a, b, bName);
    case GIMAGE_L8A8:
      return BuildL8A8(image, a, b, bName, d);
    case GIMAGE_L8:
      return BuildL8(image, a, lines, d);
    case GIMAGE_888:
      return Build888(image, a, lines, d);
    case GIMAGE_DDS:
      if (d.normal == kNormalBC5) return Build888(image, a, lines, d);
      return BuildContainer(image, a, d);
    case GIMAGE_PVR:
      return BuildContainer(image, a, d);
    case GIMAGE_ARRAY:
      return BuildArray(image, a, bName);
    default:
      return BuildCombine(image, a, b, bName, d);
  }
}

// The bytes of one value of the legacy formats: 1, 2, 4, or 0 for none.
int LegacyValueBytes(int32_t format, int32_t* bpp) {
  switch (format) {
    case GIMAGE_888:
      *bpp = 24;
      return 4;
    case GIMAGE_8888:
      *bpp = 32;
      return 4;
    case GIMAGE_8bit:
    case GIMAGE_L8:
    case GIMAGE_BUMPU8V8:
      *bpp = 8;
      return 1;
    case GIMAGE_565:
    case GIMAGE_555:
    case GIMAGE_1555:
    case GIMAGE_4444:
    case GIMAGE_BUMPU5V5L6:
    case GIMAGE_BUMPU8V8L8:
      *bpp = 16;
      return 2;
    default:
      return 0;
  }
}

// One value, past the end 255 for a byte and zero bytes for wider ones.
void ReadLegacyValue(VfsFile* file, int bytes, uint8_t* value) {
  if (bytes == 1) {
    const int c = VfsGetc(file);
    value[0] = static_cast<uint8_t>(c < 0 ? 255 : c);
    return;
  }
  const size_t got = VfsRead(value, static_cast<size_t>(bytes), file);
  std::memset(value + got, 0, static_cast<size_t>(bytes) - got);
}

// Whether the image's buffer holds width x height values of `bytes` each.
bool HoldsValues(const GImage& image, int bytes) {
  if (!image.ptr || image.width < 1 || image.height < 1 || image.shift < 0 || image.shift > 3) return false;
  if (image.format == GIMAGE_DDS || image.format == GIMAGE_PVR || image.format == GIMAGE_KTX ||
      image.format == GIMAGE_ASTC || image.format == GIMAGE_ARRAY || image.format == GIMAGE_4bit)
    return false;
  return (1 << image.shift) >= bytes && image.width <= kMaxImageSide && image.height <= kMaxImageSide;
}

int LoadLegacy(GImage& image, VfsFile* file) {
  const uint32_t encoding = VfsReadU32(file);
  const uint32_t width = VfsReadU32(file);
  const uint32_t height = VfsReadU32(file);
  const int32_t format = static_cast<int32_t>(VfsReadU32(file));
  const uint32_t entries = VfsReadU32(file);
  if (entries != 0) {
    const int64_t left = VfsSize(file) - VfsTell(file);
    if (entries > 65536 || static_cast<int64_t>(entries) * 3 > left)
      return Refuse("the palette does not fit the file.");
    std::free(image.palette);
    image.palette = static_cast<uint8_t*>(gkmalloc(static_cast<size_t>(entries) * 3));
    std::memset(image.palette, 0, static_cast<size_t>(entries) * 3);
    VfsRead(image.palette, static_cast<size_t>(entries) * 3, file);
    image.count = static_cast<int32_t>(entries);
  }

  int32_t bpp = 0;
  const int bytes = LegacyValueBytes(format, &bpp);
  if (format == GIMAGE_4bit) {
    if (!HoldsValues(image, 1)) {
      if (!AllocateTexels(image, "LoadGTX", width, height, 1, true)) return -1;
      image.width = static_cast<int32_t>(width);
      image.height = static_cast<int32_t>(height);
    }
    image.format = format;
    image.bitsPerPixel = 4;
    image.shift = 0;
    if (encoding == 1) std::printf("Error: 4bit raw currently not supported due to laziness.\n");
    if (encoding == 2) std::printf("Error: 4bit compressed currently not supported due to laziness.\n");
    return 0;
  }
  if (bytes == 0) {
    std::printf("ERROR! unknown GTX file format\n");
    if (!image.ptr) {
      image.width = static_cast<int32_t>(width);
      image.height = static_cast<int32_t>(height);
    }
    // The identifier may name a layout the held texels do not have.
    if (image.format == GIMAGE_ARRAY)
      DeleteGImageArray(static_cast<GImage*>(image.ptr));
    else
      std::free(image.ptr);
    image.ptr = nullptr;
    image.format = format;
    return 0;
  }

  // An existing buffer is filled at the record's size when it holds the
  // values; otherwise a new one is made at the file's size.
  if (!HoldsValues(image, bytes)) {
    // Raw values fill the whole buffer, read or not.
    if (!AllocateTexels(image, "LoadGTX", width, height, bytes, encoding != 1)) return -1;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
  }
  image.format = format;
  image.bitsPerPixel = bpp;
  image.shift = bytes == 4 ? 2 : bytes == 2 ? 1 : 0;

  const int stride = 1 << image.shift;
  auto* out = static_cast<uint8_t*>(image.ptr);
  const uint64_t total = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height);
  if (encoding == 1) {
    // The values lie back to back, in the file as in the buffer: read in one
    // go, with what the file lacks filled as a value read past its end is.
    // Value by value, a header declaring the largest image would take
    // seconds to fill from nothing.
    const auto want = static_cast<size_t>(total * static_cast<uint64_t>(stride));
    const size_t got = VfsRead(out, want, file);
    std::memset(out + got, bytes == 1 ? 255 : 0, want - got);
  } else if (encoding == 2) {
    ReadRunLengthPackets(
        file, total, [&](uint8_t* value) { ReadLegacyValue(file, bytes, value); },
        [&](uint64_t i, const uint8_t* value) { std::memcpy(out + i * stride, value, static_cast<size_t>(bytes)); });
  }
  return 0;
}

}  // namespace

int LoadGTX(GImage& image, VfsFile* file) {
  DepthGuard depth;
  if (t_gtxDepth == 1) t_gtxWork = DescriptionWork{};
  if (t_gtxDepth > kMaxNesting) return Refuse("descriptions nest deeper than 8 levels.");
  char magic[4] = {};
  if (VfsRead(magic, 4, file) != 4) return -1;
  if (std::memcmp(magic, "GTX!", 4) == 0) return LoadDescription(image, file);
  if (std::memcmp(magic, "Kr4d", 4) == 0) return LoadLegacy(image, file);
  return -1;
}

size_t GTXComponentLoads() { return t_gtxWork.components; }

uint64_t GTXComponentTexels() { return t_gtxWork.texels; }

bool GTXTakeTexels(uint64_t texels) { return TakeTexels(texels); }
