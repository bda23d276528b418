/*
 * Gives a dialog element its window: koCreateDialog turns the attributes into style bits, maps the
 * parent dialog and the menu bar first, then builds a GiupDialog and ties it to the element. The
 * window makes its frame from a list of icons, m_icons, whose order the constructor,
 * PlaceDecorations, Draw and the mouse handling share. Commands and keys arrive at the window and
 * go out as callbacks of elements. A resize by mouse runs from HandleMouseButton through
 * HandleMouseMove to koDialogResized, which writes the new client size to the element and lays out
 * its children.
 */
#include "iup/giupdialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "gk/colorconv.h"
#include "gk/gamelog.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"
#include "iup/elementref.h"
#include "iup/gkmenu.h"
#include "iup/iattrib.h"
#include "iup/ilayout.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/koevents.h"
#include "iup/kofocus.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konativefont.h"
#include "iup/koshow.h"
#include "iup/kowalk.h"

// Draw starts from this transform when mode3D is 2, and from g_koVRReference when it is 3.
KoViewTransform g_koViewCamera;
KoViewTransform g_koVRReference;

namespace {

constexpr char kBackgroundColor[] = "128 128 128";
constexpr char kTitleBarColor[] = "0 0 178";
// The pointer within this distance of a strip's end resizes a corner.
constexpr float kCornerReach = 10;
// The least client width a mouse resize leaves. The client height has no such floor and may shrink
// to zero.
constexpr float kMinClientWidth = 40;

void ColourIcon(GKIcon* icon, const char* text) {
  float c[4];
  koParseColor(c, text);
  icon->SetColor(c[0], c[1], c[2], c[3]);
}

// A child caption counts only together with the border bit, which is how koCreateDialog sets the
// two; KODLG_CAPTION is enough by itself.
bool HasCaption(uint32_t style) {
  return (style & (KODLG_CHILDCAPTION | KODLG_BORDER)) == (KODLG_CHILDCAPTION | KODLG_BORDER) ||
         (style & KODLG_CAPTION);
}

}  // namespace

// Builds the decorations the style asks for. The title is made before the icons because its
// presence decides how many there are, and the menu is added before the final PlaceDecorations,
// which has to leave room for it.
GiupDialog::GiupDialog(const char* title, uint32_t style, GKMenu* menu, CmdTarget* dialogOwner)
    : GDialog(dialogOwner, CurrentMappingParent()) {
  flags = style;
  lineHeight = koDefaultFontSize();
  scale3D = {1, 1, 1};
  const bool caption = HasCaption(style);
  if (caption) {
    m_title = MakeWindow<CTextDraw>(this, nullptr);
    m_title->fontHeight = lineHeight;
    m_title->SetText(title ? title : "");
    float white[4] = {1, 1, 1, 1};
    CopyColorToLinear(white, white);
    m_title->SetColor(white[0], white[1], white[2], white[3]);
  }
  if (menu) {
    m_menu = menu;
    AddChild(menu);
    menu->owner = this;
    menu->Show(true);
  }
  if ((style & KODLG_MENUBOX) && caption) {
    m_close = MakeWindow<GKButton>("x", this, nullptr);
    m_close->SetSize(TitleHeight(), TitleHeight());
    m_close->SetFontSize(lineHeight);
  }
  // This test comes before the plain one, so a dialog with both KODLG_PLAIN and KODLG_BORDER gets
  // the full frame and not just a background.
  if (style & (KODLG_BORDER | KODLG_CAPTION | KODLG_RESIZE)) {
    // The order is fixed: background, title bar if there is a title, then the top, right, bottom
    // and left edges. That makes 1 + 1 + 4 = 6 with a title and 5 without.
    const int count = m_title ? 6 : 5;
    for (int i = 0; i < count; ++i) {
      m_icons.push_back(MakeWindow<GKIcon>(nullptr, this, nullptr));
      ColourIcon(m_icons.back().get(), kKoDefaultBorderColor);
    }
    ColourIcon(m_icons[0].get(), kBackgroundColor);
    if (m_title) {
      ColourIcon(m_icons[1].get(), kTitleBarColor);
      m_icons[1]->AddChild(m_title.get());
    }
  } else if (style & KODLG_PLAIN) {
    m_icons.push_back(MakeWindow<GKIcon>(nullptr, this, nullptr));
    m_icons[0]->Disable(true);
    ColourIcon(m_icons[0].get(), kBackgroundColor);
  }
  PlaceDecorations(true);
}

GiupDialog::~GiupDialog() {
  if (GKMenu* menu = m_menu) {
    // Cleared before the disposal, so a DropMenu call that came in during it would find no menu
    // and return without placing icons.
    m_menu = nullptr;
    DisposeWindow(menu);
  }
  m_close.reset();
  // The title goes before the icons because it was added as a child of the title bar icon.
  m_title.reset();
  m_icons.clear();
}

