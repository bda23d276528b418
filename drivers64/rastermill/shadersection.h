#pragma once
// Shader bundles as the host hands them over: any bytes holding one or more
// sections, each a start marker, a content kind ('c' for compiled), a body
// and an end marker. The body is a constant-buffer description, the
// parameter table and the compiled container (from its first "DXBC" to the
// end of the body); the effects read it (effect.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace rastermill {

// One row of the table the section search walks: the markers around a
// section and the lowest shader version the row serves.
struct ShaderMarker {
  const char* start;
  const char* end;
  int32_t minVersion;
};

// "//HLSLVS" ... "//end HLSLVS", then "VertexProgram" ... "vs_4_0".
extern const ShaderMarker kVertexShaderMarkers[2];
// "//HLSLPS" ... "//end HLSLPS", then "FragmentProgram" ... "ps_4_0".
extern const ShaderMarker kPixelShaderMarkers[2];

// The driver's copy of one compiled section body. Shared by whoever needs
// the compiled container (an effect keeps it for its input layouts); the
// last holder frees it.
class ShaderSection {
 public:
  explicit ShaderSection(std::vector<uint8_t> body) : m_body(std::move(body)) {}

  const uint8_t* Body() const { return m_body.data(); }
  size_t Length() const { return m_body.size(); }
  // The compiled container: from the first "DXBC" of the body to its end;
  // null and 0 when the body has none.
  const uint8_t* Container() const;
  size_t ContainerLength() const;

 private:
  std::vector<uint8_t> m_body;
};

// The position of the first occurrence of the marker lying whole inside the
// data, or none.
std::optional<size_t> FindMarker(const uint8_t* data, size_t length, const char* marker, size_t markerLength);

// The first row (in table order, for a version not below its minimum) whose
// start marker occurs in the data decides: a compiled section gives a copy
// of its body; a source-text section gives none; a section without its end
// marker is logged and gives none. Every search stays inside the data.
std::shared_ptr<ShaderSection> FindShaderSection(const void* data, size_t length, int32_t version,
                                                 std::span<const ShaderMarker> table);

}  // namespace rastermill
