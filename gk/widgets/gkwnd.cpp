#include "gk/widgets/gkwnd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/windowdisposal.h"

bool GKObject::IsShownWithParents(const GKWnd* window) {
  if (!window) return false;
  for (const GKWnd* w = window; w; w = w->parent) {
    if (!w->IsShown()) return false;
  }
  return true;
}

GKWnd::GKWnd(CmdTarget* ownerTarget, GKWnd* parentWindow, uint8_t windowKind, uint32_t initialFlags)
    : flags(initialFlags), kind(windowKind), born(WindowDisposalGeneration()) {
  owner = ownerTarget;
  if (parentWindow) parentWindow->Link(this);
  flags |= WNDFLAG_SHOWN;
}

GKWnd::~GKWnd() {
  // A hover of it ends without a leave (ForgetWindow below): the leave would
  // go to its owner, which may be a composite whose parts go before it, and
  // to whatever else the dialogs hover, so a teardown would run handlers.
  if (!mouseOver && DialogHovers(this)) GKAssertReport("gkwnd", __LINE__, "ismouseover(this)==0");
  if (parent) parent->Unlink(this);
  while (firstChild) Unlink(firstChild);
  // No dialog, hotkey, saved focus, hover or list may name a dead window.
  GKListBox::LeaveRows(this);
  ForgetWindow(this);
}

// ---- Tree.

void GKWnd::Link(GKWnd* child) {
  child->parent = this;
  child->prevSibling = lastChild;
  child->nextSibling = nullptr;
  if (lastChild)
    lastChild->nextSibling = child;
  else
    firstChild = child;
  lastChild = child;
}

void GKWnd::Unlink(GKWnd* child) {
  if (child->prevSibling)
    child->prevSibling->nextSibling = child->nextSibling;
  else
    firstChild = child->nextSibling;
  if (child->nextSibling)
    child->nextSibling->prevSibling = child->prevSibling;
  else
    lastChild = child->prevSibling;
  child->parent = child->prevSibling = child->nextSibling = nullptr;
}

void GKWnd::AddChild(GKWnd* child) {
  if (!child || child == this || child->parent == this) return;
  // A window never becomes a descendant of itself.
  if (child->Contains(this)) return;
  if (child->cellOf && child->cellOf->Container() != this) GKListBox::LeaveRows(child);
  if (child->parent) child->parent->Unlink(child);
  Link(child);
}

void GKWnd::RemoveChild(GKWnd* child) {
  if (child && child->parent == this) Unlink(child);
}

bool GKWnd::Contains(const GKWnd* window) const {
  for (const GKWnd* w = window; w; w = w->parent) {
    if (w == this) return true;
  }
  return false;
}

// ---- Shown and enabled.

void GKWnd::Show(bool on) {
  if (on)
    flags |= WNDFLAG_SHOWN;
  else
    flags &= ~static_cast<uint32_t>(WNDFLAG_SHOWN);
}

void GKWnd::Disable(bool on) {
  if (on)
    flags |= WNDFLAG_DISABLED;
  else
    flags &= ~static_cast<uint32_t>(WNDFLAG_DISABLED);
}

// ---- Geometry.

void GKWnd::UpdateClipRect() {
  const float right = x + width, bottom = y + height;
  if (!parent) {
    clip[0] = x, clip[1] = y, clip[2] = right, clip[3] = bottom;
    return;
  }
  clip[0] = std::max(parent->clip[0], x);
  clip[1] = std::max(parent->clip[1], y);
  clip[2] = std::min(parent->clip[2], right);
  clip[3] = std::min(parent->clip[3], bottom);
}

void GKWnd::UpdateLayout() {
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    child->UpdateClipRect();
    child->UpdateLayout();
  }
}

void GKWnd::SetPosition(float newX, float newY) {
  // A moved child that was hovered ends its hover, whose handlers may end
  // any child, or this window: the children are the ones it had, each moved
  // while it is still one of them.
  const WindowDispatchScope frame;
  const float dx = newX - x, dy = newY - y;
  x = newX;
  y = newY;
  UpdateClipRect();
  // Most windows have a few children: those are noted on the stack.
  constexpr size_t kNoted = 16;
  GKWnd* noted[kNoted];
  std::vector<GKWnd*> more;
  size_t count = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling, ++count) {
    if (count < kNoted) {
      noted[count] = child;
      continue;
    }
    if (more.empty()) more.assign(noted, noted + kNoted);
    more.push_back(child);
  }
  GKWnd* const* children = count <= kNoted ? noted : more.data();
  for (size_t i = 0; i < count; ++i) {
    GKWnd* child = children[i];
    if (child->parent != this) continue;
    float cx = 0, cy = 0;
    child->GetPosition(&cx, &cy);
    child->SetPosition(cx + dx, cy + dy);
  }
}

void GKWnd::SetSize(float newWidth, float newHeight) {
  width = newWidth;
  height = newHeight;
  UpdateClipRect();
  UpdateLayout();
}