// The resize bit wins over the others: a resizable dialog with a caption has a border of 4, not 2.
float GiupDialog::BorderThickness() const {
  if (flags & KODLG_RESIZE) return 4;
  if (flags & (KODLG_BORDER | KODLG_CAPTION)) return 2;
  return 0;
}

float GiupDialog::MenuHeight() const { return m_menu ? m_menu->height : 0.0f; }

GKMenu* GiupDialog::Menu() const { return m_menu; }

// Without a bar window the reference stays empty, whatever element is passed.
void GiupDialog::SetMenuElement(Ihandle* menu) { m_menuElement = ElementRef(m_menu ? menu : nullptr); }

// A bar that is not this dialog's own is ignored. Once the bar is let go MenuHeight is 0, so
// placing the decorations again moves the background up into the space it took.
void GiupDialog::DropMenu(const GKWnd* bar) {
  if (!m_menu || m_menu.get() != bar) return;
  m_menu = nullptr;
  m_menuElement = ElementRef();
  PlaceDecorations(true);
}

// Places the frame around the client area; with sizes false it only moves the parts, which is
// enough when the dialog keeps its size. Take a 200 by 100 dialog with a border of 4, a title
// height of 20 and no menu: the background starts at (x + 4, y + 24) and measures 192 by 72, as
// 100 - (8 + 20) = 72.
void GiupDialog::PlaceDecorations(bool sizes) {
  const float b = BorderThickness(), t = TitleHeight();
  if (m_menu) {
    m_menu->SetPosition(x + b, y + b + t);
    if (sizes) m_menu->SetSize(width - 2 * b, lineHeight + 4);
  }
  // A bar that wraps grows: the client area starts below it.
  const float m = MenuHeight();
  if (m_close) m_close->SetPosition(x + width - (m_close->width + b), y + b);
  if (m_icons.empty()) return;
  auto place = [&](GKIcon* icon, float px, float py, float w, float h) {
    icon->SetPosition(px, py);
    // A dialog smaller than its own decorations would give negative sizes here; they become zero.
    if (sizes) icon->SetSize(std::max(w, 0.0f), std::max(h, 0.0f));
  };
  place(m_icons[0].get(), x + b, y + b + t + m, width - 2 * b, height - (2 * b + t + m));
  size_t next = 1;
  if (m_title) {
    place(m_icons[1].get(), x + b, y + b, width - 2 * b, t);
    m_title->SetPosition(x + b, y + b);
    if (sizes) m_title->SetSize(std::max(width - 2 * b, 0.0f), t);
    next = 2;
  }
  // A plain dialog has just the background, so the list ends before the edges: 1 is less than 1 +
  // 4.
  if (m_icons.size() < next + 4) return;
  // The edges run round like a pinwheel, each covering one corner. At 200 by 100 with a border of
  // 4 the top spans x to x + 196, the right edge y to y + 96, the bottom x + 4 to x + 200 and the
  // left y + 4 to y + 100, so no corner is covered twice or left open.
  place(m_icons[next].get(), x, y, width - b, b);
  place(m_icons[next + 1].get(), x + width - b, y, b, height - b);
  place(m_icons[next + 2].get(), x + b, y + height - b, width - b, b);
  place(m_icons[next + 3].get(), x, y + b, b, height - b);
}

void GiupDialog::SetPosition(float newX, float newY) {
  GDialog::SetPosition(newX, newY);
  PlaceDecorations(false);
}

void GiupDialog::SetSize(float newWidth, float newHeight) {
  GDialog::SetSize(newWidth, newHeight);
  PlaceDecorations(true);
}

void GiupDialog::UpdateLayout() {
  for (auto& icon : m_icons) icon->UpdateLayout();
  if (m_close) m_close->UpdateLayout();
  GDialog::UpdateLayout();
}

// The look of the dialog is that of its background icon, and its text is that of the title. When
// the dialog lacks the part, the base class takes the property instead.
void GiupDialog::SetProperty(int32_t property, const void* value) {
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BGCOLOR:
    case WNDPROP_IMAGE:
    case WNDPROP_BLENDMODE:
      if (!m_icons.empty()) {
        m_icons[0]->SetProperty(property, value);
        return;
      }
      break;
    case WNDPROP_TEXT:
      if (m_title && value) {
        // The value points to the string's pointer, not to its characters.
        m_title->SetText(*static_cast<const char* const*>(value));
        return;
      }
      break;
    default:
      break;
  }
  GDialog::SetProperty(property, value);
}

// The return value tells the type of what was written to out. A null out is allowed for the two
// int answers given here, and then just the type comes back.
int32_t GiupDialog::GetProperty(int32_t property, void* out) {
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BGCOLOR:
    case WNDPROP_IMAGE:
    case WNDPROP_BLENDMODE:
      if (!m_icons.empty()) return m_icons[0]->GetProperty(property, out);
      break;
    case WNDPROP_WANTPAN:
      if (flags & KODLG_WANTPAN) {
        const int32_t one = 1;
        if (out) std::memcpy(out, &one, sizeof one);
        return WNDPROPTYPE_INT;
      }
      break;
    case WNDPROP_PLACED3D:
      if (out) std::memcpy(out, &mode3D, sizeof mode3D);
      return WNDPROPTYPE_INT;
    case WNDPROP_RAYHIT:
      return RayHit(static_cast<float*>(out));
    default:
      break;
  }
  return GDialog::GetProperty(property, out);
}

