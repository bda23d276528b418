#pragma once
// Vertex input semantics and the fixed OpenGL attributes they bind to, so
// that an input layout made for one vertex shader serves any other, as in
// Direct3D. A vertex shader names its inputs "a_" and the semantic, with the
// index for TEXCOORD ("a_TEXCOORD0") and for any other semantic above index 0.
#include <string>
#include <string_view>

#include "platform/d3d11/comtypes.h"

namespace kd3d11 {

// The attribute location of a semantic (names compare without case), or -1
// for one without a binding.
int AttributeLocation(std::string_view semantic, UINT index);
// The GLSL name of the input; empty for one without a binding.
std::string AttributeName(std::string_view semantic, UINT index);
bool SameSemantic(std::string_view a, std::string_view b);

}  // namespace kd3d11
