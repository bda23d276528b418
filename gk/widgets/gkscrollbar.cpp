/*
 * Lays out a skinned scroll bar as eight quads and turns mouse, key and drag input into scroll
 * commands for the owner. Quads 0 to 2 are the track, 3 and 4 the arrows, 5 to 7 the thumb. They
 * hold clipped screen positions, so LayOut must run again after the rectangle, clip or style
 * changes. The input handlers report a wanted position and leave the thumb alone until the owner
 * answers through SetPos. Update serves both arrow repeat and coasting.
 */
#include "gk/widgets/gkscrollbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/widgets/propertyvalue.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

float g_default_scrollbar_width = 16.0f;

namespace {

// Indexed by Part: the order must match kTrack, kArrow1, kArrow2, kThumb, kArrow1Lit, kArrow2Lit,
// since the constructor loads entry i into part i.
constexpr const char* kSkinImages[GKScrollBar::kParts] = {
    "scrollbar_background.png",  "scrollbar_button_up.png",     "scrollbar_button_down.png",
    "scrollbar_button.png",      "scrollbar_button_up_sel.png", "scrollbar_button_down_sel.png",
};

// The orientation that lays an upright texture along a horizontal bar.
constexpr int32_t kTurned = 4;

}  // namespace

GKScrollBar::GKScrollBar(CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_SCROLLBAR, WNDFLAG_TABSTOP | WNDFLAG_SHOWN) {
  char skin[900] = {};
  // The folder is put straight in front of the file names, so a configured value needs its closing
  // slash, as the default has.
  TheIniFuncs()->GetString("Kessaran", "skin", "images/station/", skin, sizeof skin, "config.ini");
  for (int part = 0; part < kParts; ++part) {
    SuperMaterial& m = m_parts[part];
    for (float& c : m.diffuse) c = 1.0f;
    m.flags = kMaterialFlags;
    SetImage(part, (std::string(skin) + kSkinImages[part]).c_str());
  }
  for (int i = 0; i < kQuads; ++i) {
    GKPrimitive& p = m_quads[i].primitive;
    p.type = kPrimTriangleStrip | kPrimScreenSpace;
    p.count = 4;
    p.positions = m_quads[i].positions;
    p.texcoords = m_quads[i].texcoords;
  }
  // Quads 3 and 4 get no material here: Draw picks the plain or lit one before it draws them.
  m_quads[0].primitive.material = m_quads[1].primitive.material = m_quads[2].primitive.material = &m_parts[kTrack];
  m_quads[5].primitive.material = m_quads[6].primitive.material = m_quads[7].primitive.material = &m_parts[kThumb];
}

GKScrollBar::~GKScrollBar() {
  for (SuperMaterial& m : m_parts) HoldTexture(m.textures[kTextureBase], nullptr);
  DisableUpdates();
  if ((dragMode == kArrow1Held || dragMode == kArrow2Held) && CaptureTarget == this) ReleaseCapture();
  for (QuadSlot& q : m_quads) q.primitive.positions = q.primitive.texcoords = nullptr;
}

void GKScrollBar::SetImage(int part, const char* name) {
  if (part < 0 || part >= kParts) return;
  SuperTexture* texture = LoadCachedTexture(name, kImageFlags);
  // The slot takes its own hold before the load's reference is given back; in the reverse order
  // the texture could go while still needed.
  HoldTexture(m_parts[part].textures[kTextureBase], texture);
  ReleaseCachedTexture(texture);
}

// ---- Range and position.

void GKScrollBar::ComputeFraction() {
  // With minimum 50, maximum 100 and page size 20 the thumb takes 20 / 50 = 0.4 of the track. An
  // empty range gives 1, a full thumb.
  const float range = maximum - minimum;
  // A page larger than the range still fills the track, no more.
  thumbFraction = range > 0 ? std::min(pageSize / range, 1.0f) : 1.0f;
}

// std::clamp needs minimum <= maximum; SetRange keeps that by raising a smaller maximum.
float GKScrollBar::Clamp(float value) const { return std::clamp(value, minimum, maximum); }

