/*
 * Draws a clickable button with one frame icon and an optional caption, and turns pointer and key
 * input into state changes and commands for its owner. The fields are in window units that include
 * glowBorder, while the position and size methods take and give the button without it. Type,
 * toggle state, alignment and press progress share buttonFlags, so writers replace only their own
 * bits. A press takes the capture and may start the long-press timer; Update fires the long press,
 * and the release sends a click only if it did not fire. Geometry changes go to the base first,
 * because PlaceFrame and LayoutCaption read the stored rectangle.
 */
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/propertyvalue.h"

#include <cmath>
#include <cstring>

#include "gk/widgets/clicksound.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/lastinput.h"
#include "gk/widgets/textureref.h"
#include "include/gkgl.h"

namespace {

using widgetprop::PutBlock;
using widgetprop::ReadFloat;
using widgetprop::ReadInt;
using widgetprop::ReadString;

// The blend modes of the two overlays.
constexpr int32_t kCheckBlend = 33;
constexpr int32_t kMouseOverBlend = 3;

}  // namespace

GKButton::GKButton(const char* caption, CmdTarget* ownerTarget, GKWnd* parentWindow, const char* image)
    : GKWnd(ownerTarget, parentWindow, WNDKIND_BUTTON, WNDFLAG_TABSTOP | WNDFLAG_SHOWN),
      // The state image first: the frame then shares its texture record.
      m_images{LoadCachedTexture(image && *image ? image : kDefaultImage, kImageFlags)},
      m_frame(image && *image ? image : kDefaultImage, nullptr, this) {
  atomic = 1;
  // A null caption makes no caption window, and a later SetCaption then has nothing to write to.
  // An empty string does make one, so its text can be set afterwards.
  if (caption) {
    m_caption = MakeWindow<CTextDraw>(caption, 0.0f, 0.0f, 0, 8.0f, this, this);
    m_caption->Show(true);
  }
}

GKButton::~GKButton() {
  m_caption.reset();
  for (SuperTexture*& image : m_images) HoldTexture(image, nullptr);
  // The pointer is cleared directly, so no global is left pointing at a destroyed button.
  if (CaptureTarget == this) CaptureTarget = nullptr;
  DisableUpdates();
}

// ---- State, images, caption.

void GKButton::SetState(int32_t state) {
  // Only the low three bits survive the mask: state 1 is stored as 0x08, and 8 would be stored as
  // 0. The cast to unsigned keeps the shift defined for negative input.
  const uint32_t bits = (static_cast<uint32_t>(state) << kStateShift) & kStateMask;
  if ((buttonFlags & kStateMask) != bits) buttonFlags = (buttonFlags & ~kStateMask) | bits;
}

int32_t GKButton::GetState() { return static_cast<int32_t>((buttonFlags & kStateMask) >> kStateShift); }

void GKButton::SetImage(const char* name, int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // The new texture is loaded before the slot lets go of the old one, so naming the same image
  // again does not drop it in between. The slot takes its own hold, and the reference from the
  // load is then given back. The frame is not touched here: Draw picks the slot's image up.
  SuperTexture* texture = LoadCachedTexture(name, kImageFlags);
  HoldTexture(m_images[slot], texture);
  ReleaseCachedTexture(texture);
}

void GKButton::SetCaption(const char* text) {
  if (!m_caption) return;
  if (text) m_caption->SetText(text);
  int32_t highlight = -1;
  // The first letter that equals the hotkey, ignoring case, is highlighted: hotkey 's' in "Reset"
  // gives index 2. Codes outside 1 to 255 cannot be compared with a single byte of text, so they
  // leave -1, no highlight.
  if (hotkey > 0 && hotkey < 256) {
    const std::string& s = m_caption->text;
    for (size_t i = 0; i < s.size(); ++i) {
      if (LowerKeyCode(static_cast<unsigned char>(s[i])) == LowerKeyCode(hotkey)) {
        highlight = static_cast<int32_t>(i);
        break;
      }
    }
  }
  // The text is rebuilt only when the highlight really moves.
  if (m_caption->highlightIndex != highlight) {
    m_caption->highlightIndex = highlight;
    m_caption->MarkForRebuild();
  }
  LayoutCaption();
}