// The block: ray direction (3 floats), then origin (3 floats); the answers
// replace the origin with the hit point, then x, y and depth follow it.
int GiupDialog::RayHit(float* block) {
  // Mode 2 is the one that works out a hit. Mode 1 answers no property; the remaining modes answer
  // an int and write a zero over the start of the block, if there is one.
  if (mode3D == 1) return WNDPROPTYPE_NONE;
  if (mode3D != 2 || !block) {
    const int32_t zero = 0;
    if (block) std::memcpy(block, &zero, sizeof zero);
    return WNDPROPTYPE_INT;
  }
  Matrix3 r;
  QuatToMatrix3(r, orientation3D);
  const Float3 row0{r.m[0][0], r.m[0][1], r.m[0][2]};
  const Float3 row1{r.m[1][0], r.m[1][1], r.m[1][2]};
  const Float3 row2{r.m[2][0], r.m[2][1], r.m[2][2]};
  const Float3 n = -row2;
  const Float3 d{block[0], block[1], block[2]};
  const Float3 o{block[3], block[4], block[5]};
  // Distance along the ray to the dialog's plane. With n = (0, 0, -1), a ray from the origin along
  // (0, 0, 1) and the dialog at z = 5, it is -5 / -1 = 5. The min keeps the divisor below zero, so
  // a ray parallel to the plane does not divide by zero.
  const float s = Dot(position3D - o, n) / std::min(Dot(d, n), -0.000001f);
  const Float3 hit = o + d * s;
  const Float3 l = hit - position3D;
  block[3] = hit.x;
  block[4] = hit.y;
  block[5] = hit.z;
  // A zero scale on an axis would divide by zero below, so it counts as 1.
  const float sx = scale3D.x != 0 ? scale3D.x : 1.0f;
  const float sy = scale3D.y != 0 ? scale3D.y : 1.0f;
  // Turns the hit into dialog coordinates, with position3D at the middle. For a width of 200 and
  // an x scale of 0.5, a hit 10 units along row0 gives 100 + 10 / 0.5 = 120. The block must have
  // room for nine floats, as the answers run up to index 8.
  block[6] = width / 2 + Dot(row0, l) / sx;
  block[7] = height / 2 + Dot(row1, l) / sy;
  block[8] = Dot(row2, l);
  return WNDPROPTYPE_BLOCK;
}

// Gives the shift that brings the aligned point of the dialog to its anchor. The table is indexed
// by the codes of koAlignment3DCode, so the two must keep the same order. For a 200 by 100 dialog,
// code 1 (NORTH) gives (-100, 0) and code 6 (SE) gives (-200, -100); a code out of range is taken
// as centred.
void GiupDialog::AlignmentOffset(float* ox, float* oy) const {
  const float w = width, h = height;
  static constexpr float kOffsets[9][2] = {{-0.5f, -0.5f}, {-0.5f, 0}, {-0.5f, -1}, {0, -0.5f}, {-1, -0.5f},
                                           {-1, 0},        {-1, -1},   {0, 0},      {0, -1}};
  const int code = alignment3D >= 0 && alignment3D < 9 ? alignment3D : 0;
  *ox = kOffsets[code][0] * w;
  *oy = kOffsets[code][1] * h;
}

void GiupDialog::Draw(GKGL* gl) {
  if (!IsShown() || (parent && !IsShownWithParents(parent))) return;
  const int32_t option = gl ? gl->GetOption(kDriverOption3D) : 0;
  bool pushed = false;
  // A flat dialog is lifted by its popup depth, and only while the driver's 3D option is on;
  // otherwise it draws with the matrix as it stands.
  if (gl && mode3D == 0 && option != 0 && popupDepth != 0) {
    gl->PushMatrix();
    const Float3 lift{0, 0, -popupDepth};
    gl->Translate(&lift);
    pushed = true;
  } else if (gl && mode3D >= 1 && mode3D <= 3) {
    if (option != mode3D) gl->SetOption(kDriverOption3D, 1);
    gl->PushMatrix();
    gl->LoadIdentity();
    pushed = true;
    if (mode3D == 2 || mode3D == 3) {
      const KoViewTransform& t = mode3D == 2 ? g_koViewCamera : g_koVRReference;
      Matrix4 m = Matrix4::Identity();
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = t.rotation.m[j][i];
      m.m[0][3] = t.position.x;
      m.m[1][3] = t.position.y;
      m.m[2][3] = t.position.z;
      gl->MultMatrix(&m);
    }
    // The order of these calls matters. The alignment follows the scale because it is measured in
    // the dialog's own width and height, while position3D comes before both the rotation and the
    // scale.
    gl->Translate(&position3D);
    gl->RotateQuaternion(&orientation3D);
    gl->Translate(&anchorOffset3D);
    gl->Scale(&scale3D);
    float ox = 0, oy = 0;
    AlignmentOffset(&ox, &oy);
    const Float3 align{ox, oy, -popupDepth};
    gl->Translate(&align);
  }
  // The background goes under the children, which the base class draws. The title bar and edges
  // come after them, so a child that reaches over the frame is covered, and the close button comes
  // last because it lies on the title bar.
  if (!m_icons.empty()) m_icons[0]->Draw(gl);
  GDialog::Draw(gl);
  for (size_t i = 1; i < m_icons.size(); ++i) m_icons[i]->Draw(gl);
  if (m_close && m_close->IsShown()) m_close->Draw(gl);
  if (pushed) gl->PopMatrix();
  // Puts back the driver option read at the start, under the same condition that changed it, so
  // what is drawn next finds it as before.
  if (gl && mode3D >= 1 && mode3D <= 3 && option != mode3D) gl->SetOption(kDriverOption3D, option);
}

