// Display modes and changes of the graphics driver. These always talk to the
// real driver: at start-up on the first thread before any proxy records, and
// later from inside the replay of the switch command, on the first thread
// while the game thread waits.
#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/runcontrol.h"
#include "gk/scene/gafman.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "include/driverdescriptor.h"

namespace {

// Picks display modes and replaces the graphics driver while the program runs. ChangeVideoDriver
// notes the current size and then switches directly or, when proxies exist, records
// ReplayDriverSwitch and waits for it; both ways end in SwitchDriver, which drops the old driver,
// installs the new one and sets the nearest mode. m_realDriver is the driver itself, while m_gkgl
// is what the rest of the supervisor draws through: the main proxy if there are proxies, else the
// same driver. A driver or mode that fails is answered by going back to the old one.
constexpr int32_t kNoBestCost = 432870953;
// The size a driver change keeps when the old driver had no usable mode.
constexpr ModeRecord kFallbackMode{800, 600, 32, 0, 0};

// The command a switch records into the main proxy: 16 bytes of head and
// the descriptor and the mode, 32 bytes in all.
struct SwitchPayload {
  // Both members only point at the caller's data, which must stay alive until the command has been
  // replayed.
  const DriverDescriptor* descriptor;
  const ModeRecord* mode;
};
static_assert(sizeof(GKGL_Proxy::CommandRecord) + sizeof(SwitchPayload) == 32);

}  // namespace

int32_t SetVideoMode(int32_t mode, const char* caption) {
  return g_supervisor ? g_supervisor->SetVideoMode(mode, caption) : 0;
}

// Returns an index into the driver's mode list, -1 when no mode is large enough, -2 when the list
// is missing and -3 without a driver. SetVideoMode treats -1 differently from the other two.
int32_t Supervisor::FindMode(int32_t width, int32_t height, int32_t bits) {
  if (!m_realDriver) return -3;
  const ModeList* list = m_realDriver->GetModeList();
  if (!list || (list->count > 0 && !list->modes)) return -2;
  const int32_t count = list->count > 0 ? list->count : 0;
  int32_t best = -1;
  int64_t bestCost = kNoBestCost;
  for (int32_t i = 0; i < count; ++i) {
    const ModeRecord& m = list->modes[i];
    const int64_t mw = m.width, mh = m.height, mb = m.bitsPerPixel;
    // A mode smaller in either direction is never picked, however close it is.
    if (mw < width || mh < height) continue;
    // A shallower depth costs one more than an equally distant deeper one: for 24 bits, a 32-bit
    // mode costs 8 and a 16-bit mode 1 + 8 = 9.
    const int64_t depth = mb - bits >= 0 ? mb - bits : 1 + (bits - mb);
    const int64_t cost = (mw - width) + (mh - height) + depth;
    if (cost == 0) return i;
    // The strict comparison keeps the earlier of two equal modes. For 800x600x32, 1024x768x32
    // costs 224 + 168 = 392 and 800x600x16 costs 17, so the latter wins.
    if (cost < bestCost) {
      bestCost = cost;
      best = i;
    }
  }
  LogPrintf(g_game_log, "Note: Didn't find exact match for %dx%dx%d.\n", width, height, bits);
  LogPrintf(g_game_log, "Here are the available modes:\n");
  for (int32_t i = 0; i < count; ++i)
    LogPrintf(g_game_log, " %d) %dx%dx%d\n", i, static_cast<int>(list->modes[i].width),
              static_cast<int>(list->modes[i].height), static_cast<int>(list->modes[i].bitsPerPixel));
  LogPrintf(g_game_log, "and it picked mode %d\n", best);
  return best;
}

void Supervisor::SetAspectFromScreen() {
  // The virtual screen covers the render size whatever the mode's own shape.
  const VirtualScreenSize screen = CurrentVirtualScreen();
  m_aspect = static_cast<float>(screen.height) / static_cast<float>(screen.width);
}