void GKButton::SetFontSize(float fontHeight) {
  if (!m_caption) {
    // Without a caption the height is still taken from the default font, since it also sets the
    // side of the square box.
    captionHeight = GetDefaultFont()->SelectSize(fontHeight, 1).LineHeight();
    return;
  }
  m_caption->SetProperty(WNDPROP_FONTSIZE, &fontHeight);
  captionHeight = m_caption->LineHeight();
  LayoutCaption();
  // The box of a check box or radio button is as high as the caption, so it must be sized again; a
  // push button's frame does not depend on the font.
  if (Type() != 0) PlaceFrame();
}

void GKButton::SetCaptionAlignment(int32_t alignment) {
  buttonFlags = (buttonFlags & ~kAlignMask) | ((static_cast<uint32_t>(alignment) << kAlignShift) & kAlignMask);
  LayoutCaption();
}

void GKButton::LayoutCaption() {
  if (!m_caption) return;
  const float ch = captionHeight, g = glowBorder;
  // Type 1 keeps its caption at the window's top, so wrapped text runs downwards from there; the
  // other types centre one line's height. With y 10, height 20 and captionHeight 8, that line
  // starts at 16.
  const float cy = Type() == 1 ? y : y + (height - ch) / 2;
  const int32_t alignment = static_cast<int32_t>((buttonFlags & kAlignMask) >> kAlignShift);
  float cx = 0;
  if (Type() != 0) {
    // Right of the square box.
    cx = x + ch + 1 - 2 * g;
  } else if (alignment == 0) {
    // GetTextWidth is read on every layout, so text or font changes must be followed by this
    // method. With x 10, width 100 and text 40 wide, the caption starts at 40.
    cx = x + (width - m_caption->GetTextWidth()) / 2;
  } else if (alignment == 1) {
    cx = x + g + leftAlignFactor * m_caption->CharAdvance('x');
  } else {
    cx = x + width - m_caption->GetTextWidth() - g;
  }
  m_caption->SetPosition(cx, cy);
}

void GKButton::PlaceFrame() {
  if (Type() == 0) {
    m_frame.SetPosition(x, y);
    m_frame.SetSize(width, height);
  } else {
    const float ch = captionHeight;
    // Rounding down keeps the box's offset in the window whole: height 21 and captionHeight 8 give
    // 6, not 6.5.
    m_frame.SetPosition(x, y + std::floor((height - ch) / 2));
    m_frame.SetSize(ch, ch);
  }
}

void GKButton::PlayClickSound() {
  const char* name = m_clickSound ? m_clickSound->c_str() : kDefaultClickSound;
  // The handle is dropped at once: the sound plays on by itself.
  if (*name) PlayWidgetSound(name);
}

void GKButton::SetSegmented(const float fractions[4]) {
  std::memcpy(m_frame.slices, fractions, sizeof m_frame.slices);
  m_frame.scaleX = m_frame.scaleY = 0;
  // The slice size comes from the texture the frame holds now, which Draw sets according to the
  // state. Without a texture both scales stay 0.
  if (const SuperTexture* texture = m_frame.Texture()) {
    m_frame.scaleX = static_cast<float>(texture->width);
    m_frame.scaleY = static_cast<float>(texture->height);
  }
  m_frame.SetSize(m_frame.width, m_frame.height);
}

// ---- Geometry.

void GKButton::SetPosition(float newX, float newY) {
  // The window starts glowBorder before the button: with a border of 4, a request for 100 stores
  // 96, and GetPosition answers 100 again.
  const float wx = newX - glowBorder, wy = newY - glowBorder;
  if (wx == x && wy == y) return;
  GKWnd::SetPosition(wx, wy);
  PlaceFrame();
  LayoutCaption();
  // The button may have moved away from under a resting pointer, so the hover is ended instead of
  // waiting for the next move.
  if (mouseOver) EndAllHovers();
}

