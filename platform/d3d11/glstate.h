#pragma once
// The OpenGL state the layer last set on a context, so that unchanged state
// is not issued again. Every change is traced under its OpenGL name.
#include "platform/d3d11/glapi.h"

namespace kd3d11 {

class GLState {
 public:
  void ScissorTest(bool on);
  void ColorMask(GLuint drawBuffer, bool r, bool g, bool b, bool a);
  void DepthMask(bool on);
  void StencilMask(GLuint mask);
  void DrawFramebuffer(GLuint framebuffer);
  // After calls made behind the cache's back: everything is issued again.
  void Forget();

 private:
  static constexpr int kUnknown = -1;
  static constexpr int kMaxDrawBuffers = 8;
  int m_scissor = kUnknown;
  int m_colorMask[kMaxDrawBuffers] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
  int m_depthMask = kUnknown;
  long m_stencilMask = kUnknown;
  long m_drawFramebuffer = kUnknown;
};

}  // namespace kd3d11
