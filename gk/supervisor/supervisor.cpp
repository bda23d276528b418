/*
 * Brings the drivers up, keeps the camera and input state they need, and takes everything down
 * again. Callers draw through m_gkgl, which is the real driver at first and the main proxy once
 * CreateProxies has run. Camera, fog, light and callback state is stored here as well as sent on,
 * so that ReapplyDriverState can repeat it to a new driver. Device callbacks arrive on the first
 * thread and leave marks on the main proxy for the game thread, or act directly when there is no
 * proxy. ShutdownDrivers depends on its order: workers, then the caches, then the driver, then the
 * proxies.
 */
#include "gk/supervisor/supervisor.h"

#include "gk/supervisor/frametargets.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/mainwindow.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/shadowworkers.h"
#include "include/gkinifuncs.h"
#include "include/gksounddriver.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

constexpr const char* kSection = "Kessaran";
constexpr const char* kConfigFile = "config.ini";
constexpr const char* kWindowClass = "OstrelWindow";
// Pop-up, visible, clipping siblings and children, caption, system menu,
// minimise box.
constexpr uint32_t kMainWindowStyle = 0x96ca0000u;

}  // namespace

Supervisor::Supervisor() : Supervisor(DriverDirectory()) {}

Supervisor::Supervisor(const std::string& driverDirectory) : m_shadowState(std::make_unique<ShadowMapState>()) {
  GKIniFuncsIF* ini = TheIniFuncs();
  ini->GetString(kSection, "VideoDriver", "", m_videoDriverName, sizeof m_videoDriverName, kConfigFile);
  ini->GetString(kSection, "AudioDriver", "", m_audioDriverName, sizeof m_audioDriverName, kConfigFile);
  // Published before the plug-ins load and the window opens, so that code reached from those steps
  // can already find the supervisor.
  g_supervisor = this;

  m_instancing = ini->GetInt(kSection, "doinstancing", 1, kConfigFile);
  if (m_instancing == 0) {
    std::printf("Bypassing instanced rendering.\n");
    std::fflush(stdout);
  }
  m_loader.LoadDriverDirectory(driverDirectory.c_str());
  m_copyBufferEnabled = ini->GetInt(kSection, "copyBufferEnabled", 1, kConfigFile);
  RegisterShaderList();

  // Leaves the driver pointers null and the camera at its member defaults; the rest of the class
  // checks m_gkgl for this.
  if (!CreateMainWindow()) return;
  m_loader.SetWindow(m_window);
  m_realDriver = m_loader.SelectGraphicsDriver(m_videoDriverName);
  m_gkgl = m_realDriver;
  m_graphicsDescriptor = m_realDriver ? m_loader.GraphicsDescriptor() : nullptr;
  m_soundDriver = m_loader.SelectSoundDriver(m_audioDriverName);
  m_soundDescriptor = m_soundDriver ? m_loader.SoundDescriptor() : nullptr;

  if (m_realDriver) {
    SetLinearLighting(m_realDriver->GetOption(6) == 1);
    m_realDriver->SetDeviceResetCallback(&Supervisor::OnDeviceReset, this);
    m_realDriver->SetResourcesReloadedCallback(&Supervisor::OnResourcesReloaded, this);
    g_render_zprepass = 0;
  }

  // Null vectors keep the defaults, so this sends the driver an eye at the origin looking along +z
  // with +y up, and builds the first frustum.
  SetCameraView(0, nullptr, nullptr, nullptr);
  SetFieldOfView(60.0f);
  if (m_gkgl) {
    m_gkgl->SetNearPlane(m_near);
    m_gkgl->SetFarPlane(m_far);
  }
  m_camerapos = Float3{0, 0, 0};
  m_cameraVelocity = Float3{0, 0, 0};
  plat::SetKeyboardFocus(m_window);
}

Supervisor::~Supervisor() {
  m_allFlares.reset();
  ShutdownDrivers();
  if (m_window) {
    plat::DestroyWindow(m_window);
    // Cleared just when it still names this window, so that another window stored there since is
    // not lost.
    if (g_main_window.load(std::memory_order_acquire) == m_window) g_main_window.store(0, std::memory_order_release);
    m_window = 0;
  }
  if (g_supervisor == this) g_supervisor = nullptr;
}