void GKWnd::GetPosition(float* outX, float* outY) {
  if (outX) *outX = x;
  if (outY) *outY = y;
}

void GKWnd::GetSize(float* outWidth, float* outHeight) {
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
}

// ---- Properties.

void GKWnd::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  float f = 0;
  int32_t i = 0;
  switch (property) {
    case WNDPROP_X:
      std::memcpy(&f, value, sizeof f);
      SetPosition(f, y);
      return;
    case WNDPROP_Y:
      std::memcpy(&f, value, sizeof f);
      SetPosition(x, f);
      return;
    case WNDPROP_WIDTH:
      std::memcpy(&f, value, sizeof f);
      SetSize(f, height);
      return;
    case WNDPROP_HEIGHT:
      std::memcpy(&f, value, sizeof f);
      SetSize(width, f);
      return;
    case WNDPROP_HOTKEY:
      std::memcpy(&i, value, sizeof i);
      hotkey = i;
      return;
    case WNDPROP_FLAGS:
      // The whole word, shown bit included, without SetFlags.
      std::memcpy(&i, value, sizeof i);
      flags = static_cast<uint32_t>(i);
      return;
    default:
      return;
  }
}

int32_t GKWnd::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  const auto putFloat = [out](float f) {
    std::memcpy(out, &f, sizeof f);
    return WNDPROPTYPE_FLOAT;
  };
  const auto putInt = [out](int32_t i) {
    std::memcpy(out, &i, sizeof i);
    return WNDPROPTYPE_INT;
  };
  switch (property) {
    case WNDPROP_X:
      return putFloat(x);
    case WNDPROP_Y:
      return putFloat(y);
    case WNDPROP_WIDTH:
      return putFloat(width);
    case WNDPROP_HEIGHT:
      return putFloat(height);
    case WNDPROP_HOTKEY:
      return putInt(hotkey);
    case WNDPROP_FLAGS:
      return putInt(static_cast<int32_t>(flags));
    case WNDPROP_KIND:
      return putInt(kind);
    case WNDPROP_SCROLLSTATE:
    case WNDPROP_WANTPAN:
      // Asked of the enclosing widgets.
      return parent ? parent->GetProperty(property, out) : WNDPROPTYPE_NONE;
    default:
      return WNDPROPTYPE_NONE;
  }
}

void GKWnd::SetFgColor(const float rgba[4]) {
  float colour[4];
  CopyColorToLinear(rgba, colour);
  SetProperty(WNDPROP_FGCOLOR, colour);
}

void GKWnd::SetBgColor(const float rgba[4]) {
  float colour[4];
  CopyColorToLinear(rgba, colour);
  SetProperty(WNDPROP_BGCOLOR, colour);
}

// ---- Pointer.

bool GKWnd::HitTest(float px, float py) {
  if (!IsShownWithParents(this)) return false;
  if (!(px >= x && px < x + width && py >= y && py < y + height)) return false;
  return px >= clip[0] && px <= clip[2] && py >= clip[1] && py <= clip[3];
}

GKWnd* GKWnd::FindWindowAt(float px, float py) {
  if (!HitTest(px, py)) return nullptr;
  for (GKWnd* child = lastChild; child; child = child->prevSibling) {
    if (!child->IsEnabled()) continue;
    if (child->atomic) {
      if (child->HitTest(px, py)) return child;
      continue;
    }
    GKWnd* found = child->FindWindowAt(px, py);
    if (found && found->IsEnabled() && IsShownWithParents(found)) return found;
  }
  return this;
}

int GKWnd::RouteMouseButton(int32_t code, float px, float py, int32_t mods) {
  for (GKWnd* child = lastChild; child;) {
    // Read before the handler runs: a handler may take its own window away.
    GKWnd* below = child->prevSibling;
    if (child->IsEnabled() && child->HitTest(px, py)) {
      const int taken = child->atomic ? child->HandleMouseButton(code, px, py, mods)
                                      : child->RouteMouseButton(code, px, py, mods);
      if (taken) return taken;
    }
    child = below;
  }
  return HandleMouseButton(code, px, py, mods);
}

void GKWnd::OnMouseEnter() {
  mouseOver = 1;
  SendToOwner(WNDCMD_MOUSEENTER);
}

void GKWnd::OnMouseLeave() {
  if (!mouseOver) return;
  mouseOver = 0;
  SendToOwner(WNDCMD_MOUSELEAVE);
}

// ---- Drawing.

void GKWnd::Draw(GKGL* gl) {
  if (IsShownWithParents(this)) DrawChildren(gl);
}

void GKWnd::DrawChildren(GKGL* gl) {
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    // Nothing of a window with an empty clip rectangle is visible.
    if (child->IsShown() && !child->ClipIsEmpty()) child->Draw(gl);
  }
}

// ---- Commands and keys.

void GKWnd::HandleCommand(CmdId, int32_t code, const CmdData* data) {
  const bool climbs = (code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_PANEND) || code == WNDCMD_PASSUP;
  if (!climbs || !parent) return;
  const CmdData copy = data ? *data : CmdData{};
  parent->HandleCommand(id, code, &copy);
}

