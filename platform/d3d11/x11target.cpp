#include "platform/d3d11/x11target.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/d3d11/devicecore.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/presentcopy.h"
#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/texture.h"
#include "platform/d3d11/x11sharedtarget.h"
#include "platform/d3d11/x11windowend.h"
#include "platform/x11native.h"

// Xlib last: its macros (None, Bool, Status) would rename this layer's.
#include <X11/Xlib.h>

namespace kd3d11 {
namespace {

// The window surface. The device's thread draws into it; the window's
// thread frees it when the window goes (a surface must not outlive its
// drawable).
struct WindowSurface final : WindowEnd {
  std::mutex lock;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  bool lost = false;  // the connection to the display failed: never drawn to again

  void Ended() override { Free(); }
  void Free() {
    std::lock_guard<std::mutex> hold(lock);
    if (surface == EGL_NO_SURFACE) return;
    eglDestroySurface(display, surface);
    surface = EGL_NO_SURFACE;
  }
};

// A configuration for windows of the screen's default visual, which the
// platform's X windows have: eight bits a colour, no depth buffer (the
// window only receives finished frames).
EGLConfig ChooseConfig(EGLDisplay display, Display* x11) {
  const auto visual = static_cast<EGLint>(XVisualIDFromVisual(DefaultVisual(x11, DefaultScreen(x11))));
  const EGLint wanted[] = {EGL_SURFACE_TYPE,
                           EGL_WINDOW_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
  std::vector<EGLConfig> configs(static_cast<size_t>(std::min(count, 1024)));
  if (!eglChooseConfig(display, wanted, configs.data(), static_cast<EGLint>(configs.size()), &count)) return nullptr;
  configs.resize(static_cast<size_t>(std::max(count, 0)));
  // EGL sorts the smallest depth, stencil and sample counts first.
  for (EGLConfig config : configs) {
    EGLint id = 0;
    if (eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &id) && id == visual) return config;
  }
  return nullptr;
}

class X11Target final : public PresentTarget {
 public:
  X11Target(std::shared_ptr<DeviceCore> core, HWND window, std::shared_ptr<WindowSurface> surface)
      : m_core(std::move(core)),
        m_window(window),
        m_surface(std::move(surface)),
        m_resolved(m_core),
        m_picture(window) {}

  ~X11Target() override {
    UnwatchWindowEnd(m_window, m_surface.get());
    m_surface->Free();
  }

  HRESULT Show(DeviceCore& core, Texture& backBuffer, UINT syncInterval, bool keepShape) override {
    std::lock_guard<std::mutex> hold(m_surface->lock);
    // The window is gone: there is nothing left to show the frame in.
    if (m_surface->surface == EGL_NO_SURFACE) return S_OK;
    // Nor once the connection to the display is lost: a swap over a
    // connection that has failed never ends (Mesa's picture upload then
    // loops for ever). The window system closes the window soon after; till
    // then the frames are counted, shown nowhere.
    if (Lost(core)) return S_OK;
    const EGLDisplay display = m_surface->display;
    const EGLSurface surface = m_surface->surface;
    if (!eglMakeCurrent(display, surface, surface, core.Context())) {
      Log("Present: the window surface cannot be made current (0x%04x)", eglGetError());
      return E_FAIL;
    }
    if (static_cast<int>(syncInterval) != m_syncInterval) {
      eglSwapInterval(display, static_cast<EGLint>(syncInterval));
      m_syncInterval = static_cast<int>(syncInterval);
    }
    HRESULT hr = Blit(core, backBuffer, display, surface, keepShape);
    // Making the surface current and drawing into it asked the server about
    // the window: a loss found meanwhile is found here, before the swap.
    if (SUCCEEDED(hr) && !Lost(core) && !eglSwapBuffers(display, surface)) {
      Log("Present: eglSwapBuffers failed (0x%04x)", eglGetError());
      hr = E_FAIL;
    }
    // The device's calls never draw into the window: it is bound only
    // while a frame is shown.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, core.Context())) {
      Log("Present: the context cannot be made current again (0x%04x)", eglGetError());
      hr = E_FAIL;
    }
    return hr;
  }