int32_t Supervisor::SetVideoMode(int32_t mode, const char* caption) {
  // A null caption keeps the stored one, which is how a driver switch retains the window's title.
  if (caption && m_caption != caption) m_caption = caption;
  for (;;) {
    if ((!m_graphicsDescriptor && !m_driverInstalled) || !m_realDriver) {
      LogPrintf(g_game_log, "SetVideoMode failed, line %d: m_currentvideodriverinfo=%p, m_directvideodriver=%p\n", 39,
                static_cast<const void*>(m_graphicsDescriptor), static_cast<void*>(m_realDriver));
      return 0;
    }
    if (mode >= 0) break;
    // A negative mode asks for the one nearest the driver's own size. If there is none, -1 goes
    // round the loop again as mode 0, while other negative values fail.
    GKGL* d = m_realDriver;
    const int32_t found = FindMode(d->m_width, d->m_height, d->m_bits);
    if (found >= 0) {
      mode = found;
      break;
    }
    LogPrintf(g_game_log, "SetVideoMode failed, line %d, mode %dx%dx%d, %d\n", 60, d->m_width, d->m_height,
              static_cast<int>(d->m_bits), found);
    if (mode != -1) return 0;
    mode = 0;
  }

  const int32_t old = m_realDriver->GetMode();
  // Nothing is closed or reread when the driver is already in that mode.
  if (old == mode) return 1;
  m_realDriver->CloseDisplay();
  const ModeList* list = m_realDriver->GetModeList();
  const char* title = m_caption.empty() ? nullptr : m_caption.c_str();
  int32_t set = mode;
  if (!m_realDriver->SetMode(mode, title)) {
    // If the new mode fails, the previous one is set again, or mode 0 when there was none. The
    // result is still 1, so it means that some mode is set, not that the requested one is.
    set = old < 0 ? 0 : old;
    if (!m_realDriver->SetMode(set, title)) {
      LogPrintf(g_game_log, "SetVideoMode failed, line %d. mode = %d, oldmode = %d\n", 92, mode, old);
      return 0;
    }
  }
  // Uses set, not mode, so that the record matches what the driver ended up with.
  if (list && list->modes && set < list->count) m_displayMode = list->modes[set];
  SetAspectFromScreen();
  return 1;
}

bool Supervisor::DeviceOutOfMemory() const {
  return m_realDriver ? DriverOutOfMemory(m_realDriver) : m_loader.GraphicsOutOfMemory();
}

void Supervisor::ReadCurrentMode() {
  SetAspectFromScreen();
  if (!m_gkgl) return;
  const int32_t vidmode = m_gkgl->GetMode();
  if (!GK_ASSERT(vidmode >= 0)) return;
  const ModeList* list = m_gkgl->GetModeList();
  if (list && list->modes && vidmode < list->count) m_displayMode = list->modes[vidmode];
}

int32_t Supervisor::ChangeVideoDriver() {
  const DriverDescriptor* wanted = g_pending_video_driver;
  if (wanted == m_graphicsDescriptor) return 1;
  if (!wanted) return 0;
  // Stays at 800x600x32 unless the current mode is at least 1 and lies within the driver's list.
  ModeRecord keep = kFallbackMode;
  if (m_gkgl) {
    const int32_t mode = m_gkgl->GetMode();
    const ModeList* list = m_gkgl->GetModeList();
    // The record is copied: the old driver's table goes with the driver.
    if (mode >= 1 && list && list->modes && mode < list->count) keep = list->modes[mode];
  } else {
    // With no driver in place there is nothing to free or close, so the new one is installed
    // without setting a mode. A failed load goes on to the full switch below.
    if (GKGL* driver = m_loader.SelectGraphicsDriver(wanted->name)) {
      m_graphicsDescriptor = m_loader.GraphicsDescriptor();
      InstallDriver(driver);
      return 1;
    }
  }
  // The mesh buffers go while the old driver still exists, because the switch destroys it.
  FreeAllMeshBuffers();
  if (m_gkgl) m_gkgl->CloseDisplay();
  const int32_t result = HasProxies() ? SwitchDriverThroughProxy(wanted, &keep) : SwitchDriver(wanted, &keep);
  if (!result) return 0;
  ReapplyDriverState();
  return result;
}

void Supervisor::ReplayDriverSwitch(GKGL* driver, void* payload) {
  const auto* p = static_cast<const SwitchPayload*>(payload);
  Supervisor* self = g_supervisor;
  if (!self) return;
  driver->CloseDisplay();
  // The replayed command has no return value, so the outcome travels back through m_switchResult.
  self->m_switchResult = self->SwitchDriver(p->descriptor, p->mode);
}