int32_t Supervisor::CreateMainWindow() {
  if (m_window) return 1;
  const plat::WindowHandle window =
      plat::CreateWindow(kWindowClass, "", kMainWindowStyle, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, 640, 480);
  if (!window) return 0;
  m_window = window;
  // The release store pairs with acquire loads such as the destructor's, as other threads may read
  // the handle.
  g_main_window.store(window, std::memory_order_release);
  plat::SetKeyboardFocus(window);
  plat::ShowWindow(window, plat::SW_SHOWNORMAL);
  plat::UpdateWindow(window);
  plat::SetKeyboardFocus(window);
  plat::ActivateWindow(window);
  return 1;
}

// Makes the driver both real and current, bypassing any proxies. A null driver also drops the
// descriptor, so that shutdown does not count it as chosen.
void Supervisor::SetGraphicsDriver(GKGL* driver, const DriverDescriptor* descriptor) {
  m_gkgl = m_realDriver = driver;
  m_graphicsDescriptor = driver ? descriptor : nullptr;
  m_driverInstalled = driver != nullptr;
}

int32_t Supervisor::SetInitialMode() {
  GKIniFuncsIF* ini = TheIniFuncs();
  const int32_t xres = ini->GetInt(kSection, "xres", 0, kConfigFile);
  const int32_t yres = ini->GetInt(kSection, "yres", 0, kConfigFile);
  const int32_t bpp = ini->GetInt(kSection, "bpp", 0, kConfigFile);
  m_displayMode.width = static_cast<uint32_t>(xres);
  m_displayMode.height = static_cast<uint32_t>(yres);
  m_displayMode.bitsPerPixel = static_cast<uint32_t>(bpp);
  int32_t width = xres, height = yres, bits = bpp;
  // The 32-bit sum, wrapping as the original value does.
  if (static_cast<uint32_t>(xres) + static_cast<uint32_t>(yres) + static_cast<uint32_t>(bpp) == 0) {
    // Applies when nothing is configured. One non-zero value is enough to skip it: 0, 0 and 16
    // bits asks FindMode for a 0 x 0 mode at 16 bits.
    width = plat::SystemMetric(plat::SM_CXSCREEN);
    height = plat::SystemMetric(plat::SM_CYSCREEN);
    bits = 32;
  }
  // A negative answer from FindMode is passed on as it is, since SetVideoMode takes a number below
  // 0 as the driver's current size.
  return SetVideoMode(FindMode(width, height, bits), "KessaranMark 2018");
}

void Supervisor::BindProxy(GKGL_Proxy* proxy) {
  // A text that holds the keyboard keeps it through a mode switch: its
  // characters would otherwise be dropped until it was focused again.
  const int32_t characters = proxy->CharDelivery();
  proxy->SetRealDriver(m_realDriver);
  proxy->ResetState();
  proxy->Bind(m_realDriver);
  proxy->ReadDriverState(m_realDriver, false);
  if (characters) proxy->EnableCharEvents(characters);
}

void Supervisor::CreateProxies() {
  if (!m_realDriver) return;
  // The main proxy stands for all seven, which are made together. On a later call the existing
  // objects are kept, so pointers to them remain valid, and they are just bound again.
  if (!m_mainProxy) {
    m_mainProxy = new GKGL_Proxy;
    m_secondaryProxy = new GKGL_Proxy;
    for (GKGL_Proxy*& proxy : m_shadowProxies) proxy = new GKGL_Proxy;
    for (GKGL_Proxy*& proxy : m_fogProxies) proxy = new GKGL_Proxy;
  }
  for (GKGL_Proxy* proxy : m_shadowProxies) BindProxy(proxy);
  for (GKGL_Proxy* proxy : m_fogProxies) BindProxy(proxy);
  BindProxy(m_secondaryProxy);
  BindProxy(m_mainProxy);
  // Switched last, when every proxy is bound. From here on, what is sent to the current GKGL is
  // recorded.
  m_gkgl = m_mainProxy;
}

