// Random BC7 and BC6H blocks decoded beside an independent decoder: the
// OpenGL implementation's own BPTC support (Mesa's software rasteriser where
// no GPU is present). Skipped when no OpenGL context can be made.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "gk/bptc.h"

namespace {

class GLContext {
 public:
  GLContext() {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return;
    m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) return;
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (m_context == EGL_NO_CONTEXT) return;
    m_ready = eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
  }
  ~GLContext() {
    if (m_display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    eglTerminate(m_display);
    eglReleaseThread();
  }
  bool Ready() const { return m_ready; }

  // Uploads blocks as one texture of `across` x `down` blocks and reads the
  // decoded texels back; empty when the implementation refuses.
  std::vector<uint8_t> Decode(GLenum internalFormat, const std::vector<uint8_t>& blocks, int across, int down,
                              GLenum readFormat, GLenum readType, size_t texelBytes) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, across * 4, down * 4, 0,
                           static_cast<GLsizei>(blocks.size()), blocks.data());
    std::vector<uint8_t> out(static_cast<size_t>(across) * down * 16 * texelBytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, readFormat, readType, out.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glDeleteTextures(1, &tex);
    if (!ok) out.clear();
    return out;
  }

 private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
  bool m_ready = false;
};

constexpr int kAcross = 32;
constexpr int kDown = 16;  // 512 blocks

// Random blocks; the first `forced` of them cycle through the given mode
// fields so that every mode is covered.
std::vector<uint8_t> RandomBlocks(std::mt19937& rng, const std::function<void(uint8_t*, int)>& shape) {
  std::vector<uint8_t> blocks(static_cast<size_t>(kAcross) * kDown * 16);
  for (auto& b : blocks) b = static_cast<uint8_t>(rng());
  for (int i = 0; i < kAcross * kDown; ++i) shape(&blocks[static_cast<size_t>(i) * 16], i);
  return blocks;
}

// Runs the implementation in a child process, which leaves the test binary
// free of the driver's threads and of the memory it keeps until exit. Empty
// when no context can be made or the format is refused.
std::vector<uint8_t> OracleDecode(GLenum internalFormat, const std::vector<uint8_t>& blocks, GLenum readFormat,
                                  GLenum readType, size_t texelBytes) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    close(fds[0]);
    std::vector<uint8_t> out;
    {
      GLContext gl;
      if (gl.Ready()) out = gl.Decode(internalFormat, blocks, kAcross, kDown, readFormat, readType, texelBytes);
    }
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<uint8_t> result(static_cast<size_t>(kAcross) * kDown * 16 * texelBytes);
  size_t got = 0;
  while (got < result.size()) {
    const ssize_t n = read(fds[0], result.data() + got, result.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != result.size()) result.clear();
  return result;
}

TEST(BptcOracle, RandomBC7BlocksDecodeIdentically) {
  const uint32_t seed = 20240611u;
  std::mt19937 rng(seed);
  const auto blocks = RandomBlocks(rng, [](uint8_t* b, int i) {
    const int mode = i % 8;  // mode bit set, lower bits clear, higher bits random
    b[0] = static_cast<uint8_t>((b[0] << (mode + 1)) | (1u << mode));
  });
  const auto want = OracleDecode(GL_COMPRESSED_RGBA_BPTC_UNORM, blocks, GL_RGBA, GL_UNSIGNED_BYTE, 4);
  if (want.empty()) GTEST_SKIP() << "no OpenGL context with BPTC";
  int mismatches = 0;
  for (int i = 0; i < kAcross * kDown && mismatches < 8; ++i) {
    uint8_t got[64];
    ASSERT_TRUE(DecodeBC7Block(&blocks[static_cast<size_t>(i) * 16], got));
    const int bx = i % kAcross, by = i / kAcross;
    for (int r = 0; r < 4; ++r) {
      const uint8_t* row = &want[((static_cast<size_t>(by) * 4 + r) * kAcross * 4 + bx * 4) * 4];
      if (std::memcmp(row, got + r * 16, 16) != 0) {
        ADD_FAILURE() << "seed " << seed << " block " << i << " (mode " << i % 8 << ") row " << r;
        ++mismatches;
        break;
      }
    }
  }
}

// The modes that are not reserved, by their 5-bit field (2-bit ones as 0, 1).
const uint8_t kBC6HModeFields[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};

TEST(BptcOracle, RandomBC6HBlocksDecodeIdentically) {
  for (const bool isSigned : {false, true}) {
    const uint32_t seed = isSigned ? 77u : 78u;
    std::mt19937 rng(seed);
    const auto blocks = RandomBlocks(rng, [](uint8_t* b, int i) {
      const uint8_t field = kBC6HModeFields[i % 14];
      const int bits = field < 2 ? 2 : 5;
      b[0] = static_cast<uint8_t>((b[0] & ~((1u << bits) - 1)) | field);
    });
    const GLenum format = isSigned ? GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT : GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
    const auto want = OracleDecode(format, blocks, GL_RGB, GL_HALF_FLOAT, 6);
    if (want.empty()) GTEST_SKIP() << "no OpenGL context with BPTC";
    int mismatches = 0;
    for (int i = 0; i < kAcross * kDown && mismatches < 8; ++i) {
      uint8_t got[128];
      ASSERT_TRUE(DecodeBC6HBlock(&blocks[static_cast<size_t>(i) * 16], isSigned, got));
      const int bx = i % kAcross, by = i / kAcross;
      for (int k = 0; k < 16; ++k) {
        uint16_t g[4], w[3];
        std::memcpy(g, got + 8 * k, 8);
        const size_t texel = (static_cast<size_t>(by) * 4 + k / 4) * kAcross * 4 + bx * 4 + k % 4;
        std::memcpy(w, &want[texel * 6], 6);
        if (g[0] != w[0] || g[1] != w[1] || g[2] != w[2] || g[3] != 0) {
          ADD_FAILURE() << "seed " << seed << (isSigned ? " signed" : " unsigned") << " block " << i
                        << " (mode field 0x" << std::hex << int(kBC6HModeFields[i % 14]) << std::dec << ") texel " << k
                        << ": " << g[0] << "," << g[1] << "," << g[2] << " vs " << w[0] << "," << w[1] << "," << w[2];
          ++mismatches;
          break;
        }
      }
    }
  }
}

}  // namespace
