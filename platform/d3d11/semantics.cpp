/*
 * Looks vertex input semantics up in one fixed table, from which both the attribute location and
 * the GLSL name are derived, so the two agree on which inputs exist.
 */
#include "platform/d3d11/semantics.h"

#include "platform/cnames.h"

namespace kd3d11 {
namespace {

struct Binding {
  const char* semantic;
  UINT indices;  // indices 0 .. indices - 1 are bound
  int firstLocation;
};

// The location ranges must not overlap: TEXCOORD 3 lands on 7 + 3 = 10, and its last index, 7, on
// 14.
constexpr Binding kBindings[] = {
    {"POSITION", 1, 0},  {"NORMAL", 1, 1}, {"COLOR", 1, 2}, {"SPECULAR", 1, 3},
    {"POINTSIZE", 1, 4}, {"B", 1, 5},      {"B1", 1, 6},    {"TEXCOORD", 8, 7},
};

const Binding* Find(std::string_view semantic, UINT index) {
  for (const Binding& b : kBindings)
    if (SameSemantic(semantic, b.semantic) && index < b.indices) return &b;
  return nullptr;
}

}  // namespace

bool SameSemantic(std::string_view a, std::string_view b) { return plat::CEqualNoCase(a, b); }

int AttributeLocation(std::string_view semantic, UINT index) {
  const Binding* b = Find(semantic, index);
  return b ? b->firstLocation + static_cast<int>(index) : -1;
}

std::string AttributeName(std::string_view semantic, UINT index) {
  const Binding* b = Find(semantic, index);
  if (!b) return {};
  // Takes the table's spelling, not the caller's, since GLSL names are case-sensitive.
  std::string name = std::string("a_") + b->semantic;
  if (b->indices > 1 || index > 0) name += std::to_string(index);
  return name;
}

}  // namespace kd3d11
