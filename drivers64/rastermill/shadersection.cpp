// The section search over shader bundles.
#include "drivers64/rastermill/shadersection.h"

#include <cstring>
#include <string_view>

#include "drivers64/rastermill/hostservices.h"

namespace rastermill {
namespace {

// Finds a marked section in a bundle of raw bytes and copies out its compiled body.
// FindShaderSection tries the table's rows in order and uses FindMarker for both ends;
// ShaderSection uses the same search to locate the container inside the copied body. Lengths are
// passed explicitly, so the bytes need no terminating NUL.
constexpr char kContainerTag[] = "DXBC";
constexpr size_t kContainerTagLength = 4;

}  // namespace

const ShaderMarker kVertexShaderMarkers[2] = {{"//HLSLVS", "//end HLSLVS", 0}, {"VertexProgram", "vs_4_0", 0}};
const ShaderMarker kPixelShaderMarkers[2] = {{"//HLSLPS", "//end HLSLPS", 0}, {"FragmentProgram", "ps_4_0", 0}};

std::optional<size_t> FindMarker(const uint8_t* data, size_t length, const char* marker, size_t markerLength) {
  // An empty marker is refused here, since find would report it at position 0.
  if (!data || !marker || markerLength == 0 || markerLength > length) return std::nullopt;
  const std::string_view haystack(reinterpret_cast<const char*>(data), length);
  const size_t at = haystack.find(std::string_view(marker, markerLength));
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

const uint8_t* ShaderSection::Container() const {
  const std::optional<size_t> at = FindMarker(m_body.data(), m_body.size(), kContainerTag, kContainerTagLength);
  return at ? m_body.data() + *at : nullptr;
}

size_t ShaderSection::ContainerLength() const {
  const uint8_t* container = Container();
  // With a 300-byte body and the tag at 100, the length is 200.
  return container ? m_body.size() - static_cast<size_t>(container - m_body.data()) : 0;
}

std::shared_ptr<ShaderSection> FindShaderSection(const void* data, size_t length, int32_t version,
                                                 std::span<const ShaderMarker> table) {
  if (!data) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (const ShaderMarker& row : table) {
    if (row.minVersion > version) continue;
    const size_t startLength = std::strlen(row.start);
    const std::optional<size_t> start = FindMarker(bytes, length, row.start, startLength);
    if (!start) continue;

    // With an 8-byte start marker found at 10, the kind byte is at 18 and a compiled body starts
    // at 19.
    const size_t kindAt = *start + startLength;
    const bool compiled = kindAt < length && bytes[kindAt] == 'c';
    // A compiled body may hold any byte; source text ends at its first NUL.
    // Either way the search ends with the data.
    size_t from = kindAt;
    size_t to = length;
    if (compiled) {
      from = kindAt + 1;
    } else if (const void* nul = std::memchr(bytes + kindAt, 0, length - kindAt)) {
      to = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    }
    // The result counts from the body's first byte, so it doubles as the body's length when the
    // copy is made.
    const std::optional<size_t> end = FindMarker(bytes + from, to - from, row.end, std::strlen(row.end));
    if (!end) {
      DriverLog(0, "failed to find end of shader '%s'\n", row.start);
      return nullptr;
    }
    if (!compiled) return nullptr;  // source text: there is no compiler here
    return std::make_shared<ShaderSection>(std::vector<uint8_t>(bytes + from, bytes + from + *end));
  }
  return nullptr;
}

}  // namespace rastermill
