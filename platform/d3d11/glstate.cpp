#include "platform/d3d11/glstate.h"

#include "platform/d3d11/trace.h"

namespace kd3d11 {

void GLState::ScissorTest(bool on) {
  if (m_scissor == static_cast<int>(on)) return;
  m_scissor = on;
  Trace("glScissorTest");
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
}

void GLState::ColorMask(GLuint drawBuffer, bool r, bool g, bool b, bool a) {
  const int bits = r | g << 1 | b << 2 | a << 3;
  if (drawBuffer < kMaxDrawBuffers && m_colorMask[drawBuffer] == bits) return;
  if (drawBuffer < kMaxDrawBuffers) m_colorMask[drawBuffer] = bits;
  Trace("glColorMaski");
  glColorMaski(drawBuffer, r, g, b, a);
}

void GLState::DepthMask(bool on) {
  if (m_depthMask == static_cast<int>(on)) return;
  m_depthMask = on;
  Trace("glDepthMask");
  glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GLState::StencilMask(GLuint mask) {
  if (m_stencilMask == static_cast<long>(mask)) return;
  m_stencilMask = mask;
  Trace("glStencilMask");
  glStencilMask(mask);
}

void GLState::DrawFramebuffer(GLuint framebuffer) {
  if (m_drawFramebuffer == static_cast<long>(framebuffer)) return;
  m_drawFramebuffer = framebuffer;
  Trace("glBindFramebuffer");
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

void GLState::Forget() { *this = GLState(); }

}  // namespace kd3d11
