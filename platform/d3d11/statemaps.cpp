/*
 * Maps each Direct3D comparison function to its OpenGL counterpart.
 */
#include "platform/d3d11/statemaps.h"

namespace kd3d11 {

GLenum ComparisonToGL(D3D11_COMPARISON_FUNC func) {
  switch (func) {
    case D3D11_COMPARISON_NEVER:
      return GL_NEVER;
    case D3D11_COMPARISON_LESS:
      return GL_LESS;
    case D3D11_COMPARISON_EQUAL:
      return GL_EQUAL;
    case D3D11_COMPARISON_LESS_EQUAL:
      return GL_LEQUAL;
    case D3D11_COMPARISON_GREATER:
      return GL_GREATER;
    case D3D11_COMPARISON_NOT_EQUAL:
      return GL_NOTEQUAL;
    case D3D11_COMPARISON_GREATER_EQUAL:
      return GL_GEQUAL;
    case D3D11_COMPARISON_ALWAYS:
      return GL_ALWAYS;
  }
  // Reached by values outside the enum; 0 can mark them because no OpenGL comparison constant is
  // 0, GL_NEVER included.
  return 0;
}

}  // namespace kd3d11