void GKButton::SetSize(float newWidth, float newHeight) {
  // The border counts on both sides: width 50 with a border of 4 stores 58. Unlike SetPosition
  // there is no early return for an unchanged value, so this call can be used to force a new
  // layout.
  GKWnd::SetSize(newWidth + 2 * glowBorder, newHeight + 2 * glowBorder);
  PlaceFrame();
  LayoutCaption();
}

void GKButton::GetPosition(float* outX, float* outY) {
  if (outX) *outX = x + glowBorder;
  if (outY) *outY = y + glowBorder;
}

void GKButton::GetSize(float* outWidth, float* outHeight) {
  if (outWidth) *outWidth = width - 2 * glowBorder;
  if (outHeight) *outHeight = height - 2 * glowBorder;
}

// ---- Drawing.

bool GKButton::Highlighted() const { return mouseOver || FocusTarget == this; }

// The one frame is drawn up to three times with different textures: the base image, the check mark
// while the state is not 0, and the mouse-over image. A disabled button is not highlighted, even
// with the focus.
void GKButton::Draw(GKGL* gl) {
  if (!gl || WindowOutsideClip(*this)) return;
  const bool enabled = IsEnabled();
  const bool highlighted = enabled && Highlighted();
  const bool checked = GetState() != 0;
  const float* frameColour = normalFrameColor;
  const float* captionColour = normalCaptionColor;
  static constexpr float kWhite[4] = {1, 1, 1, 1};
  SuperTexture* base = nullptr;
  SuperTexture* check = nullptr;
  SuperTexture* over = nullptr;
  if (!enabled) {
    frameColour = kWhite;
    captionColour = disabledCaptionColor;
    base = m_images[kDisabled];
    if (checked) check = m_images[kCheckDisabled];
  } else {
    if (highlighted) {
      frameColour = highlightFrameColor;
      captionColour = highlightCaptionColor;
      over = m_images[kMouseOver];
    }
    base = m_images[(buttonFlags & kPressedLook) ? kPressed : kNormal];
    if (checked) check = m_images[kCheck];
  }
  // Pressed and disabled images are optional; an empty slot falls back to the normal image.
  if (!base) base = m_images[kNormal];

  // Decided once and kept, so that the push here and the pop at the end stay paired.
  const bool lifted = highlighted && (buttonFlags & kUse3DOffset) && gl->GetOption(kDriverOption3D) != 0;
  if (lifted) {
    gl->PushMatrix();
    const Float3 offset{highlightOffset3D[0], highlightOffset3D[1], highlightOffset3D[2]};
    gl->Translate(&offset);
  }
  std::memcpy(m_frame.material.diffuse, frameColour, sizeof m_frame.material.diffuse);
  m_frame.SetTexture(base);
  m_frame.Draw(gl);
  const auto overlay = [&](SuperTexture* texture, int32_t blend) {
    if (!texture) return;
    // The blend mode is written into the material's flags, so they are saved and put back;
    // otherwise an overlay's blending would carry over to the next base draw.
    const uint32_t former = m_frame.material.flags;
    m_frame.SetProperty(WNDPROP_BLENDMODE, &blend);
    m_frame.SetTexture(texture);
    m_frame.Draw(gl);
    m_frame.material.flags = former;
  };
  overlay(check, kCheckBlend);
  overlay(over, kMouseOverBlend);
  // The frame is left holding the base image, because SetSegmented and GetProperty look at its
  // texture between draws.
  m_frame.SetTexture(base);
  if (m_caption && m_caption->IsShown()) {
    m_caption->SetColor(captionColour[0], captionColour[1], captionColour[2], captionColour[3]);
    m_caption->Draw(gl);
  }
  if (lifted) gl->PopMatrix();
}

// ---- Properties.