void GKScrollBar::SetRange(float newMinimum, float newMaximum, float newPageSize) {
  if (newMaximum < newMinimum) {
    // Scripts can set the minimum above the maximum.
    LogPrintf(g_game_log, "gkscrollbar: maximum %g below minimum %g, the range is empty\n", newMaximum, newMinimum);
    newMaximum = newMinimum;
  }
  minimum = newMinimum;
  maximum = newMaximum;
  pageSize = newPageSize > newMaximum || !(newPageSize > 0) ? newMaximum : newPageSize;
  // Must come before SetPos, which reads thumbFraction to size and place the thumb.
  ComputeFraction();
  SetPos(minimum);
}

void GKScrollBar::SetPos(float newPosition) {
  position = Clamp(newPosition);
  const float range = maximum - minimum;
  // The thumb travels over the part of the track it does not cover. With arrow1End 16, trackLength
  // 168, range 0 to 100 and fraction 0.25, position 50 gives an offset of 0.75 * 168 * 0.5 = 63,
  // so the thumb runs from 79 to 121. A full thumb or an empty range stays at the start, which
  // also avoids dividing by 0.
  const float offset =
      thumbFraction != 1 && range > 0 ? (1 - thumbFraction) * trackLength * (position - minimum) / range : 0.0f;
  thumbStart = arrow1End + offset;
  thumbEnd = arrow1End + thumbFraction * trackLength + offset;
  PlacePieces(5, thumbStart, thumbEnd);
}

// ---- Layout.

void GKScrollBar::PlaceQuad(int i, float a0, float a1, float v0, float v1) {
  QuadSlot& q = m_quads[i];
  if (horizontal)
    q.visible = ClipOrientedQuad(q.positions, q.texcoords, a0, y, a1, y + height, 0, v0, 1, v1, clip, kTurned);
  else
    q.visible = ClipOrientedQuad(q.positions, q.texcoords, x, a0, x + width, a1, 0, v0, 1, v1, clip, 0);
}

void GKScrollBar::PlacePieces(int first, float a0, float a1) {
  // Caps of 8, or halves of a shorter span.
  const float cap = std::min(kCap, (a1 - a0) / 2);
  // The middle piece samples the single row v = 0.5, so it stretches without distorting the ends.
  // A span of 42 splits into 8, 26 and 8; a span of 10 into 5, 0 and 5.
  PlaceQuad(first, a0, a0 + cap, 0, 0.5f);
  PlaceQuad(first + 1, a0 + cap, a1 - cap, 0.5f, 0.5f);
  PlaceQuad(first + 2, a1 - cap, a1, 0.5f, 1);
}

void GKScrollBar::LayOut() {
  // A square bar counts as horizontal. The result also decides which keys and which pointer
  // coordinate apply.
  horizontal = width >= height ? 1 : 0;
  const float start = horizontal ? x : y;
  const float length = horizontal ? width : height;
  const float thickness = horizontal ? height : width;
  if (style != 0) {
    arrow1End = start;
    arrow2Start = start + length;
    trackLength = length;
  } else if (thickness > length - 2 * thickness) {
    // Square arrows would leave a track shorter than the bar is thick, so the length is cut into
    // thirds: thickness 16 and length 40 would leave 8, and instead arrows and track get 13.3
    // each.
    arrow1End = start + length / 3;
    arrow2Start = start + length - length / 3;
    trackLength = length / 3;
  } else {
    arrow1End = start + thickness;
    arrow2Start = start + length - thickness;
    trackLength = arrow2Start - arrow1End;
  }
  PlacePieces(0, start, start + length);
  PlaceQuad(3, start, arrow1End, 0, 1);
  PlaceQuad(4, arrow2Start, start + length, 0, 1);
  ComputeFraction();
  // The position is the same, but the thumb's coordinates depend on the track just measured.
  SetPos(position);
}