void GiupDialog::OnMouseEnter() {
  mouseOver = 1;
  SendToOwner(WNDCMD_MOUSEENTER);
  koCallback(koElementOfTarget(this), "ENTERWINDOW_CB");
}

void GiupDialog::OnMouseLeave() {
  // A leave without an enter before it is dropped, so the owner and the script get at most one
  // leave for each enter.
  if (!mouseOver) return;
  mouseOver = 0;
  SendToOwner(WNDCMD_MOUSELEAVE);
  koCallback(koElementOfTarget(this), "LEAVEWINDOW_CB");
}

void GiupDialog::OnHide() {
  // Its own popup's loop ends (before HIDE_CB runs), whether or not a show
  // since took the modal flag away; no other loop does.
  koPopupDialogHidden(this);
  koCallback(koElementOfTarget(this), "HIDE_CB");
}

// ---- Commands, keys and focus.

namespace {

bool IsEnterKey(int32_t key) { return key == KEY_ENTER || key == KEY_PAD_ENTER || key == KEY_PAD_A; }
bool IsEscapeKey(int32_t key) { return key == KEY_ESCAPE || key == KEY_PAD_B; }

}  // namespace

// Sorts a command by its code first and its sender second. Scroll, pan, menu and close button
// commands end here; what remains is passed to the element of the child window that sent it,
// looked up after the callbacks so that it reflects the children still there.
void GiupDialog::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  // Callbacks below may destroy this dialog or the sender: both stay
  // allocated until the command has been handled.
  const WindowDispatchScope scope;
  const CmdData none;
  const CmdData& d = data ? *data : none;
  auto forward = [&] {
    if (!parent) return;
    CmdData copy = d;
    // The parent gets this dialog's id as the sender, not the id of the window that first sent the
    // command.
    parent->HandleCommand(id, code, &copy);
  };
  if (code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_DRAGSCROLLEND) {
    forward();
    return;
  }
  if (code >= WNDCMD_PANBEGIN && code <= WNDCMD_PANEND) {
    if (!(flags & KODLG_WANTPAN)) {
      forward();
      return;
    }
    static constexpr const char* kPanNames[3] = {"BEGINPAN_CB", "TRACKPAN_CB", "ENDPAN_CB"};
    // The name is picked by distance from WNDCMD_PANBEGIN, so the pan codes must stay consecutive
    // and in the order begin, track, end.
    koCallback(koElementOfTarget(this), kPanNames[code - WNDCMD_PANBEGIN],
               {Ivalue::Float(d.Float(0)), Ivalue::Float(d.Float(1)), Ivalue::Float(d.Float(2)),
                Ivalue::Float(d.Float(3))});
    return;
  }
  // Enter, escape and the pointer default do not return after their button was tried: the command
  // still goes on to the element of the sending child below.
  if (code == WNDCMD_ENTER) {
    koActivateDefaultButton(this, "DEFAULTENTER");
  } else if (code == WNDCMD_ESCAPE) {
    koActivateDefaultButton(this, "DEFAULTESC");
  } else if (code == WNDCMD_MENUACTION) {
    // Only an item that still exists: the command names it by reference.
    Ihandle* item = koMenuItem(&d);
    if (item && koCallback(item, "ACTION") == IUP_CLOSE) koCloseDialog(this);
    return;
  } else if (code == WNDCMD_POINTERDEFAULT) {
    Ihandle* dialog = koElementOfTarget(this);
    if (dialog && iupGetBoolean(dialog, "HANDLE_VIRTUAL_DEFAULT") == 1) {
      const int result = koActivateDefaultButton(this, "DEFAULTENTER");
      // The sender passes a place for the answer and can read there what the default button
      // returned.
      if (auto* answer = static_cast<int32_t*>(d.Pointer())) *answer = result;
    }
  }
  if (code == WNDCMD_CLICK && m_close && sender == m_close->id) {
    Ihandle* dialog = koElementOfTarget(this);
    // CLOSE_CB can keep the dialog open by answering IUP_IGNORE; with another answer the dialog
    // closes.
    if (koCallback(dialog, "CLOSE_CB") != IUP_IGNORE) koCloseDialog(this);
    return;
  }
  GKWnd* child = firstChild;
  while (child && child->id != sender) child = child->nextSibling;
  Ihandle* e = child ? koElementOfTarget(child) : nullptr;
  if (!e) {
    // A sender that is not a direct child, or has no element, gets no handling here, and just a
    // pass-up command travels on to the parent.
    if (code == WNDCMD_PASSUP) forward();
    return;
  }
  const ElementRef sent(e);
  if (code == WNDCMD_FOCUS)
    koFocusChanged(this, e, d.words[0]);
  else if (code == WNDCMD_MOUSEENTER)
    koCallback(e, "ENTERWINDOW_CB");
  else if (code == WNDCMD_MOUSELEAVE)
    koCallback(e, "LEAVEWINDOW_CB");
  // The callback may have destroyed the element or given it another window, and then the command
  // has no receiver. The reference is tested first, because reading e->native needs a live
  // element.
  if (!sent || e->native != child) return;
  koElementCommand(e, child, code, data);
}