void Supervisor::OnDeviceRecreated() {
  // The game thread owns the first buffer from here on, and binds the
  // programs' effects through the main proxy.
  if (m_mainProxy) {
    m_mainProxy->EnterRecordLock();
    WrapShaderEffects();
  }
  InitGlow();
  InitFogVolumes();
  InitShadowMaps();
  CallResetCallback();
  // The flags leave out kTextureNoTick, so a loading screen is ticked. The result is null when the
  // copy buffer is off; otherwise the reference is given back in ShutdownDrivers.
  m_backgroundCopy = GetTexture("BGBUFFER", 1);
}

void Supervisor::OnDeviceReset(void* user) {
  auto* self = static_cast<Supervisor*>(user);
  if (!self) return;
  // Done at once on the calling thread, whether or not the reload that follows is deferred.
  self->RecompileShaders();
  // The rest belongs to the game thread: the proxy runs it at its next
  // ProcessInput.
  if (self->m_mainProxy)
    self->m_mainProxy->SetDeviceResetPending();
  else
    self->ReloadAll();
}

void Supervisor::OnResourcesReloaded(void* user) {
  auto* self = static_cast<Supervisor*>(user);
  if (!self) return;
  if (self->m_mainProxy)
    self->m_mainProxy->SetReloadedPending();
  else
    self->CallReloadCallback();
}

// There is one fog state and one set of frustum planes for all three views, so the view set last
// decides both. Code that sets view 1 or 2 must set view 0 again before relying on view 0's
// planes.
void Supervisor::SetCameraView(int32_t view, const Float3* eye, const Float3* forward, const Float3* up) {
  if (view < 0 || view > 2) return;
  CameraView& v = m_views[view];
  if (eye) v.eye = *eye;
  if (forward) v.forward = *forward;
  if (up) v.up = *up;
  if (forward || up) {
    // side = up x forward
    v.side = Float3{v.up.y * v.forward.z - v.up.z * v.forward.y, v.up.z * v.forward.x - v.up.x * v.forward.z,
                    v.up.x * v.forward.y - v.up.y * v.forward.x};
  }
  if (m_gkgl) m_gkgl->SetLookAt(view, &v.eye, &v.forward, &v.up);
  m_cameraFogState = FogStateOf(v.eye, 0);
  UpdateFrustum(view);
}

void Supervisor::SetFieldOfView(float degrees) {
  m_fieldOfView = degrees;
  // Dividing by 360 converts to radians and halves the angle in one step: 60 degrees gives tan(30
  // degrees), about 0.577.
  m_halfAngleTangent = static_cast<float>(std::tan(static_cast<double>(degrees) * 3.14159265359 / 360.0));
  if (m_gkgl) m_gkgl->SetFieldOfView(degrees);
  UpdateFrustum(0);
}

void Supervisor::UpdateFrustum(int32_t view) {
  if (view < 0 || view > 2) return;
  const CameraView& v = m_views[view];
  const float h = m_near * m_halfAngleTangent;
  // The aspect is height over width, so the field of view is the vertical one. With near 1, 60
  // degrees and aspect 0.75, h is 0.577 and w is 0.770, both measured from the centre.
  const float w = h / m_aspect;
  const Float3 c = v.eye + v.forward * m_near;
  const Float3 p1 = c - v.up * h - v.side * w;
  const Float3 p2 = c + v.up * h - v.side * w;
  const Float3 p3 = c - v.up * h + v.side * w;
  const Float3 p4 = c + v.up * h + v.side * w;
  Plane* planes = m_frustumplanes.plane;
  // The order of the three points decides which way a normal faces. Exchanging two of them would
  // turn the plane outwards and reject what is visible.
  PlaneFromPoints(planes[0], p1, v.eye, p2);
  PlaneFromPoints(planes[1], p3, p4, v.eye);
  PlaneFromPoints(planes[2], p1, p3, v.eye);
  PlaneFromPoints(planes[3], p2, v.eye, p4);
  // A point is inside when its dot product with the normal, plus d, is not negative. With the eye
  // at the origin, forward +z, near 1 and far 20000, a point at z = 5 gives 4 here and 19995 for
  // the far plane, while z = 0.5 gives -0.5 here and is outside.
  planes[4].normal = v.forward;
  planes[4].d = -Dot(c, v.forward);
  planes[5].normal = Float3{-v.forward.x, -v.forward.y, -v.forward.z};
  planes[5].d = Dot(v.eye + v.forward * m_far, v.forward);
}

