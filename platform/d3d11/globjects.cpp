/*
 * Pairs the making and deleting of OpenGL objects with one process-wide counter, and turns OpenGL
 * error flags into an HRESULT. New names pass through Counted and DeleteGLObject takes one off
 * again, so the counter stands for objects made and not yet deleted or forgotten. The OpenGL calls
 * act on the current context, which the caller must have chosen beforehand.
 */
#include "platform/d3d11/globjects.h"

#include <atomic>

#include "platform/d3d11/log.h"
#include "platform/d3d11/testhooks.h"

namespace kd3d11 {
namespace {

// Relaxed order is enough throughout: the number is a tally and guards no other data.
std::atomic<long> g_live{0};

// Name 0 means that nothing was made, so it is not counted; DeleteGLObject ignores 0 to match.
GLuint Counted(GLuint name) {
  if (name) g_live.fetch_add(1, std::memory_order_relaxed);
  return name;
}

}  // namespace

GLuint CreateGLTexture(GLenum target) {
  GLuint name = 0;
  glCreateTextures(target, 1, &name);
  return Counted(name);
}

GLuint CreateGLBuffer() {
  GLuint name = 0;
  glCreateBuffers(1, &name);
  return Counted(name);
}

GLuint CreateGLFramebuffer() {
  GLuint name = 0;
  glCreateFramebuffers(1, &name);
  return Counted(name);
}

GLuint CreateGLSampler() {
  GLuint name = 0;
  glCreateSamplers(1, &name);
  return Counted(name);
}

GLuint CreateGLVertexArray() {
  GLuint name = 0;
  glCreateVertexArrays(1, &name);
  return Counted(name);
}

GLuint CreateGLProgramPipeline() {
  GLuint name = 0;
  glCreateProgramPipelines(1, &name);
  return Counted(name);
}

GLuint CountGLProgram(GLuint name) { return Counted(name); }

// glGenTextures only reserves a name. glTextureView needs one that has no target yet, which
// glCreateTextures would already have fixed.
GLuint GenGLTexture() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return Counted(name);
}

void DeleteGLObject(GLKind kind, GLuint name) {
  if (!name) return;
  switch (kind) {
    case GLKind::kTexture:
      glDeleteTextures(1, &name);
      break;
    case GLKind::kBuffer:
      glDeleteBuffers(1, &name);
      break;
    case GLKind::kFramebuffer:
      glDeleteFramebuffers(1, &name);
      break;
    case GLKind::kSampler:
      glDeleteSamplers(1, &name);
      break;
    case GLKind::kProgram:
      glDeleteProgram(name);
      break;
    case GLKind::kVertexArray:
      glDeleteVertexArrays(1, &name);
      break;
    case GLKind::kProgramPipeline:
      glDeleteProgramPipelines(1, &name);
      break;
  }
  g_live.fetch_sub(1, std::memory_order_relaxed);
}

// Corrects the tally without an OpenGL call, since the names are already gone.
void ForgetGLObjects(long count) { g_live.fetch_sub(count, std::memory_order_relaxed); }

long LiveGLObjects() { return g_live.load(std::memory_order_relaxed); }

HRESULT TakeGLError(const char* call) {
  HRESULT result = S_OK;
  // The bound keeps the loop finite should glGetError go on reporting errors, as it may without a
  // usable context.
  for (int i = 0; i < 16; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    Log("%s: OpenGL error 0x%04x", call, error);
    // The first error decides the result. Later ones are still read and logged, so that they are
    // not blamed on the next call checked.
    if (result != S_OK) continue;
    if (error == GL_OUT_OF_MEMORY)
      result = E_OUTOFMEMORY;
    else if (error == GL_INVALID_VALUE || error == GL_INVALID_ENUM || error == GL_INVALID_OPERATION)
      result = E_INVALIDARG;
    else
      result = E_FAIL;
  }
  return result;
}

}  // namespace kd3d11