// A key press tries the default buttons, then the dialog's K_ANY callback, then the base class. A
// release goes straight to the base class.
int GiupDialog::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  const WindowDispatchScope scope;
  if (pressed) {
    const char* button = IsEnterKey(key) ? "DEFAULTENTER" : IsEscapeKey(key) ? "DEFAULTESC" : nullptr;
    if (button) {
      const int result = koActivateDefaultButton(this, button);
      // Only -1 and 1 end the key here, answered as 0 and 1. With another result the press goes on
      // to K_ANY.
      if (result == -1) return 0;
      if (result == 1) return 1;
    }
    Ihandle* dialog = koElementOfTarget(this);
    if (Icallback keyAny = dialog ? koGetCallback(dialog, "K_ANY") : nullptr) {
      const Ivalue args[1] = {Ivalue::Int(key)};
      const int result = keyAny(dialog, std::span<const Ivalue>(args, 1));
      // The plain window handling: the hotkeys of the child windows.
      if (result == -6) return GKWnd::HandleKey(key, pressed, mods);
      // The script's answer becomes the result of the key, unless it is IUP_CONTINUE, which lets
      // the base class have it.
      if (result != IUP_CONTINUE) return result;
    }
  }
  return GDialog::HandleKey(key, pressed, mods);
}

// Takes the focus, tells the element, then hands the focus on to the child that had it last. The
// former target is returned on each path, including those where the dialog went away meanwhile.
CmdTarget* GiupDialog::SetFocus() {
  const WindowDispatchScope scope;
  CmdTarget* former = CmdTarget::SetFocus();
  Ihandle* dialog = koElementOfTarget(this);
  const ElementRef focused(dialog);
  koGotFocus(dialog);
  if (!focused) return former;
  // The element may have gone (a new one at its address is not it) or moved
  // to another dialog since.
  Ihandle* last = koGetElementRef(dialog, "LASTFOCUS_IUPWIN");
  if (!last || !last->native || IupGetDialog(last) != dialog) return former;
  // The last element may have become unable to take the focus since; the next one that can gets it
  // instead.
  if (koCanFocus(last))
    last->native->SetFocus();
  else
    koSetFocus(koNextFocusable(last));
  return former;
}

void GiupDialog::OnKillFocus() { koCallback(koElementOfTarget(this), "KILLFOCUS_CB", {Ivalue::Element(nullptr)}); }