void GKScrollBar::UpdateLayout() {
  LayOut();
  GKWnd::UpdateLayout();
}

void GKScrollBar::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  LayOut();
}

void GKScrollBar::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  LayOut();
}

// ---- Drawing.

void GKScrollBar::Draw(GKGL* gl) {
  if (!gl || ClipIsEmpty()) return;
  const auto draw = [&](int i) {
    if (!m_quads[i].visible) return;
    SuperMaterial* m = m_quads[i].primitive.material;
    m->LoadTextures();
    gl->SetMaterial(m);
    gl->DrawPrimitive(&m_quads[i].primitive, 1);
  };
  if (style != 0) {
    for (int i : {0, 1, 2, 5, 6, 7}) draw(i);
  } else {
    // With the focus and no arrow under the pointer both arrows light up; a hovered arrow lights
    // alone.
    const bool lit = hoverArrow == 0 && FocusTarget == this;
    m_quads[3].primitive.material = &m_parts[hoverArrow == 1 || lit ? kArrow1Lit : kArrow1];
    m_quads[4].primitive.material = &m_parts[hoverArrow == 2 || lit ? kArrow2Lit : kArrow2];
    for (int i = 0; i < kQuads; ++i) draw(i);
  }
  // The driver must not keep a material that goes with the bar.
  gl->SetMaterial(nullptr);
}

// ---- Properties.

