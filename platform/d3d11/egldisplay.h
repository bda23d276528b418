#pragma once
// The process's EGL display (Mesa's surfaceless platform when there is no
// display), what its OpenGL offers, and the contexts made on it.
#include <EGL/egl.h>

#include <memory>
#include <string>
#include <vector>

namespace kd3d11 {

struct GLInfo {
  std::string renderer;
  int maxTextureSize = 0;
  int max3DTextureSize = 0;
  int maxCubeMapSize = 0;
  int maxArrayLayers = 0;
  std::vector<int> rgba8SampleCounts;  // multisample counts for RGBA8
};

class EglDisplay {
 public:
  // The display, initialised on first use and kept to the end of the
  // process; null when EGL or an OpenGL 4.5 core context is not to be had (or the
  // configuration says so), with the reason logged.
  static std::shared_ptr<EglDisplay> Acquire();
  ~EglDisplay();
  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;

  EGLDisplay Handle() const { return m_display; }
  const GLInfo& Info() const { return m_info; }
  // An OpenGL 4.5 core context (with debug output in debug builds).
  EGLContext CreateContext() const;

 private:
  explicit EglDisplay(EGLDisplay display) : m_display(display) {}
  bool Probe();

  EGLDisplay m_display;
  GLInfo m_info;
};

// Keeps whatever context the thread had current and puts it back.
class ScopedCurrentRestore {
 public:
  ScopedCurrentRestore();
  ~ScopedCurrentRestore();
  ScopedCurrentRestore(const ScopedCurrentRestore&) = delete;
  ScopedCurrentRestore& operator=(const ScopedCurrentRestore&) = delete;

 private:
  EGLDisplay m_display;
  EGLContext m_context;
  EGLSurface m_draw;
  EGLSurface m_read;
};

}  // namespace kd3d11
