#pragma once
// The process's EGL displays (the X11 platform on the X11 back end's
// connection when windows are shown on X, else Mesa's surfaceless
// platform), what their OpenGL offers, and the contexts made on them.
#include <EGL/egl.h>

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace kd3d11 {

struct GLInfo {
  std::string renderer;
  int maxTextureSize = 0;
  int max3DTextureSize = 0;
  int maxCubeMapSize = 0;
  int maxArrayLayers = 0;
  std::vector<int> rgba8SampleCounts;  // multisample counts for RGBA8
  float maxAnisotropy = 0;             // 0: no anisotropic filtering
  // Mesa's software rasteriser (llvmpipe, softpipe), whose anisotropic
  // filter takes as many samples as the footprint's derivatives say, with
  // no maximum bounding them.
  bool softwareRasteriser = false;
};

class EglDisplay {
 public:
  // The display, initialised on first use and kept to the end of the
  // process; null when EGL or an OpenGL 4.5 core context is not to be had (or the
  // configuration says so), with the reason logged. While the platform's
  // windows are X windows it is the X11 platform's display on the same
  // connection, so that devices made on it can present to those windows
  // (surfaceless when that display cannot be had).
  static std::shared_ptr<EglDisplay> Acquire();
  ~EglDisplay();
  EglDisplay(const EglDisplay&) = delete;
  EglDisplay& operator=(const EglDisplay&) = delete;

  EGLDisplay Handle() const { return m_display; }
  // The X connection of an X11 platform display, null for a surfaceless one.
  struct _XDisplay* X11Display() const {
    return m_x11;
  }
  const GLInfo& Info() const { return m_info; }
  // An OpenGL 4.5 core context (with debug output in debug builds).
  EGLContext CreateContext() const;

 private:
  EglDisplay(EGLDisplay display, struct _XDisplay* x11) : m_display(display), m_x11(x11) {}
  // Initialises the platform's display and checks its OpenGL.
  static std::shared_ptr<EglDisplay> Open(EGLenum platform, void* native, struct _XDisplay* x11);
  bool Probe();

  EGLDisplay m_display;
  struct _XDisplay* m_x11;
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