Float3* Supervisor::ScreenToWorld(Float3* out, float x, float y) const {
  const CameraView& v = m_views[0];
  const float h = m_near * m_halfAngleTangent;
  const float w = h / m_aspect;
  const Float3 c = v.eye + v.forward * m_near;
  const Float3 topLeft = c + v.up * h - v.side * w;
  const Float3 topRight = c + v.up * h + v.side * w;
  const Float3 bottomLeft = c - v.up * h - v.side * w;
  const Float3 bottomRight = c - v.up * h + v.side * w;
  // Interpolates along the top and bottom edges by x, then between them by y, so (0.5, 0.5) gives
  // the centre of the near rectangle. Fractions are not clamped: values outside 0 to 1 give points
  // beyond its edges.
  const Float3 top = topLeft + (topRight - topLeft) * x;
  const Float3 bottom = bottomLeft + (bottomRight - bottomLeft) * x;
  *out = top + (bottom - top) * y;
  return out;
}

void Supervisor::ReapplyDriverState() {
  GKGL* gl = m_gkgl;
  if (!gl) return;
  AttachInputCallbacks();
  g_render_zprepass = 0;
  gl->SetFieldOfView(m_fieldOfView);
  gl->SetNearPlane(m_near);
  gl->SetFarPlane(m_far);
  for (int i = 0; i < 3; ++i) gl->SetLookAt(i, &m_views[i].eye, &m_views[i].forward, &m_views[i].up);
  gl->SetAmbientColor(m_ambient[0], m_ambient[1], m_ambient[2]);
  gl->SetFogStart(m_fogStart);
  gl->SetFogEnd(m_fogEnd);
  gl->SetFogDensity(m_fogDensity);
  gl->SetFogMode(m_fogMode);
  gl->SetFogColor(m_fogColor);
  gl->EnableFog(m_fogEnabled);
  // Light indices belong to the driver that issued them, so each is asked for anew. Empty entries
  // and lights of a type other than 0 get -1.
  for (HardwareLight& entry : m_hardwarelights)
    entry.index = entry.light && entry.light->m_lighttype == 0 ? gl->AddLight(entry.light) : -1;
}

void Supervisor::SetInputCallbacks(const InputCallbacks& callbacks) {
  // Stored even without a GKGL; ReapplyDriverState installs them when a driver arrives.
  m_inputCallbacks = callbacks;
  AttachInputCallbacks();
}

// The stored set is left alone, which is what lets AttachInputCallbacks restore it.
void Supervisor::DetachInputCallbacks() {
  if (!m_gkgl) return;
  m_gkgl->SetMouseCallback(nullptr, nullptr);
  m_gkgl->SetMotionCallback(nullptr, nullptr);
  m_gkgl->SetKeyCallback(nullptr, nullptr);
  m_gkgl->SetCharCallback(nullptr, nullptr);
}

void Supervisor::AttachInputCallbacks() {
  if (!m_gkgl) return;
  const InputCallbacks& c = m_inputCallbacks;
  m_gkgl->SetMouseCallback(c.mouse, c.mouseUser);
  m_gkgl->SetMotionCallback(c.motion, c.motionUser);
  m_gkgl->SetKeyCallback(c.key, c.keyUser);
  m_gkgl->SetCharCallback(c.character, c.characterUser);
}

int32_t Supervisor::ProcessInput() {
  // Having no GKGL counts as going on here, whereas PumpWindow answers 0 in the same case.
  if (!m_gkgl) return 1;
  const int32_t result = m_gkgl->ProcessInput(0);
  // With a main proxy the window is not pumped here, as that belongs to the first thread. Without
  // one, the driver's own answer is dropped and the pump's decides.
  if (m_mainProxy) return result;
  return PumpWindow();
}

