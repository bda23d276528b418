#pragma once
// The OpenGL state the layer last set on a context, so that unchanged state
// is not issued again. Every change is traced under its OpenGL name.
#include <cstdint>

#include "platform/d3d11/glapi.h"

namespace kd3d11 {

// How one draw buffer blends.
struct GLBlend {
  bool enable = false;
  GLenum srcRGB = GL_ONE;
  GLenum dstRGB = GL_ZERO;
  GLenum srcAlpha = GL_ONE;
  GLenum dstAlpha = GL_ZERO;
  GLenum equationRGB = GL_FUNC_ADD;
  GLenum equationAlpha = GL_FUNC_ADD;
  bool operator==(const GLBlend&) const = default;
};

// One face's stencil test and operations.
struct GLStencilFace {
  GLenum func = GL_ALWAYS;
  GLenum stencilFail = GL_KEEP;
  GLenum depthFail = GL_KEEP;
  GLenum pass = GL_KEEP;
  bool operator==(const GLStencilFace&) const = default;
};

class GLState {
 public:
  static constexpr int kMaxDrawBuffers = 8;

  // Switches the cache tracks besides the scissor test.
  enum Cap {
    kCullFace,
    kDepthTest,
    kStencilTest,
    kDepthClamp,
    kPolygonOffsetFill,
    kPolygonOffsetLine,
    kMultisample,
    kAlphaToCoverage,
    kSampleMask,
    kPrimitiveRestart,
    kCapCount
  };

  void ScissorTest(bool on);
  void Enable(Cap cap, bool on);
  void ColorMask(GLuint drawBuffer, bool r, bool g, bool b, bool a);
  void DepthMask(bool on);
  void StencilMask(GLuint mask);
  void DrawFramebuffer(GLuint framebuffer);

  void CullFace(GLenum face);
  void FrontFace(GLenum winding);
  void PolygonMode(GLenum mode);
  void PolygonOffset(float factor, float units);
  void DepthFunc(GLenum func);
  // Both faces compare with the same reference and read mask.
  void Stencil(const GLStencilFace& front, const GLStencilFace& back, GLint ref, GLuint readMask);
  void Blend(GLuint drawBuffer, const GLBlend& blend);
  void BlendColor(const float rgba[4]);
  void SampleMask(GLbitfield mask);
  void Viewport(float x, float y, float width, float height);
  void DepthRange(float nearValue, float farValue);
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void VertexArray(GLuint vertexArray);
  void ProgramPipeline(GLuint pipeline);

  // After calls made behind the cache's back: everything is issued again,
  // and the generation changes so that bindings kept elsewhere are too.
  void Forget();
  uint32_t Generation() const { return m_generation; }
  // Changes whenever a fixed-function value (every switch but primitive
  // restart, the masks, the rasteriser, depth, stencil and blend values,
  // the viewport and the scissor) is issued or forgotten: a caller that set
  // them all knows they still hold while it is unchanged.
  uint32_t Revision() const { return m_revision; }

 private:
  static constexpr int kUnknown = -1;

  struct Values {
    int scissor = kUnknown;
    int caps[kCapCount] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                           kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    int colorMask[kMaxDrawBuffers] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    int depthMask = kUnknown;
    long stencilMask = kUnknown;
    long drawFramebuffer = kUnknown;
    long cullFace = kUnknown;
    long frontFace = kUnknown;
    long polygonMode = kUnknown;
    bool offsetKnown = false;
    float offset[2] = {};
    long depthFunc = kUnknown;
    bool stencilKnown = false;
    GLStencilFace stencilFront, stencilBack;
    GLint stencilRef = 0;
    GLuint stencilReadMask = 0;
    bool blendKnown[kMaxDrawBuffers] = {};
    GLBlend blend[kMaxDrawBuffers];
    bool blendColorKnown = false;
    float blendColor[4] = {};
    long sampleMask = kUnknown;
    bool viewportKnown = false;
    float viewport[4] = {};
    bool depthRangeKnown = false;
    float depthRange[2] = {};
    bool scissorRectKnown = false;
    GLint scissorRect[4] = {};
    long vertexArray = kUnknown;
    long pipeline = kUnknown;
  };

  Values m_values;
  uint32_t m_generation = 0;
  uint32_t m_revision = 0;
};

}  // namespace kd3d11