void GKScrollBar::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  using widgetprop::ReadFloat;
  using widgetprop::ReadInt;
  switch (property) {
    case WNDPROP_STYLE:
      style = ReadInt(value);
      LayOut();
      return;
    case WNDPROP_VALUE:
      SetPos(static_cast<float>(ReadInt(value)));
      return;
    case WNDPROP_MIN:
      // SetRange puts the position back to the minimum, so a value has to be set after the limits.
      // The page size belongs after the maximum too: on a new bar, setting minimum 0 while the
      // maximum is 0 turns page size 1 into 0, and a following maximum of 100 turns it into 100, a
      // full thumb.
      SetRange(static_cast<float>(ReadInt(value)), maximum, pageSize);
      return;
    case WNDPROP_MAX:
      SetRange(minimum, static_cast<float>(ReadInt(value)), pageSize);
      return;
    case WNDPROP_PAGESIZE:
      SetRange(minimum, maximum, ReadFloat(value));
      return;
    case WNDPROP_IMAGESCROLLUP:
    case WNDPROP_IMAGESCROLLLEFT:
      SetImage(kArrow1, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_IMAGESCROLLDOWN:
    case WNDPROP_IMAGESCROLLRIGHT:
      SetImage(kArrow2, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_IMAGESCROLLUPMOUSEOVER:
    case WNDPROP_IMAGESCROLLLEFTMOUSEOVER:
      SetImage(kArrow1Lit, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_IMAGESCROLLDOWNMOUSEOVER:
    case WNDPROP_IMAGESCROLLRIGHTMOUSEOVER:
      SetImage(kArrow2Lit, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_IMAGESCROLLBACKGROUND:
      SetImage(kTrack, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_IMAGESCROLLTHUMB:
      SetImage(kThumb, *static_cast<const char* const*>(value));
      return;
    case WNDPROP_BLENDMODE:
      for (SuperMaterial& m : m_parts) m.flags = static_cast<uint32_t>(ReadInt(value)) | 0xC;
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKScrollBar::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  const auto putInt = [out](int32_t i) {
    std::memcpy(out, &i, sizeof i);
    return WNDPROPTYPE_INT;
  };
  switch (property) {
    case WNDPROP_STYLE:
      return putInt(style);
    case WNDPROP_VALUE:
      return putInt(static_cast<int32_t>(position));
    case WNDPROP_MIN:
      return putInt(static_cast<int32_t>(minimum));
    case WNDPROP_MAX:
      return putInt(static_cast<int32_t>(maximum));
    case WNDPROP_PAGESIZE:
      std::memcpy(out, &pageSize, sizeof pageSize);
      return WNDPROPTYPE_FLOAT;
    case WNDPROP_SCROLLSTATE:
      return putInt(width > height ? 3 : 1);
    case WNDPROP_BLENDMODE:
      return putInt(static_cast<int32_t>(m_parts[kTrack].flags));
    default:
      return GKWnd::GetProperty(property, out);
  }
}

// ---- Input.

void GKScrollBar::Send(int32_t code) { SendToOwner(code); }

void GKScrollBar::SendScrolled(float value) {
  CmdData data;
  data.SetFloat(0, value);
  SendToOwner(WNDCMD_SCROLLED, data);
}

void GKScrollBar::OnMouseLeave() {
  GKWnd::OnMouseLeave();
  // Otherwise the last hovered arrow would stay lit after the pointer has gone.
  hoverArrow = 0;
}

int GKScrollBar::HandleMouseButton(int32_t code, float px, float py, int32_t) {
  if (!(code & MOUSE_LEFT)) return 0;
  const float c = Along(px, py);
  if (code & MOUSE_PRESSED) {
    const bool inside = px >= x && px < x + width && py >= y && py < y + height;
    if (!inside || !IsEnabled()) {
      ReleaseCapture();
      return 1;
    }
    if (code & MOUSE_WHEELUP) {
      Send(WNDCMD_PAGEUP);
    } else if (code & MOUSE_WHEELDOWN) {
      Send(WNDCMD_PAGEDOWN);
    } else if (c <= arrow1End || c > arrow2Start) {
      const bool first = c <= arrow1End;
      Send(first ? WNDCMD_LINEUP : WNDCMD_LINEDOWN);
      // The first step has gone out already; Update sends the repeats, so updates must be on and
      // the clock at 0 to wait the full delay.
      EnableUpdates();
      SetCapture();
      repeatClock = 0;
      dragMode = first ? kArrow1Held : kArrow2Held;
    } else if (c < thumbStart) {
      Send(WNDCMD_PAGEUP);
    } else if (c > thumbEnd) {
      Send(WNDCMD_PAGEDOWN);
    } else {
      SetCapture();
      dragMode = kThumbDrag;
      // Moves are measured from the press, not from the previous move, so rounding does not add up
      // and the thumb does not jump to the pointer.
      dragStartCoord = c;
      dragStartValue = position;
    }
    return 1;
  }
  if (dragMode == kThumbDrag) {
    dragMode = kNoDrag;
    ReleaseCapture();
    CmdData data;
    data.SetFloat(0, position);
    SendToOwner(WNDCMD_THUMBRELEASED, data);
  } else if (dragMode == kArrow1Held || dragMode == kArrow2Held) {
    dragMode = kNoDrag;
    ReleaseCapture();
    DisableUpdates();
  }
  return 1;
}

int GKScrollBar::HandleMouseMove(float px, float py, int32_t) {
  const float c = Along(px, py);
  if (dragMode == kThumbDrag && thumbFraction != 1) {
    const float room = trackLength - (thumbEnd - thumbStart);
    // No room left to move in: the thumb stays.
    if (!(room > 0)) return 1;
    // The reverse of SetPos: with room 168 - 42 = 126 and range 0 to 100, a drag of 63 asks for 50
    // more than at the press.
    SendScrolled(Clamp((c - dragStartCoord) / room * (maximum - minimum) + dragStartValue));
    return 1;
  }
  hoverArrow = c <= arrow1End ? 1 : c > arrow2Start ? 2 : 0;
  return 0;
}

int GKScrollBar::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  int32_t code = 0;
  if (pressed) {
    switch (key) {
      case KEY_PAGEUP:
        code = WNDCMD_PAGEUP;
        break;
      case KEY_PAGEDOWN:
        code = WNDCMD_PAGEDOWN;
        break;
      case KEY_HOME:
        code = WNDCMD_TOP;
        break;
      case KEY_END:
        code = WNDCMD_BOTTOM;
        break;
      case KEY_UP:
      case KEY_PAD_UP:
        // An arrow key across the bar gives 0 and goes on to GKWnd, as do key releases.
        code = horizontal ? 0 : WNDCMD_LINEUP;
        break;
      case KEY_DOWN:
      case KEY_PAD_DOWN:
        code = horizontal ? 0 : WNDCMD_LINEDOWN;
        break;
      case KEY_LEFT:
      case KEY_PAD_LEFT:
        code = horizontal ? WNDCMD_LINEUP : 0;
        break;
      case KEY_RIGHT:
      case KEY_PAD_RIGHT:
        code = horizontal ? WNDCMD_LINEDOWN : 0;
        break;
      default:
        break;
    }
  }
  if (!code) return GKWnd::HandleKey(key, pressed, mods);
  Send(code);
  return 1;
}

void GKScrollBar::HandleCommand(CmdId, int32_t code, const CmdData* data) {
  const CmdData d = data ? *data : CmdData{};
  const float c = d.Float(horizontal ? 0 : 1);
  const float v = d.Float(horizontal ? 2 : 3);
  switch (code) {
    case WNDCMD_DRAGSCROLLBEGIN:
      dragStartValue = position;
      dragStartCoord = c;
      return;
    case WNDCMD_DRAGSCROLLMOVE:
    case WNDCMD_DRAGSCROLLEND: {
      const float length = Length();
      // An empty range or a bar of no length gives no factor.
      if (thumbFraction == 1 || maximum == 0 || length == 0) return;
      // Value per pixel of content drag. Maximum 100, length 200 and page size 25 give 300 / 100 *
      // 25 / 200 = 0.375, so a drag of 40 towards the start raises the value by 15.
      const float k = (maximum + length) / maximum * pageSize / length;
      float value = (dragStartCoord - c) * k + dragStartValue;
      if (value < minimum || value > maximum) {
        // Re-anchoring at the limit makes a reversed drag act at once instead of first working off
        // the overshoot.
        value = Clamp(value);
        dragStartValue = value;
        dragStartCoord = c;
      }
      SendScrolled(value);
      if (code == WNDCMD_DRAGSCROLLEND) {
        const float fling = std::clamp(-v * k * 100, -kFlingLimit, kFlingLimit);
        // std::clamp passes NaN through, so this test keeps it out of flingVelocity, where the
        // stop test in Update would not end it.
        if (fling != 0 && std::isfinite(fling)) {
          flingVelocity = fling;
          flingClock = 0;
          EnableUpdates();
        }
      }
      lastDragTime = GetGameTimeMs();
      return;
    }
    case WNDCMD_PANBEGIN:
    case WNDCMD_PANTRACK:
    case WNDCMD_PANEND:
      if (parent) parent->HandleCommand(id, code, &d);
      return;
    default:
      return;
  }
}

void GKScrollBar::Update(float dt) {
  if (flingVelocity != 0) {
    flingClock += dt;
    if (flingClock < kFlingStep) return;
    flingClock -= kFlingStep;
    // Decay comes before the move, so a fling of 100 first shifts by 80, then by 64. At most one
    // step is taken per call and the clock keeps the rest. From the limit of 400 it takes 38 steps
    // to drop below 0.1.
    flingVelocity *= kFlingDecay;
    if (flingVelocity > -kFlingStop && flingVelocity < kFlingStop) {
      flingVelocity = 0;
      flingClock = 0;
      DisableUpdates();
      return;
    }
    // Written without SetPos: the thumb's quads follow when the owner answers.
    position = Clamp(position + flingVelocity);
    SendScrolled(position);
    return;
  }
  repeatClock += dt;
  if (repeatClock < kRepeatDelay) return;
  // Taking off the interval instead of clearing the clock leaves 0.33 of the 0.38, so after the
  // first delay the repeats come every 0.05.
  repeatClock -= kRepeatInterval;
  if (dragMode == kArrow1Held) Send(WNDCMD_LINEUP);
  if (dragMode == kArrow2Held) Send(WNDCMD_LINEDOWN);
}
