/*
 * Opens EGL displays, proves that each can carry an OpenGL 4.5 core context, and shares them
 * across the process. Acquire chooses between the X11 and the surfaceless platform and looks in a
 * store guarded by a mutex; on a miss, Open initialises a display and Probe makes a temporary
 * context on it to read the driver's limits. Only a display that passed Probe enters the store.
 * Making the temporary context current would disturb the calling thread, so ScopedCurrentRestore
 * puts back what was there before.
 */
#include "platform/d3d11/egldisplay.h"

#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/d3d11/glapi.h"
#include "platform/d3d11/log.h"
#include "platform/d3d11/testhooks.h"
#include "platform/threads.h"
#include "platform/x11native.h"

namespace kd3d11 {
namespace {

// The display stays initialised for the rest of the process once made:
// terminating it unloads the driver, which takes longer to load again than
// the display costs to keep, and leaves the driver's own caches unfreed.
struct DisplayStore {
  // Held while a display is being opened too, so two threads that ask first at the same moment
  // cannot both initialise one.
  std::mutex lock;
  std::shared_ptr<EglDisplay> surfaceless;
  // By the X connection they are made on.
  std::unordered_map<struct _XDisplay*, std::shared_ptr<EglDisplay>> x11;
  // Connections on which opening failed once: later calls go straight to the surfaceless display
  // instead of trying and logging again.
  std::unordered_set<struct _XDisplay*> x11Refused;
};

DisplayStore& Store() {
  // Never destroyed: terminating the display at exit would run after the
  // driver's own exit handlers.
  static DisplayStore* store = new DisplayStore;
  return *store;
}

}  // namespace

ScopedCurrentRestore::ScopedCurrentRestore()
    : m_display(eglGetCurrentDisplay()),
      m_context(eglGetCurrentContext()),
      m_draw(eglGetCurrentSurface(EGL_DRAW)),
      m_read(eglGetCurrentSurface(EGL_READ)) {}

ScopedCurrentRestore::~ScopedCurrentRestore() {
  if (m_context != EGL_NO_CONTEXT) {
    eglMakeCurrent(m_display, m_draw, m_read, m_context);
  } else {
    // With no context saved, m_display is no use for the call, so whatever became current in the
    // meantime is released through its own display. If nothing is current, there is nothing to
    // undo.
    EGLDisplay now = eglGetCurrentDisplay();
    if (now != EGL_NO_DISPLAY) eglMakeCurrent(now, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

std::shared_ptr<EglDisplay> EglDisplay::Acquire() {
  // Checked before the store, so the setting also holds when a display has already been made.
  if (GetConfig().noGL) return nullptr;
  // Asked before the store's lock: the window layer may open its display.
  struct _XDisplay* x11 = plat::X11NativeDisplay();
  DisplayStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  if (x11) {
    auto found = store.x11.find(x11);
    if (found != store.x11.end()) return found->second;
    if (!store.x11Refused.count(x11)) {
      if (std::shared_ptr<EglDisplay> display = Open(EGL_PLATFORM_X11_KHR, x11, x11)) {
        store.x11[x11] = display;
        return display;
      }
      Log("no OpenGL on the X display: windows cannot be presented to");
      store.x11Refused.insert(x11);
    }
  }
  // A failure here is not remembered: the pointer stays null and the next call tries again.
  if (!store.surfaceless) store.surfaceless = Open(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return store.surfaceless;
}

// The x11 argument is only remembered and used to pick the name for the log; EGL itself gets the
// connection through native.
std::shared_ptr<EglDisplay> EglDisplay::Open(EGLenum platform, void* native, struct _XDisplay* x11) {
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getDisplay) {
    Log("EGL has no eglGetPlatformDisplayEXT");
    return nullptr;
  }
  const char* name = x11 ? "X11" : "surfaceless";
  // The driver counts the processors it may use and starts its threads
  // here and at each context: from a pinned drawing thread it would see one.
  plat::ProcessAffinityScope processors;
  EGLDisplay handle = getDisplay(platform, native, nullptr);
  if (handle == EGL_NO_DISPLAY) {
    Log("no %s EGL display (0x%04x)", name, eglGetError());
    return nullptr;
  }
  if (!eglInitialize(handle, nullptr, nullptr)) {
    Log("eglInitialize of the %s display failed (0x%04x)", name, eglGetError());
    return nullptr;
  }
  // From here the shared pointer owns the initialised display, so a failed Probe terminates it on
  // return. The private constructor rules out make_shared.
  std::shared_ptr<EglDisplay> display(new EglDisplay(handle, x11));
  if (!display->Probe()) return nullptr;
  return display;
}

// The store never lets go of its references, so a stored display does not get here; one that
// failed Probe does.
EglDisplay::~EglDisplay() { eglTerminate(m_display); }

EGLContext EglDisplay::CreateContext() const {
  // The bound API is per-thread state and starts as OpenGL ES, so it is set on each call and not
  // once per display.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    Log("eglBindAPI(OpenGL) failed (0x%04x)", eglGetError());
    return EGL_NO_CONTEXT;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
#ifndef NDEBUG
                               EGL_CONTEXT_OPENGL_DEBUG,
                               EGL_TRUE,
#endif
                               EGL_NONE};
  plat::ProcessAffinityScope processors;
  // Made without a config, so the context is not tied to one surface format, and without a share
  // context, so it shares no objects with others. The caller owns it and must destroy it.
  EGLContext context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) Log("no OpenGL 4.5 core context (0x%04x)", eglGetError());
  return context;
}

bool EglDisplay::Probe() {
  EGLContext context = CreateContext();
  if (context == EGL_NO_CONTEXT) return false;
  {
    // Its block ends before the context is destroyed below, so the thread has its earlier context
    // back by then.
    ScopedCurrentRestore restore;
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      Log("eglMakeCurrent failed (0x%04x)", eglGetError());
      eglDestroyContext(m_display, context);
      return false;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    m_info.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    // The renderer string holds more than the driver's name, so it is searched and not compared
    // whole.
    m_info.softwareRasteriser = m_info.renderer.find("llvmpipe") != std::string::npos ||
                                m_info.renderer.find("softpipe") != std::string::npos;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_info.maxTextureSize);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &m_info.max3DTextureSize);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &m_info.maxCubeMapSize);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &m_info.maxArrayLayers);
    GLint counts = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &counts);
    // The count stays 0 if the query fails. A count of 0, or of 64 and more, leaves the list
    // empty.
    if (counts > 0 && counts < 64) {
      m_info.rgba8SampleCounts.resize(static_cast<size_t>(counts));
      glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, counts, m_info.rgba8SampleCounts.data());
    }
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    // A core profile has no single extension string, so the names are read by index. Without
    // either extension maxAnisotropy stays 0, which means no anisotropic filtering.
    for (GLint i = 0; i < extensions; ++i) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (name && (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
                   std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m_info.maxAnisotropy);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // Released first because a context that is still current is only marked for deletion when
    // destroyed.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(m_display, context);
  return true;
}

}  // namespace kd3d11