 private:
  // The connection to the display failed, now or before.
  bool Lost(DeviceCore& core) {
    if (!m_surface->lost && plat::X11DisplayLost(core.Display()->X11Display())) m_surface->lost = true;
    return m_surface->lost;
  }

  HRESULT Blit(DeviceCore& core, Texture& backBuffer, EGLDisplay display, EGLSurface surface, bool keepShape) {
    EGLint windowWidth = 0, windowHeight = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &windowWidth);
    eglQuerySurface(display, surface, EGL_HEIGHT, &windowHeight);
    if (windowWidth <= 0 || windowHeight <= 0) return S_OK;
    const TextureDesc& desc = backBuffer.Desc();
    const auto width = static_cast<GLint>(desc.width), height = static_cast<GLint>(desc.height);
    // The picture is stretched over the window, whoever sized it, or shown
    // at its own shape with black bands.
    m_picture.Tell(width, height, keepShape);
    const plat::Rect place = plat::PicturePlacement(width, height, windowWidth, windowHeight, keepShape);
    if (place.Width() <= 0 || place.Height() <= 0) return S_OK;
    core.State().ScissorTest(false);
    // The bytes go to the window as they are, as a display shows them,
    // whatever the back buffer's colour encoding.
    glDisable(GL_FRAMEBUFFER_SRGB);
    const GLuint source = SingleSampled(core, backBuffer, m_resolved);
    const GLuint read = core.ReadFramebuffer();
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, source, 0);
    glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
    // The window's own framebuffer: its back buffer, whatever the context
    // drew into before it had a window. It is bound for drawing as well:
    // while the frame's last target stays bound there, Mesa's window back
    // buffer takes none of the writes below.
    core.State().DrawFramebuffer(0);
    glNamedFramebufferDrawBuffer(0, GL_BACK);
    if (place != plat::Rect{0, 0, windowWidth, windowHeight}) {
      // The bands: nothing an earlier frame or mode showed there stays.
      static constexpr GLfloat kBlack[4] = {0, 0, 0, 1};
      glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearNamedFramebufferfv(0, GL_COLOR, 0, kBlack);
    }
    // Row 0 of the back buffer is the top of the picture, the window's
    // row 0 its bottom.
    const bool sameSize = width == place.Width() && height == place.Height();
    glBlitNamedFramebuffer(read, 0, 0, 0, width, height, place.left, windowHeight - place.top, place.right,
                           windowHeight - place.bottom, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
    glEnable(GL_FRAMEBUFFER_SRGB);
    return TakeGLError("Present");
  }

  std::shared_ptr<DeviceCore> m_core;
  HWND m_window;
  std::shared_ptr<WindowSurface> m_surface;
  int m_syncInterval = -1;
  OwnedTexture m_resolved;
  PictureSize m_picture;
};

}  // namespace

HRESULT MakeX11Target(const std::shared_ptr<DeviceCore>& core, HWND window, unsigned long xwin,
                      std::unique_ptr<PresentTarget>& out) {
  const std::shared_ptr<EglDisplay>& egl = core->Display();
  Display* x11 = egl->X11Display();
  if (!x11) return E_FAIL;
  // Through memory the server shares where it can: a window surface sends
  // each frame's pixels down the connection.
  if (!GetConfig().windowSurfacePresent && MakeX11SharedMemoryTarget(core, window, xwin, out)) return S_OK;
  const EGLConfig config = ChooseConfig(egl->Handle(), x11);
  if (!config) {
    Log("CreateSwapChain: no EGL configuration draws into the X window's visual");
    return E_FAIL;
  }
  auto surface = std::make_shared<WindowSurface>();
  surface->display = egl->Handle();
  Window native = xwin;
  surface->surface = eglCreatePlatformWindowSurface(egl->Handle(), config, &native, nullptr);
  if (surface->surface == EGL_NO_SURFACE) {
    Log("CreateSwapChain: no EGL surface for the X window (0x%04x)", eglGetError());
    return E_FAIL;
  }
  if (!WatchWindowEnd(window, surface)) {
    surface->Free();
    Log("CreateSwapChain: the window is gone");
    return E_FAIL;
  }
  out = std::make_unique<X11Target>(core, window, std::move(surface));
  return S_OK;
}

}  // namespace kd3d11
