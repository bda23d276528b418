#pragma once
// What a device and everything made on it share: the OpenGL context, the
// thread it belongs to, the feature level and the removal state. It lives
// until the device and its last child are released.
#include <EGL/egl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/egldisplay.h"
#include "platform/d3d11/globjects.h"
#include "platform/d3d11/glstate.h"

namespace kd3d11 {

class DeviceCore {
 public:
  // Null (logged) when no context can be made.
  static std::shared_ptr<DeviceCore> Create(std::shared_ptr<EglDisplay> display, D3D_FEATURE_LEVEL level, UINT flags);
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // Called at the top of every call that touches OpenGL: traces the call,
  // and on the thread that made the device makes the context current and
  // deletes what was released elsewhere. False, with a logged line, on any
  // other thread: the call then does nothing.
  bool Enter(const char* call);
  // Deletes an OpenGL object now when the context is current here, else when
  // the device's thread next enters.
  void Delete(GLKind kind, GLuint name);

  D3D_FEATURE_LEVEL FeatureLevel() const { return m_level; }
  UINT CreationFlags() const { return m_flags; }
  HRESULT RemovedReason() const { return m_removed.load(); }
  void SetRemoved(HRESULT reason) { m_removed.store(reason); }
  const GLInfo& Info() const { return m_display->Info(); }
  const std::shared_ptr<EglDisplay>& Display() const { return m_display; }
  EGLContext Context() const { return m_context; }
  UINT MaxFrameLatency() const { return m_maxFrameLatency; }
  void SetMaxFrameLatency(UINT n) { m_maxFrameLatency = n; }

  // The device interface for GetDevice of its children; null once the
  // device itself is gone.
  void AttachDevice(ID3D11Device* device);
  void GetDevice(ID3D11Device** out);

  GLState& State() { return m_state; }
  // Two framebuffers for copies, resolves and read-back; only attached
  // for the length of one call.
  GLuint ReadFramebuffer() const { return m_readFramebuffer; }
  GLuint DrawFramebuffer() const { return m_drawFramebuffer; }

  // The largest texture dimension allowed for the kind of texture at this
  // feature level, OpenGL and the configuration.
  UINT MaxTextureDimension(D3D11_RESOURCE_DIMENSION dimension, bool cube) const;
  UINT MaxArraySize() const;
  // The most bytes one texture's storage may take; 0 for no bound but
  // OpenGL's.
  uint64_t TextureMemoryLimit() const { return m_configTextureMemory; }
  bool SampleCountSupported(UINT count) const;

 private:
  DeviceCore(std::shared_ptr<EglDisplay> display, EGLContext context, D3D_FEATURE_LEVEL level, UINT flags);
  bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
  bool IsCurrent() const;
  bool MakeCurrent(bool force = false);
  void SetUpContext();
  void DeletePending();

  std::shared_ptr<EglDisplay> m_display;
  EGLContext m_context;
  std::thread::id m_owner;
  D3D_FEATURE_LEVEL m_level;
  UINT m_flags;
  std::atomic<HRESULT> m_removed{S_OK};
  UINT m_maxFrameLatency = 3;
  GLState m_state;
  GLuint m_readFramebuffer = 0;
  GLuint m_drawFramebuffer = 0;
  std::vector<UINT> m_sampleCounts;
  UINT m_configMaxSize = 0;
  uint64_t m_configTextureMemory = 0;
  std::mutex m_deviceLock;
  ID3D11Device* m_device = nullptr;
  std::mutex m_pendingLock;
  std::vector<std::pair<GLKind, GLuint>> m_pending;
  std::atomic<bool> m_hasPending{false};
};

}  // namespace kd3d11
