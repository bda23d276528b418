/*
 * Turns drawing, hovering, keys, scrolling and mouse input on a canvas window into callbacks of
 * the element mapped to it. The constructor decides which border lines and scroll bars exist, and
 * PlaceParts puts them back at the edges after a move or a resize. The bars' commands come back to
 * HandleCommand, which moves the bar before the element hears of it. Callbacks can destroy the
 * canvas or its element, so the key and hover handlers hold a WindowDispatchScope, and HandleKey
 * looks the element up again before it goes on.
 */
#include "iup/gkcanvas.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "gk/gkvector.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/istr.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koprops.h"
#include "iup/koshow.h"

namespace {

constexpr int32_t kBlendAlpha = 33;
constexpr int32_t kBlendAdditive = 3;
constexpr int32_t kBlendOffset = 0xC;

// "%d" values separated by commas, each clamped to 32 bits; how many read.
int ReadInts(const char* text, int count, int* out) {
  // Reading stops at a value that does not parse or has no comma after it: with count 2, "10"
  // gives 1 and "10,20" gives 2. Text after the last wanted value is not looked at.
  int read = 0;
  const char* p = text;
  while (read < count) {
    const char* end = nullptr;
    if (!iupStrLeadingInt(p, &out[read], &end)) break;
    ++read;
    if (read == count || *end != ',') break;
    p = end + 1;
  }
  return read;
}

// A missing bar counts as position 0 and a fraction is dropped, so a bar at 3.7 is reported as 3.
int Truncated(const GKScrollBar* bar) { return bar ? static_cast<int>(bar->position) : 0; }

}  // namespace

// The parent window is whatever CurrentMappingParent() answers at construction. The parts get this
// canvas as owner and parent, which is what brings the bars' commands to HandleCommand.
GKCanvas::GKCanvas(uint32_t partFlags, CmdTarget* canvasOwner)
    : GKWnd(canvasOwner, CurrentMappingParent(), WNDKIND_WINDOW, WNDFLAG_SHOWN),
      scrollBarWidth(g_default_scrollbar_width) {
  if (partFlags & kBorder) {
    float c[4];
    koParseColor(c, kKoDefaultBorderColor);
    // The four lines are made together or not at all, so m_border[0] stands for all of them in the
    // tests below.
    for (auto& line : m_border) {
      line = MakeWindow<GK2DLine>(false, this, this);
      std::memcpy(line->colour, c, sizeof c);
    }
  }
  if (partFlags & kHorizontalBar) {
    m_hBar = MakeWindow<GKScrollBar>(this, this);
    m_hBar->horizontal = 1;
  }
  if (partFlags & kVerticalBar) m_vBar = MakeWindow<GKScrollBar>(this, this);
}

GKCanvas::~GKCanvas() {
  m_lines.clear();
  m_hBar.reset();
  m_vBar.reset();
  for (auto& line : m_border) line.reset();
}