int32_t Supervisor::PumpWindow() {
  if (!m_gkgl) return 0;
  const int32_t running = m_gkgl->PumpMessages(0);
  // Runs even when the pump has just reported a quit, so commands already queued are still carried
  // out.
  m_gkgl->ProcessCommands();
  // The quit belongs to the loop that ends the run, which may be far outside
  // this pump (a loading screen's, a popup's): it is posted again, so that
  // every pump from here to that loop sees it too. The window's procedure
  // posts it with 0, and nothing reads the code.
  if (running == 0) plat::PostQuit(0);
  return running;
}

void Supervisor::ShutdownDrivers() {
  // The workers record into the proxies deleted below.
  StopShadowWorkers();
  // The frame targets are records of this supervisor's texture list.
  ForgetFrameTargets();
  // Must precede the freeing of the caches, as ReleaseTexture reads the record. A null pointer,
  // left when the copy buffer is off, is ignored.
  ReleaseTexture(m_backgroundCopy);
  m_backgroundCopy = nullptr;
  ReleaseShadowMaps();
  ReleaseGlow();
  ReleaseFogVolumes();
  // A driver installed from outside stays with whoever installed it.
  if (m_mainProxy && m_gkgl == m_mainProxy && !m_graphicsDescriptor) m_gkgl = m_realDriver;
  // The caches go also when no driver was chosen: nothing of them may
  // outlive the supervisor.
  FreeAllMaterials();
  // The materials had to go first: releasing them reads their texture records, which
  // FreeAllTextures deletes whatever their counts.
  FreeAllImages();
  FreeAllTextures();
  FreeShaders();
  // Nothing is written when both drivers came without a descriptor, so an embedding program leaves
  // config.ini untouched.
  if (m_graphicsDescriptor || m_soundDescriptor) {
    GKIniFuncsIF* ini = TheIniFuncs();
    ini->WriteString(kSection, "AudioDriver",
                     m_soundDescriptor && m_soundDescriptor->name ? m_soundDescriptor->name : "", kConfigFile);
    // The video name is kept as it was when no graphics driver was chosen, while the audio name
    // above is then written as an empty string.
    if (m_graphicsDescriptor)
      ini->WriteString(kSection, "VideoDriver", m_graphicsDescriptor->name ? m_graphicsDescriptor->name : "",
                       kConfigFile);
    if (m_realDriver) {
      ini->WriteInt(kSection, "xres", static_cast<int>(m_displayMode.width), kConfigFile);
      ini->WriteInt(kSection, "yres", static_cast<int>(m_displayMode.height), kConfigFile);
      ini->WriteInt(kSection, "bpp", static_cast<int>(m_displayMode.bitsPerPixel), kConfigFile);
    }
    // Destroyed through the descriptor that supplied it, after the caches have let go of its
    // textures and effects. Without a descriptor the driver is left alone.
    if (m_graphicsDescriptor && m_realDriver) {
      if (m_graphicsDescriptor->Destroy) m_graphicsDescriptor->Destroy(m_realDriver);
      m_realDriver = nullptr;
      m_gkgl = nullptr;
    }
    if (m_soundDescriptor && m_soundDriver) {
      if (m_soundDescriptor->Destroy) m_soundDescriptor->Destroy(m_soundDriver);
      m_soundDriver = nullptr;
    }
  }
  m_shaderFactories.clear();
  m_graphicsDescriptor = nullptr;
  m_soundDescriptor = nullptr;
  m_caption.clear();
  // Covers the case where the current GKGL is still the proxy about to be deleted.
  if (m_gkgl == m_mainProxy) m_gkgl = nullptr;
  delete m_mainProxy;
  delete m_secondaryProxy;
  m_mainProxy = m_secondaryProxy = nullptr;
  for (GKGL_Proxy*& proxy : m_fogProxies) {
    delete proxy;
    proxy = nullptr;
  }
  for (GKGL_Proxy*& proxy : m_shadowProxies) {
    delete proxy;
    proxy = nullptr;
  }
}
