#pragma once
// Every OpenGL object the layer makes is made and deleted here, so that the
// number alive can be counted; and OpenGL errors become result codes.
#include "platform/d3d11/comtypes.h"
#include "platform/d3d11/glapi.h"

namespace kd3d11 {

enum class GLKind { kTexture, kBuffer, kFramebuffer, kSampler, kProgram, kVertexArray, kProgramPipeline };

GLuint CreateGLTexture(GLenum target);
GLuint CreateGLBuffer();
GLuint CreateGLFramebuffer();
GLuint CreateGLSampler();
GLuint CreateGLVertexArray();
GLuint CreateGLProgramPipeline();
// A program made by glCreateProgram, counted from here on.
GLuint CountGLProgram(GLuint name);
// Texture names made by glTextureView (glGenTextures) are counted here too.
GLuint GenGLTexture();
void DeleteGLObject(GLKind kind, GLuint name);
// Forgets objects that went with their context.
void ForgetGLObjects(long count);

// Drains the OpenGL error queue; S_OK when it was empty, else a logged
// E_OUTOFMEMORY, E_INVALIDARG or E_FAIL naming the call.
HRESULT TakeGLError(const char* call);

}  // namespace kd3d11