// Starts and ends the moving and resizing of the dialog with the left button; other buttons go to
// the base class. Between press and release the dialog holds the mouse capture, which is how
// HandleMouseMove knows that a drag is on.
int GiupDialog::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (!(code & MOUSE_LEFT)) return GDialog::HandleMouseButton(code, px, py, mods);
  // The close button lies on the title bar, drawn over it: a press or a
  // release on it is the button's, not the start of a move.
  const bool onClose = m_close && m_close->IsEnabled() && m_close->HitTest(px, py);
  if (!(code & MOUSE_PRESSED)) {
    // This release ends a drag, so it is used up here and reaches no child under the pointer.
    if (CaptureTarget == this) {
      ReleaseCapture();
      return 1;
    }
    if (onClose) return m_close->HandleMouseButton(code, px, py, mods);
    return GDialog::HandleMouseButton(code, px, py, mods);
  }
  if (onClose) return m_close->HandleMouseButton(code, px, py, mods);
  // Records where the drag began. HandleMouseMove works from this point and rectangle at each
  // move, so a size held at its minimum does not build up an error. Mode 0 moves the dialog.
  auto begin = [&](int32_t mode) {
    SetCapture();
    dragMode = mode;
    pressPoint[0] = px;
    pressPoint[1] = py;
    startRect[0] = x;
    startRect[1] = y;
    startRect[2] = width;
    startRect[3] = height;
    return 1;
  };
  if (m_title && m_icons.size() > 1 && m_icons[1]->HitTest(px, py)) return begin(0);
  if (m_menu && m_menu->HitTest(px, py)) {
    m_menu->HandleMouseButton(code, px, py, mods);
    return GDialog::HandleMouseButton(code, px, py, mods);
  }
  // The resize modes are sums of bits: 1 top, 2 right, 4 bottom, 8 left. A corner is two of them,
  // such as 9 for top left or 6 for bottom right. The edges are found by their place in m_icons,
  // after the title bar if there is one.
  if ((flags & KODLG_RESIZE) && m_icons.size() >= 5) {
    const size_t first = m_title ? 2 : 1;
    GKIcon* top = m_icons[first].get();
    GKIcon* right = m_icons[first + 1].get();
    GKIcon* bottom = m_icons[first + 2].get();
    GKIcon* left = m_icons[first + 3].get();
    if (top->HitTest(px, py)) {
      // For a top strip from x = 100 to 296, a press at 105 is 5 from the left end and gives 9,
      // one at 290 is 6 from the right end and gives 3, and one at 200 gives 1.
      return begin(px - top->x <= kCornerReach ? 9 : (top->x + top->width - px <= kCornerReach ? 3 : 1));
    }
    if (right->HitTest(px, py)) {
      return begin(py - right->y <= kCornerReach ? 3 : (right->y + right->height - py <= kCornerReach ? 6 : 2));
    }
    if (bottom->HitTest(px, py)) {
      return begin(px - bottom->x <= kCornerReach ? 12
                                                   : (bottom->x + bottom->width - px <= kCornerReach ? 6 : 4));
    }
    if (left->HitTest(px, py)) {
      return begin(py - left->y <= kCornerReach ? 9 : (left->y + left->height - py <= kCornerReach ? 12 : 8));
    }
  }
  return GDialog::HandleMouseButton(code, px, py, mods);
}

int GiupDialog::HandleMouseMove(float px, float py, int32_t mods) {
  if (CaptureTarget != this) return GDialog::HandleMouseMove(px, py, mods);
  const float dx = px - pressPoint[0], dy = py - pressPoint[1];
  if (dragMode == 0) {
    SetPosition(startRect[0] + dx, startRect[1] + dy);
    return 1;
  }
  float nx = startRect[0], ny = startRect[1], nw = startRect[2], nh = startRect[3];
  const float b = BorderThickness(), t = TitleHeight();
  const float right = nx + nw, bottom = ny + nh;
  // Dragging the top or the left edge changes the position and the size by opposite amounts, so
  // the far edge stays where it was.
  if (dragMode & 1) {
    ny += dy;
    nh -= dy;
  }
  if (dragMode & 2) nw += dx;
  if (dragMode & 4) nh += dy;
  if (dragMode & 8) {
    nx += dx;
    nw -= dx;
  }
  if (nh - (2 * b + t) < 0) {
    nh = 2 * b + t;
    if (dragMode & 1) ny = bottom - nh;
  }
  // Holds the minimum width and keeps the right edge still when the left one is dragged. With a
  // border of 4, x = 100 and a width of 200, moving the left edge by 180 would leave 20; the width
  // becomes 48 and x becomes 300 - 48 = 252.
  if (nw - 2 * b < kMinClientWidth) {
    nw = kMinClientWidth + 2 * b;
    if (dragMode & 8) nx = right - nw;
  }
  SetSize(nw, nh);
  SetPosition(nx, ny);
  // Comes after the size is set, because it reads the window's width and height to lay out the
  // element.
  koDialogResized(this);
  return 1;
}

// ---- Creation from the element.

int32_t koAlignment3DCode(const char* v) {
  // Null, an unknown name or one in lower case gives 0, the centred alignment. Several names share
  // a code, and the codes index the table in AlignmentOffset.
  if (!v) return 0;
  struct Entry {
    const char* name;
    int32_t code;
  };
  static constexpr Entry kCodes[] = {{"ACENTER", 0}, {"NORTH", 1}, {"ATOP", 1},   {"SOUTH", 2}, {"ABOTTOM", 2},
                                     {"WEST", 3},    {"ALEFT", 3}, {"EAST", 4},   {"ARIGHT", 4}, {"NE", 5},
                                     {"SE", 6},      {"NW", 7},    {"SW", 8}};
  for (const Entry& e : kCodes)
    if (std::strcmp(v, e.name) == 0) return e.code;
  return 0;
}

void koSetDialogOrientation(GiupDialog* window, const Quat& q) {
  if (!window) return;
  // A fixed turn that takes +z to -y comes first and the given orientation is multiplied onto it,
  // so callers pass their orientation without that turn.
  Quat base;
  QuatFromTo(base, Float3{0, 0, 1}, Float3{0, -1, 0});
  NormalizeQuaternion(base);
  base.Multiply(q);
  window->orientation3D = base;
}