void GKButton::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE: {
      const int32_t v = ReadInt(value);
      // Bits 8 to 10 of the style are the type and the low seven go to the frame: 0x201 makes a
      // radio button with frame style 1.
      buttonFlags = (buttonFlags & ~kTypeMask) | ((static_cast<uint32_t>(v) >> 8) & kTypeMask);
      if (Type() != 0) {
        if (m_caption) {
          m_caption->textFlags |= CTextDraw::kWordWrap;
          m_caption->MarkForRebuild();
        }
        const float plain[4] = {0, 0, 1, 1};
        std::memcpy(m_frame.slices, plain, sizeof plain);
      } else {
        const float halves[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        std::memcpy(m_frame.slices, halves, sizeof halves);
        const SuperTexture* normal = m_images[kNormal];
        m_frame.scaleX = normal ? static_cast<float>(normal->width) : 0.0f;
        m_frame.scaleY = normal ? static_cast<float>(normal->height) : 0.0f;
      }
      const int32_t frameStyle = v & 0x7F;
      m_frame.SetProperty(WNDPROP_STYLE, &frameStyle);
      SetState(0);
      float px = 0, py = 0, w = 0, h = 0;
      GetPosition(&px, &py);
      GetSize(&w, &h);
      // The new type changes where frame and caption belong although the rectangle stays.
      // SetPosition returns early for an unchanged place, so it is SetSize that lays them out
      // again.
      SetPosition(px, py);
      SetSize(w, h);
      return;
    }
    case WNDPROP_FGCOLOR:
      std::memcpy(normalCaptionColor, value, sizeof normalCaptionColor);
      std::memcpy(highlightCaptionColor, value, sizeof highlightCaptionColor);
      return;
    case WNDPROP_BGCOLOR:
      std::memcpy(normalFrameColor, value, sizeof normalFrameColor);
      // Once WNDPROP_FIXEDBGCOLOR has set a highlight colour of its own, a new background colour
      // changes only the normal one.
      if (!(buttonFlags & kFixedHighlight)) std::memcpy(highlightFrameColor, value, sizeof highlightFrameColor);
      return;
    case WNDPROP_LABEL:
    case WNDPROP_TEXT:
      SetCaption(ReadString(value));
      LayoutCaption();
      return;
    case WNDPROP_IMAGE:
    case WNDPROP_IMPRESS:
    case WNDPROP_IMINACTIVE:
    case WNDPROP_IMMOUSEOVER:
    case WNDPROP_IMCHECK:
    case WNDPROP_IMCHECKINACTIVE:
      // The slot is the distance from WNDPROP_IMAGE, so these property numbers must stay
      // consecutive and in the order of the Slot enum.
      SetImage(ReadString(value), property - WNDPROP_IMAGE);
      return;
    case WNDPROP_HOTKEY:
      // The base call comes first, because SetCaption looks for the letter of the hotkey as
      // stored.
      GKWnd::SetProperty(property, value);
      SetCaption(nullptr);
      return;
    case WNDPROP_STATE:
      SetState(ReadInt(value));
      return;
    case WNDPROP_FONTSIZE:
      SetFontSize(ReadFloat(value));
      return;
    case WNDPROP_FONTNAME:
      if (!m_caption) return;
      m_caption->SetProperty(WNDPROP_FONTNAME, value);
      LayoutCaption();
      return;
    case WNDPROP_CLICKSOUND: {
      const char* name = ReadString(value);
      // A null name brings back the default sound, while an empty name is kept and silences the
      // button.
      if (name)
        m_clickSound = name;
      else
        m_clickSound.reset();
      return;
    }
    case WNDPROP_HIGHLIGHTOFFSET3D: {
      std::memcpy(highlightOffset3D, value, sizeof highlightOffset3D);
      const bool any = highlightOffset3D[0] != 0 || highlightOffset3D[1] != 0 || highlightOffset3D[2] != 0;
      buttonFlags = any ? buttonFlags | kUse3DOffset : buttonFlags & ~kUse3DOffset;
      return;
    }
    case WNDPROP_HIGHLIGHTCOLOR:
      if (m_caption) m_caption->SetProperty(WNDPROP_HIGHLIGHTCOLOR, value);
      return;
    case WNDPROP_FIXEDBGCOLOR:
      std::memcpy(highlightFrameColor, value, sizeof highlightFrameColor);
      buttonFlags |= kFixedHighlight;
      return;
    case WNDPROP_SEGMENTED:
    case WNDPROP_BLENDMODE:
      m_frame.SetProperty(property, value);
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKButton::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE: {
      // The type returns to bits 8 to 10, and 128 is added for a push button whose frame has a
      // texture: a radio button answers 512.
      const int32_t style = (m_frame.Texture() && Type() == 0 ? 128 : 0) | (Type() << 8);
      std::memcpy(out, &style, sizeof style);
      return WNDPROPTYPE_INT;
    }
    case WNDPROP_FGCOLOR:
      PutBlock(out, highlightCaptionColor);
      return WNDPROPTYPE_BLOCK;
    case WNDPROP_BGCOLOR:
      return m_frame.GetProperty(property, out);
    case WNDPROP_LABEL: {
      // A button built without a caption has no text to show.
      const char* text = m_caption ? m_caption->text.c_str() : "";
      // The caller receives a pointer into the caption's own string, not a copy, so it must not be
      // kept past a change of text or the button's end.
      std::memcpy(out, &text, sizeof text);
      return WNDPROPTYPE_STRING;
    }
    case WNDPROP_STATE: {
      const int32_t state = GetState();
      std::memcpy(out, &state, sizeof state);
      return WNDPROPTYPE_INT;
    }
    case WNDPROP_CLICKSOUND: {
      const char* name = m_clickSound ? m_clickSound->c_str() : nullptr;
      std::memcpy(out, &name, sizeof name);
      return WNDPROPTYPE_STRING;
    }
    default:
      return GKWnd::GetProperty(property, out);
  }
}

