#pragma once
// The Direct3D input element list of a vertex format code (a Direct3D 9
// flexible vertex format code): the elements in their fixed order, in input
// slot 0, per vertex, one after the other from byte 0. The list has sixteen
// entries and ends at the first without a semantic name.
#include <cstdint>

#include "platform/d3d11/d3d11.h"

namespace rastermill {

constexpr int kInputElementEntries = 16;
using InputElementList = D3D11_INPUT_ELEMENT_DESC[kInputElementEntries];

// Vertex format bits.
constexpr uint32_t kFvfPositionMask = 0xe;
constexpr uint32_t kFvfNormal = 0x10;
constexpr uint32_t kFvfPointSize = 0x20;
constexpr uint32_t kFvfDiffuse = 0x40;
constexpr uint32_t kFvfSpecular = 0x80;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfTexCountMask = 0xf00;

inline uint32_t TextureSets(uint32_t vertexFormat) { return (vertexFormat & kFvfTexCountMask) >> kFvfTexCountShift; }

// Fills the list (the entries after the last element empty) and gives the
// vertex size in bytes. False, with an empty list, for a format that needs
// more than fifteen elements.
bool BuildInputElements(uint32_t vertexFormat, InputElementList& out, uint32_t* vertexSize = nullptr);

}  // namespace rastermill