int32_t Supervisor::SwitchDriverThroughProxy(const DriverDescriptor* descriptor, const ModeRecord* mode) {
  ReleaseGlow();
  // Cleared first so that a replay that returns early reads as a failure.
  m_switchResult = 0;
  auto* payload = static_cast<SwitchPayload*>(m_mainProxy->RecordCommand(&ReplayDriverSwitch, sizeof(SwitchPayload)));
  payload->descriptor = descriptor;
  payload->mode = mode;
  // The wait is essential: the result is read right after it, and the recorded mode pointer refers
  // to a local variable of ChangeVideoDriver.
  m_mainProxy->FlushAndWait();
  return m_switchResult;
}

void Supervisor::InstallDriver(GKGL* driver) {
  m_realDriver = driver;
  SetLinearLighting(driver->GetOption(6) == 1);
  if (HasProxies()) {
    m_gkgl = m_mainProxy;
    for (GKGL_Proxy* proxy : {m_fogProxies[0], m_fogProxies[1], m_shadowProxies[0], m_shadowProxies[1],
                              m_shadowProxies[2], m_secondaryProxy, m_mainProxy}) {
      // Each proxy is pointed at the new driver before anything can be recorded for it; otherwise
      // it would keep the destroyed one.
      proxy->SetRealDriver(driver);
      proxy->Bind(driver);
    }
  } else {
    m_gkgl = driver;
  }
  // The callbacks are set on the real driver, so every newly installed driver needs them again.
  driver->SetDeviceResetCallback(&Supervisor::OnDeviceReset, this);
  driver->SetResourcesReloadedCallback(&Supervisor::OnResourcesReloaded, this);
  g_render_zprepass = 0;
}

void Supervisor::DropRealDriver() {
  // A driver is destroyed through the descriptor it came from, so this has to happen before
  // m_graphicsDescriptor takes its new value.
  if (m_realDriver && m_graphicsDescriptor && m_graphicsDescriptor->Destroy)
    m_graphicsDescriptor->Destroy(m_realDriver);
  m_realDriver = nullptr;
  m_gkgl = nullptr;
  m_graphicsDescriptor = nullptr;
  m_driverInstalled = false;
}

int32_t Supervisor::SwitchDriver(const DriverDescriptor* descriptor, const ModeRecord* mode) {
  const DriverDescriptor* old = m_graphicsDescriptor;
  // The names stay with the loaded plug-ins, which outlive the switch.
  const char* oldName = old ? old->name : nullptr;
  // Copied by value, since both attempts to set a mode below need it after the old driver is gone.
  const ModeRecord size = mode ? *mode : kFallbackMode;
  DropRealDriver();

  GKGL* driver = m_loader.SelectGraphicsDriver(descriptor ? descriptor->name : nullptr);
  // Falling back to the old driver still counts as success: 1 means that a driver is running, not
  // that it is the wanted one.
  if (!driver) driver = m_loader.SelectGraphicsDriver(oldName);
  if (!driver) return 0;
  m_graphicsDescriptor = m_loader.GraphicsDescriptor();
  InstallDriver(driver);

  auto setMode = [&] {
    // FindMode's negative results pass straight through: -1 lets SetVideoMode settle for another
    // mode, while -2 and -3 make it fail.
    return SetVideoMode(FindMode(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height),
                                 static_cast<int32_t>(size.bitsPerPixel)),
                        nullptr);
  };
  if (!setMode()) {
    // The driver loaded but would set no mode, so it is dropped and the old one gets the same
    // size.
    DropRealDriver();
    driver = m_loader.SelectGraphicsDriver(oldName);
    if (!driver) return 0;
    m_graphicsDescriptor = m_loader.GraphicsDescriptor();
    InstallDriver(driver);
    if (!setMode()) return 0;
  }
  if (HasProxies()) BindProxiesForSwitch(true);
  return 1;
}

void Supervisor::BindProxiesForSwitch(bool complete) {
  for (GKGL_Proxy* proxy : {m_fogProxies[0], m_fogProxies[1], m_shadowProxies[0], m_shadowProxies[1],
                            m_shadowProxies[2], m_secondaryProxy, m_mainProxy}) {
    // The complete form goes through BindProxy; the other only renews the driver pointers, as
    // InstallDriver does.
    if (complete) {
      BindProxy(proxy);
    } else {
      proxy->SetRealDriver(m_realDriver);
      proxy->Bind(m_realDriver);
    }
  }
}
