#pragma once
// Direct3D comparison functions in OpenGL terms.
#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/glapi.h"

namespace kd3d11 {

// 0 for a value Direct3D does not define.
GLenum ComparisonToGL(D3D11_COMPARISON_FUNC func);

}  // namespace kd3d11
