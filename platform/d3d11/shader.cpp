/*
 * Builds a Direct3D shader object from container bytes: the container is parsed, its stage
 * compared with the one asked for, and its GLSL compiled and linked into a program that the new
 * object then owns. Compiler and linker reports go to the log line by line. Until the object
 * exists, each failing step deletes what was made before it.
 */
#include "platform/d3d11/shader.h"

#include <algorithm>
#include <string>

#include "platform/d3d11/log.h"
#include "platform/d3d11/semantics.h"
#include "platform/d3d11/testhooks.h"

namespace kd3d11 {
namespace {

constexpr GLint kMaxInfoLog = 16 * 1024;
constexpr int kMaxInfoLines = 24;

// The compiler's or linker's report, a line of the layer's log per line.
void LogInfo(const char* call, const char* what, const std::string& info) {
  Log("%s: the GLSL %s failed", call, what);
  size_t start = 0;
  // Empty lines are not printed but still count towards the cap.
  for (int lines = 0; start < info.size() && lines < kMaxInfoLines; ++lines) {
    size_t end = info.find('\n', start);
    if (end == std::string::npos) end = info.size();
    if (end > start) Log("%s: %.*s", call, static_cast<int>(end - start), info.data() + start);
    // Steps past the newline; after a last line without one, start exceeds the size and the loop
    // ends.
    start = end + 1;
  }
}

std::string ShaderInfo(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return {};
  // The length OpenGL reports includes the terminating NUL while written does not, so the resize
  // below trims it. A report longer than the cap is cut short.
  std::string text(static_cast<size_t>(std::min(length, kMaxInfoLog)), '\0');
  GLsizei written = 0;
  glGetShaderInfoLog(shader, static_cast<GLsizei>(text.size()), &written, text.data());
  text.resize(static_cast<size_t>(written));
  return text;
}

// Same as ShaderInfo, but programs have their own query calls.
std::string ProgramInfo(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(std::min(length, kMaxInfoLog)), '\0');
  GLsizei written = 0;
  glGetProgramInfoLog(program, static_cast<GLsizei>(text.size()), &written, text.data());
  text.resize(static_cast<size_t>(written));
  return text;
}

// A linked separable program, or 0 with the reason logged.
GLuint Build(const ShaderContainer& container, const char* call) {
  const GLenum type = container.stage == ShaderStage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
  const GLuint shader = glCreateShader(type);
  if (!shader) {
    TakeGLError(call);
    return 0;
  }
  const GLchar* text = container.source.data();
  const auto length = static_cast<GLint>(container.source.size());
  // The length is passed explicitly, so the source needs no terminator.
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    LogInfo(call, "compile", ShaderInfo(shader));
    glDeleteShader(shader);
    return 0;
  }
  const GLuint program = CountGLProgram(glCreateProgram());
  if (!program) {
    glDeleteShader(shader);
    TakeGLError(call);
    return 0;
  }
  // Both this flag and the attribute locations below take effect only at link time, so they must
  // be set before glLinkProgram.
  glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glAttachShader(program, shader);
  // The parser has already refused inputs without a location, so the cast never sees -1. A pixel
  // shader's list is empty.
  for (const ShaderInput& input : container.inputs)
    glBindAttribLocation(program, static_cast<GLuint>(AttributeLocation(input.semantic, input.index)),
                         AttributeName(input.semantic, input.index).c_str());
  glLinkProgram(program);
  // The linked program keeps its own executable, so the shader object can go whether or not the
  // link succeeded.
  glDetachShader(program, shader);
  glDeleteShader(shader);
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    LogInfo(call, "link", ProgramInfo(program));
    DeleteGLObject(GLKind::kProgram, program);
    return 0;
  }
  if (FAILED(TakeGLError(call))) {
    DeleteGLObject(GLKind::kProgram, program);
    return 0;
  }
  return program;
}

}  // namespace

HRESULT ShaderProgram::Create(const std::shared_ptr<DeviceCore>& core, const void* bytecode, SIZE_T length,
                              ShaderStage stage, void** out, const char* call) {
  ShaderContainer container;
  const HRESULT parsed = ParseShaderContainer(bytecode, length, container, call);
  if (FAILED(parsed)) return parsed;
  if (container.stage != stage) {
    Log("%s: the container holds a shader of the other stage", call);
    return E_INVALIDARG;
  }
  const GLuint program = Build(container, call);
  if (!program) return E_INVALIDARG;
  // Tested only after the build, so a check-only call still reports compile and link errors.
  if (!out) {
    DeleteGLObject(GLKind::kProgram, program);
    return S_FALSE;
  }
  // The cast to the interface comes before the pointer is stored as void*: the object has several
  // bases, and the caller will read the address as that interface.
  if (stage == ShaderStage::kVertex)
    *out = static_cast<ID3D11VertexShader*>(new VertexShader(core, program, std::move(container)));
  else
    *out = static_cast<ID3D11PixelShader*>(new PixelShader(core, program, std::move(container)));
  return S_OK;
}

// Keeps only the stage and inputs; the GLSL source is dropped with the container.
ShaderProgram::ShaderProgram(std::shared_ptr<DeviceCore> core, GLuint program, ShaderContainer&& container)
    : m_core(std::move(core)), m_program(program), m_stage(container.stage), m_inputs(std::move(container.inputs)) {}

ShaderProgram::~ShaderProgram() { m_core->Delete(GLKind::kProgram, m_program); }

HRESULT VertexShader::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11VertexShader;
  return Answer(known ? static_cast<ID3D11VertexShader*>(this) : nullptr, out);
}

HRESULT PixelShader::QueryInterface(REFIID riid, void** out) {
  const bool known = riid == IID_IUnknown || riid == IID_ID3D11DeviceChild || riid == IID_ID3D11PixelShader;
  return Answer(known ? static_cast<ID3D11PixelShader*>(this) : nullptr, out);
}

// Casts across from the COM interface to the ShaderProgram base of the same object; null, or an
// object that is not one of this layer's shaders, gives 0.
unsigned ShaderProgramName(ID3D11DeviceChild* shader) {
  const auto* program = dynamic_cast<const ShaderProgram*>(shader);
  return program ? program->Program() : 0;
}

}  // namespace kd3d11
