/*
 * Remembers the OpenGL state last set and skips calls that would set the same value again. A
 * setter compares the wanted value with the cached one and, on a difference, stores it, traces the
 * call and issues it. Setters of fixed-function values also raise m_revision; the framebuffer,
 * vertex array, pipeline and primitive restart leave it alone. The cache describes a single
 * context, and only while this state is set through it, so Forget must follow any change made
 * elsewhere.
 */
#include "platform/d3d11/glstate.h"

#include <cstring>

#include "platform/d3d11/trace.h"

namespace kd3d11 {
namespace {

// Indexed by GLState::Cap, so the order must match that enum: kDepthClamp is 3, and GL_DEPTH_CLAMP
// stands at index 3. A new switch needs an entry in both, and one more kUnknown in Values::caps,
// or it would start out as 0, a known "off".
constexpr GLenum kCapNames[GLState::kCapCount] = {GL_CULL_FACE,           GL_DEPTH_TEST,
                                                  GL_STENCIL_TEST,        GL_DEPTH_CLAMP,
                                                  GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
                                                  GL_MULTISAMPLE,         GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                  GL_SAMPLE_MASK,         GL_PRIMITIVE_RESTART_FIXED_INDEX};

// True (and the cached value updated) when the value differs.
template <class T>
bool Changes(T& cached, T wanted) {
  // A cached kUnknown (-1) must differ from any wanted value, so that the first call goes through.
  // With a 64-bit long, a mask of 0xffffffff is held as 4294967295 and stays apart from -1.
  if (cached == wanted) return false;
  cached = wanted;
  return true;
}

bool ChangesFloats(bool& known, float* cached, const float* wanted, size_t n) {
  if (known && std::memcmp(cached, wanted, n * sizeof(float)) == 0) return false;
  known = true;
  std::memcpy(cached, wanted, n * sizeof(float));
  return true;
}

}  // namespace

void GLState::ScissorTest(bool on) {
  if (!Changes(m_values.scissor, static_cast<int>(on))) return;
  ++m_revision;
  Trace("glScissorTest");
  if (on)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
}

void GLState::Enable(Cap cap, bool on) {
  if (!Changes(m_values.caps[cap], static_cast<int>(on))) return;
  // Primitive restart can thus change between draws without making callers that watch Revision()
  // set all the other values again.
  if (cap != kPrimitiveRestart) ++m_revision;
  Trace(on ? "glEnable" : "glDisable");
  if (on)
    glEnable(kCapNames[cap]);
  else
    glDisable(kCapNames[cap]);
}

void GLState::ColorMask(GLuint drawBuffer, bool r, bool g, bool b, bool a) {
  // Packs the switches into one int with red in bit 0: red and alpha alone give 1 | 8 = 9. Results
  // run from 0 to 15, so none equals kUnknown.
  const int bits = r | g << 1 | b << 2 | a << 3;
  // A buffer beyond the cache has no remembered value, so its call is issued each time.
  if (drawBuffer < kMaxDrawBuffers && !Changes(m_values.colorMask[drawBuffer], bits)) return;
  ++m_revision;
  Trace("glColorMaski");
  glColorMaski(drawBuffer, r, g, b, a);
}

void GLState::DepthMask(bool on) {
  if (!Changes(m_values.depthMask, static_cast<int>(on))) return;
  ++m_revision;
  Trace("glDepthMask");
  glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GLState::StencilMask(GLuint mask) {
  if (!Changes(m_values.stencilMask, static_cast<long>(mask))) return;
  ++m_revision;
  Trace("glStencilMask");
  glStencilMask(mask);
}

// Tracks the draw binding only; the read binding is left as it is. 0 is a real value here, the
// default framebuffer, and so cannot stand for "unknown".
void GLState::DrawFramebuffer(GLuint framebuffer) {
  if (!Changes(m_values.drawFramebuffer, static_cast<long>(framebuffer))) return;
  Trace("glBindFramebuffer");
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
}

void GLState::CullFace(GLenum face) {
  if (!Changes(m_values.cullFace, static_cast<long>(face))) return;
  ++m_revision;
  Trace("glCullFace");
  glCullFace(face);
}

void GLState::FrontFace(GLenum winding) {
  if (!Changes(m_values.frontFace, static_cast<long>(winding))) return;
  ++m_revision;
  Trace("glFrontFace");
  glFrontFace(winding);
}

void GLState::PolygonMode(GLenum mode) {
  if (!Changes(m_values.polygonMode, static_cast<long>(mode))) return;
  ++m_revision;
  Trace("glPolygonMode");
  glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GLState::PolygonOffset(float factor, float units) {
  const float wanted[2] = {factor, units};
  if (!ChangesFloats(m_values.offsetKnown, m_values.offset, wanted, 2)) return;
  ++m_revision;
  Trace("glPolygonOffset");
  glPolygonOffset(factor, units);
}

void GLState::DepthFunc(GLenum func) {
  if (!Changes(m_values.depthFunc, static_cast<long>(func))) return;
  ++m_revision;
  Trace("glDepthFunc");
  glDepthFunc(func);
}

// Splits the state along OpenGL's own calls and issues only the parts that differ. Reference and
// read mask travel with the compare function, so a new reference alone sends both
// glStencilFuncSeparate calls but no operations.
void GLState::Stencil(const GLStencilFace& front, const GLStencilFace& back, GLint ref, GLuint readMask) {
  Values& v = m_values;
  const bool known = v.stencilKnown;
  const bool funcs = !known || v.stencilRef != ref || v.stencilReadMask != readMask ||
                     v.stencilFront.func != front.func || v.stencilBack.func != back.func;
  // Whole faces are compared, func included: a change of front.func alone sets both funcs and
  // frontOps.
  const bool frontOps = !known || !(v.stencilFront == front);
  const bool backOps = !known || !(v.stencilBack == back);
  if (!funcs && !frontOps && !backOps) return;
  ++m_revision;
  if (funcs) {
    Trace("glStencilFuncSeparate");
    glStencilFuncSeparate(GL_FRONT, front.func, ref, readMask);
    glStencilFuncSeparate(GL_BACK, back.func, ref, readMask);
  }
  if (frontOps) {
    Trace("glStencilOpSeparate");
    glStencilOpSeparate(GL_FRONT, front.stencilFail, front.depthFail, front.pass);
  }
  if (backOps) {
    Trace("glStencilOpSeparate");
    glStencilOpSeparate(GL_BACK, back.stencilFail, back.depthFail, back.pass);
  }
  v.stencilKnown = true;
  v.stencilFront = front;
  v.stencilBack = back;
  v.stencilRef = ref;
  v.stencilReadMask = readMask;
}

void GLState::Blend(GLuint drawBuffer, const GLBlend& blend) {
  // Buffers beyond the cache are ignored here, whereas ColorMask still issues its call for them.
  if (drawBuffer >= kMaxDrawBuffers) return;
  // A reference into the cache: the tests below need the old values, so it is overwritten only at
  // the end.
  GLBlend& cached = m_values.blend[drawBuffer];
  // Before the first call the cached entry holds default values that were never issued, so a match
  // with it means nothing until this flag is set.
  const bool known = m_values.blendKnown[drawBuffer];
  if (known && cached == blend) return;
  ++m_revision;
  if (!known || cached.enable != blend.enable) {
    Trace(blend.enable ? "glEnablei" : "glDisablei");
    if (blend.enable)
      glEnablei(GL_BLEND, drawBuffer);
    else
      glDisablei(GL_BLEND, drawBuffer);
  }
  // Factors and equations are sent even while blending is off, which keeps the cache true as a
  // whole. Switching blending on later with the same factors then costs a single glEnablei.
  if (!known || cached.srcRGB != blend.srcRGB || cached.dstRGB != blend.dstRGB || cached.srcAlpha != blend.srcAlpha ||
      cached.dstAlpha != blend.dstAlpha) {
    Trace("glBlendFuncSeparatei");
    glBlendFuncSeparatei(drawBuffer, blend.srcRGB, blend.dstRGB, blend.srcAlpha, blend.dstAlpha);
  }
  if (!known || cached.equationRGB != blend.equationRGB || cached.equationAlpha != blend.equationAlpha) {
    Trace("glBlendEquationSeparatei");
    glBlendEquationSeparatei(drawBuffer, blend.equationRGB, blend.equationAlpha);
  }
  m_values.blendKnown[drawBuffer] = true;
  cached = blend;
}

void GLState::BlendColor(const float rgba[4]) {
  if (!ChangesFloats(m_values.blendColorKnown, m_values.blendColor, rgba, 4)) return;
  ++m_revision;
  Trace("glBlendColor");
  glBlendColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GLState::SampleMask(GLbitfield mask) {
  if (!Changes(m_values.sampleMask, static_cast<long>(mask))) return;
  ++m_revision;
  Trace("glSampleMaski");
  // Mask word 0 covers samples 0 to 31.
  glSampleMaski(0, mask);
}

void GLState::Viewport(float x, float y, float width, float height) {
  const float wanted[4] = {x, y, width, height};
  if (!ChangesFloats(m_values.viewportKnown, m_values.viewport, wanted, 4)) return;
  ++m_revision;
  Trace("glViewportIndexedf");
  // Sets viewport 0 alone. This form takes floats, so a fractional origin or size is kept, which
  // the integers of glViewport would lose.
  glViewportIndexedf(0, x, y, width, height);
}

void GLState::DepthRange(float nearValue, float farValue) {
  const float wanted[2] = {nearValue, farValue};
  if (!ChangesFloats(m_values.depthRangeKnown, m_values.depthRange, wanted, 2)) return;
  ++m_revision;
  Trace("glDepthRangeIndexed");
  glDepthRangeIndexed(0, nearValue, farValue);
}

void GLState::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  const GLint wanted[4] = {x, y, width, height};
  // A rectangle may hold any integers, a negative x or y included, so a flag and not kUnknown
  // marks it as unset.
  if (m_values.scissorRectKnown && std::memcmp(m_values.scissorRect, wanted, sizeof wanted) == 0) return;
  ++m_revision;
  m_values.scissorRectKnown = true;
  std::memcpy(m_values.scissorRect, wanted, sizeof wanted);
  Trace("glScissorIndexed");
  glScissorIndexed(0, x, y, width, height);
}

void GLState::VertexArray(GLuint vertexArray) {
  if (!Changes(m_values.vertexArray, static_cast<long>(vertexArray))) return;
  Trace("glBindVertexArray");
  glBindVertexArray(vertexArray);
}

void GLState::ProgramPipeline(GLuint pipeline) {
  if (!Changes(m_values.pipeline, static_cast<long>(pipeline))) return;
  Trace("glBindProgramPipeline");
  glBindProgramPipeline(pipeline);
}

// Fresh Values make the next call of each setter go through. The counters are raised and not
// reset, so a number that a caller kept from before no longer matches.
void GLState::Forget() {
  m_values = Values();
  ++m_generation;
  ++m_revision;
}

}  // namespace kd3d11
