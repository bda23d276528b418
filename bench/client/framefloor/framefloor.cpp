// The floor under the program's frame: what the frame's fixed sizes cost on
// the same OpenGL driver with nothing of the program in between. Each frame
// clears a 1920 x 1080 target (colour, depth and stencil, as the program's
// frame target), draws one textured quad over it (a 1024 x 1024 picture,
// bilinear), then draws that target scaled into a 1280 x 720 back buffer
// (with its depth-stencil, as the layer's) and hands the frame over as the
// layer's headless present does (glFlush). On the driver the layer uses: an
// OpenGL 4.5 core context on a surfaceless EGL display.
// Usage: bench_framefloor. It checks its picture once and writes "picture
// ok" (else it ends with 3), then draws until killed, writing after every
// frame "frame <n> <seconds>", the process's processor time by then (all its
// threads, the driver's among them).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr GLsizei kTargetWidth = 1920, kTargetHeight = 1080;
constexpr GLsizei kWindowWidth = 1280, kWindowHeight = 720;
constexpr GLsizei kPicture = 1024;

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const char* kVertex = R"(#version 450
layout(location = 0) in vec2 a_position;
layout(location = 0) out vec2 v_uv;
void main() {
  v_uv = a_position * 0.5 + 0.5;
  gl_Position = vec4(a_position, 0.5, 1.0);
}
)";
const char* kFragment = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_colour;
void main() { o_colour = texture(picture, v_uv); }
)";

GLuint Program() {
  auto stage = [](GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint vertex = stage(GL_VERTEX_SHADER, kVertex), fragment = stage(GL_FRAGMENT_SHADER, kFragment);
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked ? program : 0;
}

// Four quadrants of one colour each: red, green (top), blue, white (bottom),
// with a texel-sized checker over them so that filtering has work to do.
uint8_t Channel(int x, int y, int c) {
  static const uint8_t kQuadrants[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const int q = (y < kPicture / 2 ? 0 : 2) + (x < kPicture / 2 ? 0 : 1);
  const uint8_t v = kQuadrants[q][c];
  return ((x ^ y) & 1) ? static_cast<uint8_t>(v * 3 / 4) : v;
}

struct Target {
  GLuint colour = 0, depth = 0, framebuffer = 0;
  void Make(GLsizei width, GLsizei height) {
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, width, height);
    glCreateTextures(GL_TEXTURE_2D, 1, &depth);
    glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
    glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
  }
};

// Each quadrant's middle shows its colour (within the checker's range).
bool PictureShown(GLuint framebuffer) {
  std::vector<uint8_t> rgba(size_t{kWindowWidth} * kWindowHeight * 4);
  glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2 == 0 ? 1 : 3) * kWindowWidth / 4, y = (q < 2 ? 1 : 3) * kWindowHeight / 4;
    const int px = (q % 2 == 0 ? 1 : 3) * kPicture / 4, py = (q < 2 ? 1 : 3) * kPicture / 4;
    const uint8_t* p = &rgba[(size_t{static_cast<size_t>(y)} * kWindowWidth + static_cast<size_t>(x)) * 4];
    for (int c = 0; c < 3; ++c) {
      const int high = Channel(px, py, c) > Channel(px + 1, py, c) ? Channel(px, py, c) : Channel(px + 1, py, c);
      if (p[c] > high + 2 || p[c] + 2 < high * 3 / 4) return false;
    }
  }
  return true;
}

int Run() {
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getDisplay) return 2;
  EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return 2;
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return 2;

  const GLuint program = Program();
  if (!program) return 2;
  std::vector<uint8_t> texels(size_t{kPicture} * kPicture * 4);
  for (int y = 0; y < kPicture; ++y)
    for (int x = 0; x < kPicture; ++x)
      for (int c = 0; c < 4; ++c)
        texels[(size_t{static_cast<size_t>(y)} * kPicture + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
            c == 3 ? 255 : Channel(x, y, c);
  GLuint picture = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &picture);
  glTextureStorage2D(picture, 1, GL_RGBA8, kPicture, kPicture);
  glTextureSubImage2D(picture, 0, 0, 0, kPicture, kPicture, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  GLuint sampler = 0;
  glCreateSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindSampler(0, sampler);
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint buffer = 0, vertices = 0;
  glCreateBuffers(1, &buffer);
  glNamedBufferStorage(buffer, sizeof corners, corners, 0);
  glCreateVertexArrays(1, &vertices);
  glVertexArrayVertexBuffer(vertices, 0, buffer, 0, 2 * sizeof(float));
  glVertexArrayAttribFormat(vertices, 0, 2, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vertices, 0, 0);
  glEnableVertexArrayAttrib(vertices, 0);
  glBindVertexArray(vertices);
  glUseProgram(program);
  Target frame, window;
  frame.Make(kTargetWidth, kTargetHeight);
  window.Make(kWindowWidth, kWindowHeight);

  auto draw = [&] {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.framebuffer);
    glViewport(0, 0, kTargetWidth, kTargetHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindTextureUnit(0, picture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window.framebuffer);
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glBindTextureUnit(0, frame.colour);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFlush();
  };
  draw();
  if (glGetError() != GL_NO_ERROR || !PictureShown(window.framebuffer)) {
    std::printf("picture wrong\n");
    return 3;
  }
  std::printf("picture ok\n");
  std::fflush(stdout);
  for (uint64_t n = 1;; ++n) {
    draw();
    std::printf("frame %llu %.6f\n", static_cast<unsigned long long>(n), ProcessSeconds());
    std::fflush(stdout);
  }
}

}  // namespace

int main() { return Run(); }