// ---- Input.

void GKButton::SendCode(int32_t code, int32_t word0) {
  CmdData data;
  data.words[0] = word0;
  SendToOwner(code, data);
}

// A radio button stays on when clicked again; the other types flip between 0 and 1, push buttons
// included.
void GKButton::ChangeStateOnClick() { SetState(Type() == 2 ? 1 : 1 - GetState()); }

void GKButton::StartLongPress(int32_t mods) {
  // Callers clear kLongPressFired first, or Update would send nothing. An immediate long press
  // goes through Update with no time passed, so both ways share the same code.
  if (mods & kLongPressNow) {
    longPressTimer = 0;
    Update(0);
  } else {
    longPressTimer = kLongPressSeconds;
    EnableUpdates();
  }
}

void GKButton::Update(float dt) {
  if (longPressTimer > 0) longPressTimer -= dt;
  // The fired bit limits this to one command per press, although updates run on until the release.
  // Counting down from 1.0 in steps of 0.25, the fourth call fires.
  if (!(buttonFlags & kLongPressFired) && longPressTimer <= 0) {
    buttonFlags |= kLongPressFired;
    PlayClickSound();
    SendCode(WNDCMD_LONGPRESS, g_last_input.mouseCode | g_last_input.keyModifiers | kLongPressNow);
  }
}

void GKButton::OnMouseEnter() {
  GKWnd::OnMouseEnter();
  // Leaving during a held press drops the pressed look; coming back with the capture still held
  // restores it.
  if (CaptureTarget == this) buttonFlags |= kPressedLook;
}

void GKButton::OnMouseLeave() {
  // Its own state first: the leave command runs the owner's handlers,
  // which may end the button.
  buttonFlags &= ~kPressedLook;
  GKWnd::OnMouseLeave();
}

int GKButton::HandleMouseMove(float px, float py, int32_t) {
  // Each axis is measured alone and must exceed the distance: from a press at x 100, 105 is no
  // drag yet but 106 is. The bit allows one notice per press, and being set initially it allows
  // none before the first.
  if (CaptureTarget == this && !(buttonFlags & kDragSent) &&
      (std::fabs(px - pressPoint[0]) > kDragDistance || std::fabs(py - pressPoint[1]) > kDragDistance)) {
    buttonFlags |= kDragSent;
    SendCode(WNDCMD_DRAGSTART, 0);
  }
  return 0;
}

