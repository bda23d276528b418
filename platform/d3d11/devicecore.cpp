#include "platform/d3d11/devicecore.h"

#include <EGL/eglext.h>

#include <algorithm>

#include "platform/d3d11/log.h"
#include "platform/d3d11/testhooks.h"
#include "platform/d3d11/trace.h"

namespace kd3d11 {
namespace {

#ifndef NDEBUG
void GLAPIENTRY DebugOutput(GLenum, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                            const void*) {
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
  // Shader stages of a pipeline may differ in what they pass on, as Direct3D
  // allows; only OpenGL ES would object.
  if (type == GL_DEBUG_TYPE_PORTABILITY) return;
  if (severity == GL_DEBUG_SEVERITY_LOW && type != GL_DEBUG_TYPE_ERROR) return;
  Log("OpenGL debug output %u: %s", id, message);
}
#endif

}  // namespace

std::shared_ptr<DeviceCore> DeviceCore::Create(std::shared_ptr<EglDisplay> display, D3D_FEATURE_LEVEL level,
                                               UINT flags) {
  EGLContext context = display->CreateContext();
  if (context == EGL_NO_CONTEXT) return nullptr;
  std::shared_ptr<DeviceCore> core(new DeviceCore(std::move(display), context, level, flags));
  // Made current outright: a context left current by a core that went away
  // on another thread may still name a core at this address.
  if (!core->MakeCurrent(true)) return nullptr;
  core->SetUpContext();
  return core;
}

DeviceCore::DeviceCore(std::shared_ptr<EglDisplay> display, EGLContext context, D3D_FEATURE_LEVEL level, UINT flags)
    : m_display(std::move(display)),
      m_context(context),
      m_owner(std::this_thread::get_id()),
      m_level(level),
      m_flags(flags) {
  const Config config = GetConfig();
  m_configMaxSize = config.maxTextureSize;
  m_configTextureMemory = config.textureMemoryLimit;
  if (!config.msaaCounts.empty()) {
    m_sampleCounts = config.msaaCounts;
  } else {
    for (int n : m_display->Info().rgba8SampleCounts)
      if (n > 0) m_sampleCounts.push_back(static_cast<UINT>(n));
  }
}

DeviceCore::~DeviceCore() {
  const EGLDisplay display = m_display->Handle();
  if (OnOwnerThread() && MakeCurrent()) {
    DeletePending();
    DeleteGLObject(GLKind::kFramebuffer, m_readFramebuffer);
    DeleteGLObject(GLKind::kFramebuffer, m_drawFramebuffer);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  } else {
    // The objects go with the context, once no thread has it current.
    std::lock_guard<std::mutex> hold(m_pendingLock);
    ForgetGLObjects(static_cast<long>(m_pending.size()) + (m_readFramebuffer != 0) + (m_drawFramebuffer != 0));
    m_pending.clear();
  }
  eglDestroyContext(display, m_context);
}

bool DeviceCore::IsCurrent() const {
  // The context's debug user pointer names its core. Asking OpenGL for it
  // costs no system call, where asking EGL does (it checks for a fork on
  // every call); with no context current the query changes nothing.
  void* owner = nullptr;
  glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &owner);
  return owner == this;
}

bool DeviceCore::MakeCurrent(bool force) {
  if (!force && (IsCurrent() || eglGetCurrentContext() == m_context)) return true;
  if (eglMakeCurrent(m_display->Handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
    // The cache describes this context only while nothing else was current.
    m_state.Forget();
    return true;
  }
  Log("eglMakeCurrent failed (0x%04x)", eglGetError());
  return false;
}

void DeviceCore::SetUpContext() {
#ifndef NDEBUG
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(DebugOutput, this);
#else
  glDebugMessageCallback(nullptr, this);
#endif
  // Direct3D's conventions: row 0 at the top (so rows, viewport y and scissor
  // y map one to one), depth 0 to 1, clockwise front faces.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glFrontFace(GL_CW);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  m_readFramebuffer = CreateGLFramebuffer();
  m_drawFramebuffer = CreateGLFramebuffer();
  TakeGLError("context set-up");
}

bool DeviceCore::Enter(const char* call) {
  if (call) Trace(call);
  if (!OnOwnerThread()) {
    Log("%s: called on a thread other than the device's; ignored", call ? call : "device call");
    return false;
  }
  if (!MakeCurrent()) return false;
  DeletePending();
  return true;
}

void DeviceCore::Delete(GLKind kind, GLuint name) {
  if (!name) return;
  if (OnOwnerThread() && MakeCurrent()) {
    DeleteGLObject(kind, name);
    return;
  }
  std::lock_guard<std::mutex> hold(m_pendingLock);
  m_pending.emplace_back(kind, name);
  m_hasPending.store(true, std::memory_order_release);
}

void DeviceCore::DeletePending() {
  if (!m_hasPending.load(std::memory_order_acquire)) return;
  std::vector<std::pair<GLKind, GLuint>> pending;
  {
    std::lock_guard<std::mutex> hold(m_pendingLock);
    pending.swap(m_pending);
    m_hasPending.store(false, std::memory_order_relaxed);
  }
  for (const auto& [kind, name] : pending) DeleteGLObject(kind, name);
}

void DeviceCore::AttachDevice(ID3D11Device* device) {
  std::lock_guard<std::mutex> hold(m_deviceLock);
  m_device = device;
}

void DeviceCore::GetDevice(ID3D11Device** out) {
  if (!out) return;
  std::lock_guard<std::mutex> hold(m_deviceLock);
  if (m_device) m_device->AddRef();
  *out = m_device;
}

UINT DeviceCore::MaxTextureDimension(D3D11_RESOURCE_DIMENSION dimension, bool cube) const {
  UINT level = 16384;
  int gl = Info().maxTextureSize;
  if (dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D) {
    level = m_level >= D3D_FEATURE_LEVEL_10_0 ? 2048 : 256;
    gl = Info().max3DTextureSize;
  } else if (m_level < D3D_FEATURE_LEVEL_9_3) {
    level = cube ? 512 : 2048;
  } else if (m_level < D3D_FEATURE_LEVEL_10_0) {
    level = 4096;
  } else if (m_level < D3D_FEATURE_LEVEL_11_0) {
    level = 8192;
  }
  if (cube) gl = Info().maxCubeMapSize;
  UINT limit = std::min(level, static_cast<UINT>(std::max(gl, 1)));
  if (m_configMaxSize) limit = std::min(limit, m_configMaxSize);
  return limit;
}

UINT DeviceCore::MaxArraySize() const {
  const UINT level = m_level >= D3D_FEATURE_LEVEL_11_0 ? 2048 : m_level >= D3D_FEATURE_LEVEL_10_0 ? 512 : 1;
  return std::min(level, static_cast<UINT>(std::max(Info().maxArrayLayers, 1)));
}

bool DeviceCore::SampleCountSupported(UINT count) const {
  if (count == 1) return true;
  return std::find(m_sampleCounts.begin(), m_sampleCounts.end(), count) != m_sampleCounts.end();
}

}  // namespace kd3d11