// Finds the menu the dialog's MENU attribute names and maps it as the dialog's bar. Each refusal
// returns null and leaves mapped null, so the dialog is then made without a menu.
GKMenu* koMapDialogMenu(Ihandle* dialog, Ihandle** mapped) {
  if (mapped) *mapped = nullptr;
  const char* name = iupGetInheritedAttribute(dialog, "MENU");
  Ihandle* menu = koNamedElement("MENU", name);
  if (!menu) return nullptr;
  // The dialog becomes the menu's one holder and destroys it with its
  // window: an element that lives elsewhere (a page, a box's child, another
  // dialog's bar, a shown popup menu) would be freed under its holder.
  if (menu->type != MENU_) {
    LogPrintf(g_game_log, "iup: a dialog's MENU \"%s\" names a %s, not a menu; the dialog has no menu\n", name,
              IupGetType(menu));
    return nullptr;
  }
  if (menu->parent || menu->native) {
    LogPrintf(g_game_log, "iup: a dialog's MENU \"%s\" names a menu in use elsewhere; the dialog has no menu\n", name);
    return nullptr;
  }
  // A free menu may still hold the dialog among its children: as its
  // holder the dialog would close a loop in the tree.
  for (const Ihandle* a = dialog->parent; a; a = a->parent)
    if (a == menu) {
      LogPrintf(g_game_log, "iup: a dialog's MENU \"%s\" names a menu the dialog is inside; the dialog has no menu\n",
                name);
      return nullptr;
    }
  menu->parent = dialog;
  koMap(menu);
  auto* bar = dynamic_cast<GKMenu*>(menu->native);
  // When mapping gave no bar window the dialog lets go of the menu again; a parent left set would
  // make the check above refuse it later.
  if (!bar) menu->parent = nullptr;
  if (bar && mapped) *mapped = menu;
  return bar;
}

namespace {

// The dialog the element's PARENTDIALOG names, null when it names none.
Ihandle* NamedParentDialog(Ihandle* e) {
  const char* name = IupGetAttribute(e, "PARENTDIALOG");
  Ihandle* parent = koNamedElement("PARENTDIALOG", name);
  return parent && parent->type == DIALOG_ ? parent : nullptr;
}

// Whether the PARENTDIALOG names followed from the parent lead back to the
// dialog (the parent itself included). A chain that closes a loop elsewhere
// ends the walk: that loop is refused where it closes.
bool ParentChainReaches(Ihandle* parent, const Ihandle* dialog) {
  std::set<const Ihandle*> seen;
  for (Ihandle* p = parent; p; p = NamedParentDialog(p)) {
    if (p == dialog) return true;
    // Stops a loop that does not include the dialog. If A names B, B names C and C names B, the
    // walk from B for dialog A meets B twice and answers false, where it would otherwise never
    // end.
    if (!seen.insert(p).second) return false;
  }
  return false;
}

// The parent dialog, mapped when it has no window yet, or null. A parent
// that is itself mapping or whose chain of parents leads back here would
// map this dialog again before it has a window, without end: the dialog
// maps without an owner.
Ihandle* MappedParentDialog(Ihandle* e, const char* parentName) {
  Ihandle* parent = NamedParentDialog(e);
  if (!parent) return nullptr;
  const bool loops = ParentChainReaches(parent, e);
  if (loops || (!parent->native && iupTableGet(parent->env, "IUPWIN_IS_MAPPING") != nullptr)) {
    LogPrintf(g_game_log, "iup: a dialog's PARENTDIALOG \"%s\" %s; the dialog has no owner\n", parentName,
              loops ? "leads back to the dialog" : "names a dialog being mapped");
    return nullptr;
  }
  if (parent->native) return parent;
  // Mapping can run callbacks that destroy the parent, so it is held by reference and comes back
  // null if it has gone.
  const ElementRef named(parent);
  IupMap(parent);
  return named.Get();
}

}  // namespace

