/*
 * Keeps a snapshot of the screen layout that can be read without asking the X server. Refresh
 * gathers the sizes, the chosen output and its modes into a local Found, then publishes them under
 * the lock; the readers take the same lock and see only that snapshot. The event handler refreshes
 * it after a RandR screen change, once XRRUpdateConfiguration has brought Xlib's own screen size
 * up to date.
 */
#include "platform/x11screen.h"

#include <algorithm>

#include "platform/x11connection.h"
#include "platform/x11xlib.h"

namespace plat::x11 {
namespace {

// What the server did not tell is reported as the usual 60 Hz.
DisplayMode ModeOf(const XRRModeInfo& info) {
  DisplayMode m;
  m.width = static_cast<int32_t>(info.width);
  m.height = static_cast<int32_t>(info.height);
  uint64_t lines = info.vTotal;
  if (info.modeFlags & RR_DoubleScan) lines *= 2;
  if (info.modeFlags & RR_Interlace) lines /= 2;
  // The rate is the dot clock over the pixels of a whole frame, blanking included: 148500000 /
  // (2200 * 1125) is 60 Hz.
  const uint64_t pixels = static_cast<uint64_t>(info.hTotal) * lines;
  if (info.dotClock != 0 && pixels != 0 && pixels <= UINT32_MAX && info.dotClock <= UINT32_MAX) {
    m.refreshNumerator = static_cast<uint32_t>(info.dotClock);
    m.refreshDenominator = static_cast<uint32_t>(pixels);
  }
  return m;
}

struct Found {
  Rect primary;
  int32_t outputs = 0;
  std::vector<DisplayMode> modes;
};

// The primary output (or the first one lit) and its modes.
bool FromRandr(Display* display, Window root, Found* out) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return false;
  RROutput primary = XRRGetOutputPrimary(display, root);
  RROutput chosen = 0;
  RRCrtc chosenCrtc = 0;
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (!info) continue;
    if (info->connection != RR_Disconnected && info->crtc != 0) {
      ++out->outputs;
      if (chosen == 0 || resources->outputs[i] == primary) {
        chosen = resources->outputs[i];
        chosenCrtc = info->crtc;
      }
    }
    XRRFreeOutputInfo(info);
  }
  bool ok = false;
  if (chosen != 0) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, chosenCrtc);
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, chosen);
    if (crtc && info && crtc->width > 0 && crtc->height > 0) {
      out->primary = Rect{crtc->x, crtc->y, crtc->x + static_cast<int32_t>(crtc->width),
                          crtc->y + static_cast<int32_t>(crtc->height)};
      for (int i = 0; i < info->nmode; ++i) {
        for (int j = 0; j < resources->nmode; ++j) {
          // An output lists its modes by id only; their sizes and timings are in the screen
          // resources.
          if (resources->modes[j].id != info->modes[i]) continue;
          DisplayMode m = ModeOf(resources->modes[j]);
          if (std::find(out->modes.begin(), out->modes.end(), m) == out->modes.end()) out->modes.push_back(m);
        }
      }
      ok = true;
    }
    if (info) XRRFreeOutputInfo(info);
    if (crtc) XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return ok;
}

}  // namespace

void X11Screen::Refresh(X11Connection& connection) {
  if (connection.Broken()) return;
  Display* display = connection.display();
  const int32_t width = DisplayWidth(display, connection.screen());
  const int32_t height = DisplayHeight(display, connection.screen());
  Found found;
  // The trap must exist before the first RandR request, since it compares error counts from its
  // construction on.
  ErrorTrap trap(display);
  const bool randr = connection.HasRandr() && FromRandr(display, connection.root(), &found);
  if (trap.Failed() || !randr) {
    // FromRandr may have counted outputs before it failed, so the partial result is dropped and
    // the whole X screen becomes the one output.
    found = Found{};
    found.primary = Rect{0, 0, width, height};
  }
  if (found.outputs < 1) found.outputs = 1;
  // The mode the output shows now is always one of its modes.
  DisplayMode current;
  current.width = found.primary.Width();
  current.height = found.primary.Height();
  bool listed = false;
  // Only the size is compared. An output turned on its side shows 1080x1920 while its modes say
  // 1920x1080, so the turned size is added.
  for (const DisplayMode& m : found.modes) listed = listed || (m.width == current.width && m.height == current.height);
  if (!listed) found.modes.push_back(current);

  // Locked only after the server has answered, so readers never wait for a round trip, and the
  // fields change together.
  std::lock_guard<std::mutex> guard(m_lock);
  m_primary = found.primary;
  m_width = width;
  m_height = height;
  m_outputs = found.outputs;
  m_modes = std::move(found.modes);
}

// With two 1920x1080 outputs side by side, SM_CXSCREEN is 1920 and SM_CXVIRTUALSCREEN is 3840.
int32_t X11Screen::Metric(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return m_primary.Width();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
      return m_primary.Height();
    case SM_CXVIRTUALSCREEN:
      return m_width;
    case SM_CYVIRTUALSCREEN:
      return m_height;
    case SM_CMONITORS:
      return m_outputs;
    default:
      return 0;
  }
}

std::vector<DisplayMode> X11Screen::Modes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_modes;
}

Rect X11Screen::Primary() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_primary;
}

}  // namespace plat::x11