int GKButton::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (!(code & MOUSE_LEFT)) return 0;
  // The window's right and bottom edges are excluded, so adjoining buttons do not both claim a
  // point, while the clip rectangle's edges are included.
  const bool inside = px >= x && px < x + width && py >= y && py < y + height && px >= clip[0] &&
                      px <= clip[2] && py >= clip[1] && py <= clip[3];
  // Any left-button event outside, or on a disabled button, abandons the press: capture, timer and
  // hover end, and no click is sent.
  if (!IsEnabled() || !inside) {
    if (CaptureTarget == this) ReleaseCapture();
    DisableUpdates();
    if (mouseOver) EndAllHovers();
    return 1;
  }
  if (code & MOUSE_PRESSED) {
    if (!(flags & WNDFLAG_NOCAPTURE)) SetCapture();
    buttonFlags &= ~(kDragSent | kLongPressFired);
    pressPoint[0] = px;
    pressPoint[1] = py;
    SendCode(WNDCMD_PRESS, code);
    if (flags & WNDFLAG_LONGPRESS) StartLongPress(mods);
    return 1;
  }
  // With WNDFLAG_NOCAPTURE there is no capture to prove an earlier press, so a release inside is
  // enough for a click.
  if (CaptureTarget == this || (flags & WNDFLAG_NOCAPTURE)) {
    SetFocus();
    if (CaptureTarget == this) ReleaseCapture();
    DisableUpdates();
    // The long press has already been reported, so its release is swallowed instead of also
    // counting as a click.
    if (buttonFlags & kLongPressFired) {
      buttonFlags &= ~kLongPressFired;
      return 1;
    }
    PlayClickSound();
    ChangeStateOnClick();
    SendCode(WNDCMD_CLICK, code);
  }
  return 1;
}

void GKButton::ReleaseCapture() {
  // Tested before the base call gives the capture up. Without the capture the timer is left alone,
  // since a pad key's long press runs without it.
  if (CaptureTarget == this) DisableUpdates();
  GKWnd::ReleaseCapture();
}

int GKButton::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  const bool focused = FocusTarget == this;
  const bool padKey = key == KEY_PAD_A || key == KEY_PAD_ENTER;
  // The hotkey works without the focus, but Enter, Space and the pad keys need it. A hotkey of 0
  // means none.
  const bool matches = (hotkey != 0 && LowerKeyCode(key) == LowerKeyCode(hotkey)) ||
                       (focused && (key == KEY_ENTER || key == KEY_SPACE || padKey));
  const bool usable = IsEnabled() && IsShownWithParents(this);
  if (matches && pressed && usable) {
    PlayClickSound();
    if (!(Type() == 2 && GetState() != 0)) SetState(1 - GetState());
    if (CaptureTarget == this) ReleaseCapture();
    DisableUpdates();
    SetFocus();
    buttonFlags &= ~kLongPressFired;
    // Whether a pad key's press is short or long is known only later, so its click command waits
    // for the release.
    if (padKey && (flags & WNDFLAG_LONGPRESS))
      StartLongPress(mods);
    else
      SendCode(WNDCMD_CLICK, key);
    return 1;
  }
  if (!pressed && padKey && focused && usable && (flags & WNDFLAG_LONGPRESS)) {
    if (CaptureTarget == this) ReleaseCapture();
    DisableUpdates();
    // Released after 0.4 seconds, about 0.6 is left on the timer and the click is sent; once the
    // long press has fired or the time has run out, it is not.
    if ((buttonFlags & kLongPressFired) || !(longPressTimer > 0)) {
      buttonFlags &= ~kLongPressFired;
    } else {
      PlayClickSound();
      ChangeStateOnClick();
      SendCode(WNDCMD_CLICK, key);
    }
    // The release still goes on.
  }
  return GKWnd::HandleKey(key, pressed, mods);
}