void GKCanvas::PlaceParts() {
  const float s = scrollBarWidth;
  const bool bordered = m_border[0] != nullptr;
  if (m_hBar) {
    // With a border the bars move in by one unit so that they don't cover its lines. For x 10, y
    // 20, width 100, height 50 and s 16 the horizontal bar is at (11, 53), 98 wide, and ends at
    // 69, where the bottom line runs.
    if (bordered) {
      m_hBar->SetPosition(x + 1, y + height - s - 1);
      m_hBar->SetSize(width - 2, s);
    } else {
      m_hBar->SetPosition(x, y + height - s);
      m_hBar->SetSize(width, s);
    }
  }
  if (m_vBar) {
    if (bordered) {
      m_vBar->SetPosition(x + width - s - 1, y + 1);
      m_vBar->SetSize(s, height - 2);
    } else {
      m_vBar->SetPosition(x + width - s, y);
      m_vBar->SetSize(s, height);
    }
  }
  if (bordered) {
    const float w = width - 1, h = height - 1;
    // The lines run around the rectangle, each starting where the one before ends, hence the
    // negative extents of the last two. Subtracting 1 keeps them inside: x 10 and width 100 put
    // the right line at 109.
    const float starts[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float extents[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
    for (int i = 0; i < 4; ++i) {
      m_border[i]->SetPosition(starts[i][0], starts[i][1]);
      m_border[i]->SetSize(extents[i][0], extents[i][1]);
    }
  }
}

void GKCanvas::SetPosition(float newX, float newY) {
  // The base goes first because PlaceParts reads the new x and y; SetSize has the same order for
  // the size.
  GKWnd::SetPosition(newX, newY);
  PlaceParts();
}

void GKCanvas::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  PlaceParts();
}

void GKCanvas::SetProperty(int32_t property, const void* value) {
  switch (property) {
    case WNDPROP_BGCOLOR:
      // The colour is that of the border lines. Without a border it is dropped, and the base class
      // does not see it either way.
      if (value && m_border[0])
        for (auto& line : m_border) std::memcpy(line->colour, value, sizeof line->colour);
      return;
    case WNDPROP_IMAGESCROLLUP:
    case WNDPROP_IMAGESCROLLUPMOUSEOVER:
    case WNDPROP_IMAGESCROLLDOWN:
    case WNDPROP_IMAGESCROLLDOWNMOUSEOVER:
    case WNDPROP_IMAGESCROLLLEFT:
    case WNDPROP_IMAGESCROLLLEFTMOUSEOVER:
    case WNDPROP_IMAGESCROLLRIGHT:
    case WNDPROP_IMAGESCROLLRIGHTMOUSEOVER:
    case WNDPROP_IMAGESCROLLBACKGROUND:
    case WNDPROP_IMAGESCROLLTHUMB:
      if (m_hBar) m_hBar->SetProperty(property, value);
      if (m_vBar) m_vBar->SetProperty(property, value);
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

// Tokens end at "-", ";" or the end of the text; a point's separator decides
// whether the next point continues its polyline.
void GKCanvas::SetLines(const char* text) {
  m_lines.clear();
  if (!text || !*text) return;
  float lineWidth = 2;
  float colour[4] = {1, 1, 1, 1};
  int32_t blend = kBlendAlpha;
  bool havePrevious = false;
  float prev[2] = {0, 0};
  const char* p = text;
  // In "w4-0,0-10,0;20,5-20,15" the ";" ends the first polyline, so two lines of width 4 come out
  // and nothing joins 10,0 to 20,5. As "-" ends a token, a coordinate can't carry a minus sign.
  while (*p) {
    const char* end = p;
    while (*end && *end != '-' && *end != ';') ++end;
    const std::string token(p, static_cast<size_t>(end - p));
    const char separator = *end;
    p = *end ? end + 1 : end;
    if (!token.empty() && (token[0] == 'c' || token[0] == 'a')) {
      int v[4];
      // A colour needs all four values, 255 becoming 1.0; with fewer the earlier colour stays. The
      // blend mode changes in both cases, so a bare "a" switches to additive in the current
      // colour.
      if (ReadInts(token.c_str() + 1, 4, v) == 4)
        for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(v[i]) * 0.003921569f;
      blend = token[0] == 'c' ? kBlendAlpha : kBlendAdditive;
      continue;
    }
    if (!token.empty() && token[0] == 'w') {
      int w = 0;
      if (ReadInts(token.c_str() + 1, 1, &w) == 1) lineWidth = static_cast<float>(w);
      continue;
    }
    int point[2] = {0, 0};
    // A token that is no point is skipped without touching prev or havePrevious, so a width or
    // colour change, or an empty token, does not break a polyline.
    if (ReadInts(token.c_str(), 2, point) != 2) continue;
    // Points are relative to the canvas's corner as it is now, at the time of the call.
    const float pt[2] = {static_cast<float>(point[0]) + x, static_cast<float>(point[1]) + y};
    if (havePrevious) {
      Float3 u{pt[0] - prev[0], pt[1] - prev[1], 0};
      // The full extent is saved first because NormalizeVector3 turns u into the unit direction in
      // place.
      const float dx = u.x, dy = u.y;
      NormalizeVector3(u);
      auto line = MakeWindow<GK2DLine>(true, this, this);
      line->Disable(true);
      line->halfWidth = lineWidth / 2;
      std::memcpy(line->colour, colour, sizeof colour);
      koSetPropInt(line.get(), WNDPROP_BLENDMODE, blend + kBlendOffset);
      line->SetPosition(prev[0], prev[1]);
      // The line runs on by its own width past the end point, which closes the gap at a corner:
      // from 0,0 to 10,0 with width 2 the extent is 12,0.
      line->SetSize(dx + u.x * lineWidth, dy + u.y * lineWidth);
      m_lines.push_back(std::move(line));
    }
    prev[0] = pt[0];
    prev[1] = pt[1];
    havePrevious = separator != ';';
  }
}

void GKCanvas::Draw(GKGL* gl) {
  // ACTION runs before the children are drawn, so lines it sets show in this same draw. It is
  // called for a hidden canvas too; the visibility test covers just the children.
  if (Ihandle* e = koElementOfTarget(this))
    koCallback(e, "ACTION",
             {Ivalue::Float(static_cast<float>(Truncated(m_hBar.get()))),
              Ivalue::Float(static_cast<float>(Truncated(m_vBar.get())))});
  if (IsShownWithParents(this)) DrawChildren(gl);
}

// A hover may end outside any dispatch (a layout that moves a hovered
// button ends every hover): the callback may destroy the canvas, which
// stays allocated until its owner has heard.
void GKCanvas::OnMouseEnter() {
  const WindowDispatchScope scope;
  mouseOver = 1;
  if (Ihandle* e = koElementOfTarget(this)) koCallback(e, "ENTERWINDOW_CB", {});
  SendToOwner(WNDCMD_MOUSEENTER);
}

void GKCanvas::OnMouseLeave() {
  // A leave without an enter before it is ignored. The flag is cleared ahead of the callback, so a
  // leave raised from inside it stops here.
  if (!mouseOver) return;
  const WindowDispatchScope scope;
  mouseOver = 0;
  if (Ihandle* e = koElementOfTarget(this)) koCallback(e, "LEAVEWINDOW_CB", {});
  SendToOwner(WNDCMD_MOUSELEAVE);
}

int GKCanvas::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  // The callbacks may destroy the canvas: it stays allocated until then.
  const WindowDispatchScope scope;
  if (Ihandle* e = koElementOfTarget(this)) {
    if (pressed) {
      // K_ANY hears presses alone and can swallow the key with IUP_IGNORE or IUP_CLOSE.
      // KEYPRESS_CB below hears releases as well, and of its answers just IUP_CLOSE stops the key.
      const int r = koCallback(e, "K_ANY", {Ivalue::Int(key)});
      if (r == IUP_CLOSE) koCloseDialog(this);
      if (r == IUP_CLOSE || r == IUP_IGNORE) return 1;
      // A canvas whose element went takes the key no further.
      if (koElementOfTarget(this) != e) return 1;
    }
    if (koCallback(e, "KEYPRESS_CB", {Ivalue::Int(key), Ivalue::Int(pressed)}) == IUP_CLOSE) {
      koCloseDialog(this);
      return 1;
    }
    if (koElementOfTarget(this) != e) return 1;
  }
  return GKWnd::HandleKey(key, pressed, mods);
}

void GKCanvas::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  GKScrollBar* bar = nullptr;
  if (m_hBar && sender == m_hBar->id) bar = m_hBar.get();
  if (m_vBar && sender == m_vBar->id) bar = m_vBar.get();
  if (bar && code >= WNDCMD_LINEUP && code <= WNDCMD_SCROLLED) {
    const bool horizontal = bar == m_hBar.get();
    float p = bar->position;
    switch (code) {
      case WNDCMD_LINEUP: p -= 1; break;
      case WNDCMD_LINEDOWN: p += 1; break;
      case WNDCMD_PAGEUP: p -= bar->pageSize; break;
      case WNDCMD_PAGEDOWN: p += bar->pageSize; break;
      case WNDCMD_TOP: p = bar->minimum; break;
      case WNDCMD_BOTTOM: p = bar->maximum; break;
      // A dragged bar sends its new position in data; without data the bar stays where it is.
      default: p = data ? data->Float(0) : p; break;
    }
    bar->SetPos(p);
    static constexpr int32_t kVerticalOps[7] = {1, 2, 3, 4, 5, 5, 12};
    static constexpr int32_t kHorizontalOps[7] = {8, 9, 6, 7, 10, 10, 11};
    // Both tables are indexed by the distance from WNDCMD_LINEUP, so they must follow the order of
    // the command codes and have an entry for each code up to WNDCMD_SCROLLED.
    const int32_t op = (horizontal ? kHorizontalOps : kVerticalOps)[code - WNDCMD_LINEUP];
    if (Ihandle* e = koElementOfTarget(this))
      koCallback(e, "SCROLL_CB",
               {Ivalue::Int(op), Ivalue::Float(static_cast<float>(Truncated(m_hBar.get()))),
                Ivalue::Float(static_cast<float>(Truncated(m_vBar.get())))});
    return;
  }
  if ((code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_PANEND) || code == WNDCMD_PASSUP) {
    // The parent gets the canvas's own id, not the sender's, and so sees the canvas as the source.
    if (parent) parent->HandleCommand(id, code, data);
    return;
  }
  Ihandle* child = koFindElement(reinterpret_cast<const void*>(sender));
  if (!child) return;
  // A text field inside the canvas reports to the canvas's owner.
  if (child->type == TEXT_) {
    if (owner) owner->HandleCommand(sender, code, data);
    return;
  }
  static constexpr int32_t kElementCodes[] = {WNDCMD_LISTSELECT, WNDCMD_LISTACTIVATE, WNDCMD_CLICK, WNDCMD_DRAGSTART,
                                              WNDCMD_TOP,        WNDCMD_BOTTOM,       WNDCMD_ITEMOFF, WNDCMD_ITEMON,
                                              WNDCMD_ENTER,      WNDCMD_ESCAPE,       WNDCMD_ROWDRAG, FOCUS_GAINED,
                                              FOCUS_LOST,        WNDCMD_LONGPRESS};
  bool routed = false;
  for (int32_t c : kElementCodes) routed = routed || c == code;
  // The code must be in the list above and the widget must sit directly in this canvas; other
  // commands end here.
  if (routed && child->native && child->native->parent == this) koElementCommand(child, child->native, code, data);
}

int GKCanvas::HandleMouseMove(float px, float py, int32_t mods) {
  Ihandle* e = koElementOfTarget(this);
  // With the capture, moves outside the canvas count too, so a drag that leaves it is still
  // reported.
  if (!e || !((IsEnabled() && HitTest(px, py)) || CaptureTarget == this)) return 0;
  Icallback motion = koGetCallback(e, "MOTION_CB");
  if (!motion) return 0;
  char status[kKoButtonStatusLength + 1];
  koButtonStatus(status, mods);
  const Ivalue args[3] = {Ivalue::Int(koTruncateCoordinate(px)), Ivalue::Int(koTruncateCoordinate(py)),
                          Ivalue::String(status)};
  motion(e, std::span<const Ivalue>(args, 3));
  // The move counts as handled whatever MOTION_CB answers; without a MOTION_CB it is left to
  // others.
  return 1;
}

int GKCanvas::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  Ihandle* e = koElementOfTarget(this);
  if (!e || !((IsEnabled() && HitTest(px, py)) || CaptureTarget == this)) return 0;
  return koCallButtonCb(e, this, code, px, py, mods, true) != 0 ? 1 : 0;
}