int GKWnd::HandleChar(int32_t code) {
  // Only edits take characters; one typed before the focus moved on is
  // dropped.
  LogPrintfLevel(g_game_log, 2, "gkwnd: character %d dropped by a window of kind %d\n", code, kind);
  return 0;
}

namespace {

std::vector<const GKWnd*>& HotkeyReceivers() {
  static std::vector<const GKWnd*> receivers;
  return receivers;
}

}  // namespace

int GKWnd::DeliverHotkey(GKWnd* window, int32_t key, int32_t pressed, int32_t mods) {
  std::vector<const GKWnd*>& receivers = HotkeyReceivers();
  receivers.push_back(window);
  // Popped however the handler ends: a script error unwinds through here.
  struct Pop {
    std::vector<const GKWnd*>& list;
    ~Pop() { list.pop_back(); }
  } pop{receivers};
  return window->HandleKey(key, pressed, mods);
}

bool GKWnd::IsReceivingHotkey(const GKWnd* window) {
  const std::vector<const GKWnd*>& receivers = HotkeyReceivers();
  return std::find(receivers.begin(), receivers.end(), window) != receivers.end();
}

int GKWnd::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (pressed) {
    const int32_t lower = LowerKeyCode(key);
    for (GKWnd* child = firstChild; child; child = child->nextSibling) {
      if (child->hotkey != 0 && child->hotkey == lower && child->IsEnabled() && IsShownWithParents(child) &&
          !IsReceivingHotkey(child))
        return DeliverHotkey(child, key, pressed, mods);
    }
  }
  return parent ? parent->HandleKey(key, pressed, mods) : 0;
}

// ---- Quad clipping.

namespace {

// One axis of a quad cut to [low, high]: the screen edges and the texture
// value running along them, interpolated from the original edges.
struct Span {
  float a0, a1;  // screen
  float t0, t1;  // texture value at a0 and a1
};

Span CutSpan(float a0, float a1, float t0, float t1, float low, float high) {
  Span s{a0, a1, t0, t1};
  if (low > a0) {
    const float t = a1 != a0 ? (low - a0) / (a1 - a0) : 0.0f;
    s.t0 = t0 + t * (t1 - t0);
    s.a0 = low;
  }
  if (a1 > high) {
    if (a1 != a0) s.t1 = t0 + (high - a0) / (a1 - a0) * (t1 - t0);
    s.a1 = high;
  }
  return s;
}

}  // namespace

bool ClipQuad(float* positions, float* texcoords, float x0, float y0, float x1, float y1, float u0, float v0,
              float u1, float v1, const float* clip) {
  const Span h = CutSpan(x0, x1, u0, u1, clip[0], clip[2]);
  const Span v = CutSpan(y0, y1, v0, v1, clip[1], clip[3]);
  const float p[12] = {h.a0, v.a0, 0, h.a1, v.a0, 0, h.a1, v.a1, 0, h.a0, v.a1, 0};
  const float t[8] = {h.t0, v.t0, h.t1, v.t0, h.t1, v.t1, h.t0, v.t1};
  std::copy(p, p + 12, positions);
  std::copy(t, t + 8, texcoords);
  return !(h.a0 > h.a1 || v.a0 > v.a1);
}

bool ClipOrientedQuad(float* positions, float* texcoords, float x0, float y0, float x1, float y1, float u0,
                      float v0, float u1, float v1, const float* clip, int32_t orientation) {
  // The texture value along each screen axis, from its left or top end.
  float c0 = u0, c1 = u1, r0 = v0, r1 = v1;
  bool swapped = false;  // the column runs along v, the row along u
  switch (orientation) {
    case 1:
      c0 = u1, c1 = u0;
      break;
    case 2:
      c0 = v1, c1 = v0, r0 = u0, r1 = u1, swapped = true;
      break;
    case 3:
      c0 = u1, c1 = u0, r0 = v1, r1 = v0;
      break;
    case 4:
      c0 = v0, c1 = v1, r0 = u1, r1 = u0, swapped = true;
      break;
    default:
      break;
  }
  const Span h = CutSpan(x0, x1, c0, c1, clip[0], clip[2]);
  const Span v = CutSpan(y0, y1, r0, r1, clip[1], clip[3]);
  const float p[12] = {h.a0, v.a0, 0, h.a1, v.a0, 0, h.a0, v.a1, 0, h.a1, v.a1, 0};
  std::copy(p, p + 12, positions);
  if (orientation >= 0 && orientation <= 4) {
    const float columns[4] = {h.t0, h.t1, h.t0, h.t1};
    const float rows[4] = {v.t0, v.t0, v.t1, v.t1};
    for (int i = 0; i < 4; ++i) {
      texcoords[2 * i] = swapped ? rows[i] : columns[i];
      texcoords[2 * i + 1] = swapped ? columns[i] : rows[i];
    }
  }
  return !(h.a0 > h.a1 || v.a0 > v.a1);
}