// Maps the dialog element to a window: the parent first, then the menu, the style bits, the window
// itself, and last the attributes that are set on a finished window. It may find a window already
// there, and then gives that one the new owner and attributes in place of making a second.
void koCreateDialog(Ihandle* e) {
  // The parent dialog is mapped first: when this dialog lies inside it, that
  // mapping maps this one too, and the window it made is the one to keep.
  const char* parentName = IupGetAttribute(e, "PARENTDIALOG");
  // The name is copied before the parent is mapped, and the copy is what the log message uses.
  // After that parentName is only tested for null.
  const std::string parentCopy = parentName ? parentName : "";
  Ihandle* parentDialog = parentName ? MappedParentDialog(e, parentCopy.c_str()) : nullptr;
  // A window made before keeps the bar it has.
  GiupDialog* window = dynamic_cast<GiupDialog*>(e->native);
  Ihandle* menuElement = nullptr;
  GKMenu* menu = window ? nullptr : koMapDialogMenu(e, &menuElement);
  if (menu) menu->SetHorizontal(1);
  // MAXBOX and MINBOX count at exactly 1, while MENUBOX, RESIZE and BORDER count at anything but
  // 0. A caption also brings a border, whatever BORDER says.
  const bool caption = iupGetInheritedAttribute(e, "TITLE") || iupGetBoolean(e, "MAXBOX") == 1 ||
                       iupGetBoolean(e, "MINBOX") == 1 || iupGetBoolean(e, "MENUBOX") != 0;
  uint32_t style = 0;
  if (iupGetBoolean(e, "MAXBOX") == 1) style |= KODLG_MAXBOX;
  if (iupGetBoolean(e, "MINBOX") == 1) style |= KODLG_MINBOX;
  if (iupGetBoolean(e, "MENUBOX") != 0) style |= KODLG_MENUBOX;
  if (iupGetBoolean(e, "RESIZE") != 0) style |= KODLG_RESIZE;
  const bool border = iupGetBoolean(e, "BORDER") != 0 || caption;
  CmdTarget* owner = nullptr;
  // This goes by the attribute, not by the parent found: a dialog whose PARENTDIALOG was refused
  // still gets the child style, but no owner.
  if (parentName) {
    if (parentDialog) owner = parentDialog->native;
    style |= KODLG_PLAIN;
    if (caption)
      style |= KODLG_CHILDCAPTION | KODLG_BORDER;
    else if (border)
      style |= KODLG_BORDER;
  } else if (caption) {
    style |= KODLG_CAPTION;
  } else if (border) {
    style |= KODLG_PLAIN | KODLG_BORDER;
  } else {
    style |= KODLG_PLAIN;
  }
  const char* full = IupGetAttribute(e, "FULLSCREEN");
  // Full screen drops the bits gathered so far, so there is no title, border or close button.
  // TOPMOST is added afterwards and so still counts.
  if (full && std::strcmp(full, "YES") == 0) style = KODLG_PLAIN;
  if (iupGetBoolean(e, "TOPMOST") == 1) style |= KODLG_TOPMOST;

  if (window) {
    window->owner = owner;
  } else {
    window = new GiupDialog(iupGetInheritedAttribute(e, "TITLE"), style, menu, owner);
    window->SetMenuElement(menuElement);
  }
  window->Disable(koGetBooleanAttribute(e, "ACTIVE") == 0);
  if (const char* bg = iupGetInheritedAttribute(e, "BGCOLOR")) koSetBackgroundColor(window, bg);
  e->native = window;
  // Enters the window under its key so that its element can be found from it. emplace leaves an
  // entry already under that key as it is.
  if (s_wndlookup) s_wndlookup->emplace(koWidgetKey(window), e);
  // HandleCommand and GetProperty read this flag, so without a BEGINPAN_CB pan commands are
  // forwarded to the parent.
  if (iupGetInheritedAttribute(e, "BEGINPAN_CB")) window->flags |= KODLG_WANTPAN;
  if (const char* mode = IupGetAttribute(e, "3DMODE")) {
    window->mode3D = std::atoi(mode);
    window->position3D = {};
    ParseVec3(window->position3D, IupGetAttribute(e, "3DPOSITION"));
    Quat q;
    if (const char* text = IupGetAttribute(e, "3DORIENTATION")) ParseQuatNormalized(q, text);
    koSetDialogOrientation(window, q);
    Float3 scale;
    ParseVec3(scale, IupGetAttribute(e, "3DSCALE"));
    // The y scale is negated because the dialog's own y runs downwards, from the title to the
    // bottom edge. RayHit divides by this same negative scale, so its y runs downwards too.
    window->scale3D = {scale.x, -scale.y, scale.z};
    window->anchorOffset3D = {};
    ParseVec3(window->anchorOffset3D, IupGetAttribute(e, "3DANCHOROFFSET"));
    window->alignment3D = koAlignment3DCode(IupGetAttribute(e, "3DALIGNMENT"));
  }
}

// Writes the new client size to the element and lays out its children again. A 208 by 150 window
// with a border of 4, a title of 20 and a menu of 24 has a client area of 200 by 98, as 150 - (8 +
// 20 + 24) = 98, and is stored as "200x98".
void koDialogResized(GiupDialog* window) {
  Ihandle* e = window ? koElementOfTarget(window) : nullptr;
  if (!e) return;
  const float b = window->BorderThickness(), t = window->TitleHeight(), m = window->MenuHeight();
  const int w = std::max(0, koTruncateCoordinate(window->width - 2 * b));
  const int h = std::max(0, koTruncateCoordinate(window->height - (2 * b + t + m)));
  char text[32];
  std::snprintf(text, sizeof text, "%ix%i", w, h);
  iupTableSet(e->env, "RASTERSIZE", text, IUP_STORE_STRING);
  // An older SIZE must not stay beside the RASTERSIZE just written, as the two could disagree.
  iupTableRemove(e->env, "SIZE");
  // One walk: what the layout raises runs once the children are placed.
  const KoWalk walk;
  // The layout is computed before the children are resized, so that they are placed by the new
  // size.
  iupComputeLayout(e);
  if (e->firstchild) koResizeObjects(e->firstchild);
}
