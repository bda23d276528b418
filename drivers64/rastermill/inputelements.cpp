/*
 * Turns a vertex format code into Direct3D input elements by walking its fields in one fixed
 * order: position and blend data, normal, point size, colours, then texture sets. Each field
 * present goes through one Builder, whose running offset places it right after the one before, so
 * the order of the Add calls is the vertex layout in memory. Overflow is only noted on the way and
 * turned into failure at the end.
 */
#include "drivers64/rastermill/inputelements.h"

#include <cstring>

namespace rastermill {
namespace {

// One less than the entries: an unnamed entry ends the list.
constexpr int kMaxElements = kInputElementEntries - 1;

struct Builder {
  InputElementList& list;
  int count = 0;
  UINT offset = 0;
  bool overflow = false;

  // Once the list is full, further elements are dropped and the offset stops, so overflow must be
  // checked before the list or the size is used.
  void Add(const char* semantic, UINT index, DXGI_FORMAT format, UINT bytes) {
    if (count >= kMaxElements) {
      overflow = true;
      return;
    }
    list[count++] = {semantic, index, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
    offset += bytes;
  }
};

}  // namespace

bool BuildInputElements(uint32_t vertexFormat, InputElementList& out, uint32_t* vertexSize) {
  std::memset(out, 0, sizeof out);
  Builder b{out};
  const uint32_t position = vertexFormat & kFvfPositionMask;
  if (position == 4) {
    b.Add("POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 16);
  } else if (position != 0) {
    b.Add("POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12);
    // Codes 6-12: one to four blend floats; 14: four floats and 4 bytes.
    static constexpr struct {
      DXGI_FORMAT format;
      UINT bytes;
    } kBlend[] = {{DXGI_FORMAT_R32_FLOAT, 4},
                  {DXGI_FORMAT_R32G32_FLOAT, 8},
                  {DXGI_FORMAT_R32G32B32_FLOAT, 12},
                  {DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
                  {DXGI_FORMAT_R32G32B32A32_FLOAT, 16}};
    if (position >= 6) {
      // The masked position code is even, so 6, 8, 10, 12 and 14 give rows 0 to 4; code 10 takes
      // row 2, three floats in 12 bytes.
      const auto& blend = kBlend[(position - 6) / 2];
      b.Add("B", 0, blend.format, blend.bytes);
      if (position == 14) b.Add("B1", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
    }
  }
  if (vertexFormat & kFvfNormal) b.Add("NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 12);
  if (vertexFormat & kFvfPointSize) b.Add("POINTSIZE", 0, DXGI_FORMAT_R32_FLOAT, 4);
  if (vertexFormat & kFvfDiffuse) b.Add("COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
  if (vertexFormat & kFvfSpecular) b.Add("SPECULAR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
  static constexpr struct {
    DXGI_FORMAT format;
    UINT bytes;
  } kTexture[4] = {{DXGI_FORMAT_R32G32_FLOAT, 8},
                   {DXGI_FORMAT_R32G32B32_FLOAT, 12},
                   {DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
                   {DXGI_FORMAT_R32_FLOAT, 4}};
  const uint32_t sets = TextureSets(vertexFormat);
  for (uint32_t j = 0; j < sets; ++j) {
    // The code has size bits for the first eight sets; later ones are 2 floats.
    const uint32_t shift = 16 + 2 * j;
    // Set 1 has its two bits at shift 18. From set 8 on the shift would be 32 or more, undefined
    // for a 32-bit value, so row 0 is taken without shifting.
    const auto& t = kTexture[shift < 32 ? (vertexFormat >> shift) & 3 : 0];
    b.Add("TEXCOORD", j, t.format, t.bytes);
  }
  if (b.overflow) {
    std::memset(out, 0, sizeof out);
    if (vertexSize) *vertexSize = 0;
    return false;
  }
  if (vertexSize) *vertexSize = b.offset;
  return true;
}

}  // namespace rastermill
