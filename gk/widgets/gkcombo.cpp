/*
 * Opens a choice's items as a list in a separate dialog and brings the chosen index back. The
 * combo owns the dialog, the dialog owns the text list and keeps a plain pointer to the combo. A
 * selection travels from the list to the dialog's HandleCommand, through TellCombo to the combo's
 * HandleCommand, which closes the dialog, updates current and tells its owner. Moving the focus
 * calls back into this code, so m_passing, m_navigating and m_closing mark the calls whose echoes
 * must be ignored.
 */
#include "gk/widgets/gkcombo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gk/widgets/clicksound.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/virtualscreen.h"

namespace {

void PlayClick() { PlayWidgetSound(GKCombo::kClickSound); }

// The same keys open a closed combo and choose a row in an open one.
bool IsSelectKey(int32_t key) { return key == KEY_ENTER || key == KEY_PAD_ENTER || key == KEY_PAD_A; }

}  // namespace

// ---- The drop-down dialog.

GComboDialog::GComboDialog(GKCombo* combo) : GDialog(combo, nullptr), m_combo(combo) {
  flags |= WNDFLAG_STAYONTOP | WNDFLAG_MODAL;
  // The dialog is the list's owner, so the list's selection commands arrive in the dialog's
  // HandleCommand. The list is flagged disabled below, and the dialog hands it input by direct
  // calls.
  m_list = MakeWindow<GKTextListbox>(0, this, this);
  m_list->passEndKeys = false;
  m_list->SetFlags(m_list->flags | WNDFLAG_DISABLED);
  const float white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 0.8f, 1};
  std::memcpy(m_list->textColor, white, sizeof white);
  std::memcpy(m_list->selectionColor, blue, sizeof blue);
  // The selected row has the same colour with and without the focus, so it looks alike whichever
  // window of the drop-down holds it.
  std::memcpy(m_list->selectionColorUnfocused, blue, sizeof blue);
}

GComboDialog::~GComboDialog() { m_list.reset(); }

void GComboDialog::TellCombo(int32_t code, int32_t word0) {
  CmdData data;
  // The command carries the dialog's id as sender, which the combo checks before it acts on a
  // selection or a request to close.
  data.words[0] = word0;
  m_combo->HandleCommand(id, code, &data);
}

void GComboDialog::SyntheticClick(float px, float py) {
  m_passing = true;
  m_list->HandleMouseButton(MOUSE_LEFT, px, py, 0);
  m_passing = false;
}

int32_t GComboDialog::GetProperty(int32_t property, void* out) {
  if (property == WNDPROP_SCROLLSTATE) return m_list->GetProperty(property, out);
  return GDialog::GetProperty(property, out);
}

void GComboDialog::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  const CmdData none;
  const CmdData& d = data ? *data : none;
  if (sender == m_list->id && (code == WNDCMD_LISTSELECT || code == WNDCMD_LISTACTIVATE)) {
    // A navigation key only moves the selection; Enter chooses.
    if (m_navigating) return;
    // HandleMouseMove sets this bit while it passes a made-up click to the list, so the row under
    // the pointer is selected without being chosen.
    if (mode & kHoverSelection) {
      if (!(mode & kSynthetic)) PlayClick();
      return;
    }
    TellCombo(WNDCMD_LISTSELECT, m_list->GetSelected());
    return;
  }
  // The range tests rely on the ids of each group being consecutive. Drags go down to the list,
  // and pans go up to the dialog's parent if it has one.
  if (code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_DRAGSCROLLEND) {
    m_list->HandleCommand(id, code, &d);
  } else if (code >= WNDCMD_PANBEGIN && code <= WNDCMD_PANEND) {
    if (parent) parent->HandleCommand(id, code, &d);
  }
}

int GComboDialog::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  // Every path of this method returns 1, so no key gets past the open list to the windows behind
  // it.
  if (!pressed) return 1;
  if (IsSelectKey(key)) {
    // In head mouse mode Enter acts as a click at the last pointer position. Once a navigation key
    // has set kKeyboard, Enter takes the selected row instead.
    if (!g_head_mouse_mode || (mode & kKeyboard))
      TellCombo(WNDCMD_LISTSELECT, m_list->GetSelected());
    else
      SyntheticClick(pointer[0], pointer[1]);
    return 1;
  }
  switch (key) {
    case KEY_ESCAPE:
    case KEY_PAD_B:
      // ITEMOFF sent to the combo means close without choosing: current stays as it is and the
      // combo's owner is not told.
      TellCombo(WNDCMD_ITEMOFF, 0);
      return 1;
    case KEY_PAGEUP:
    case KEY_PAGEDOWN:
    case KEY_END:
    case KEY_HOME:
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAD_UP:
    case KEY_PAD_DOWN:
      mode |= kKeyboard;
      // m_passing keeps the list open if the list takes the focus, and m_navigating stops the
      // moved selection from being taken as a choice.
      m_passing = m_navigating = true;
      m_list->HandleKey(key, pressed, mods);
      m_passing = m_navigating = false;
      return 1;
    default:
      return 1;
  }
}

int GComboDialog::HandleMouseMove(float px, float py, int32_t mods) {
  pointer[0] = px;
  pointer[1] = py;
  if (g_head_mouse_mode) {
    mode |= kHoverSelection | kSynthetic;
    SyntheticClick(px, py);
    // The bits are cleared straight after the made-up click. Left set, they would turn the next
    // real click into a mere hover.
    mode &= ~(kHoverSelection | kSynthetic);
  }
  return GDialog::HandleMouseMove(px, py, mods);
}

int GComboDialog::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (!owner || !(code & (MOUSE_LEFT | MOUSE_WHEELUP | MOUSE_WHEELDOWN))) return 1;
  const bool inside = px >= m_list->x && px < m_list->x + m_list->width && py >= m_list->y &&
                      py < m_list->y + m_list->height;
  if (inside) {
    m_passing = true;
    m_list->HandleMouseButton(code, px, py, mods);
    m_passing = false;
    if (code & MOUSE_PRESSED) {
      // One wheel press sends the list three line commands. For a left click step is 0 and the
      // loop does not run.
      const int32_t step = (code & MOUSE_WHEELUP) ? WNDCMD_LINEUP : (code & MOUSE_WHEELDOWN) ? WNDCMD_LINEDOWN : 0;
      for (int i = 0; step && i < 3; ++i) m_list->HandleCommand(id, step, nullptr);
    }
  } else if ((code & MOUSE_LEFT) && (code & MOUSE_PRESSED)) {
    PlayClick();
    // A press outside the list reaches the combo as WNDCMD_PRESS, which toggles: as the list is
    // open, it closes.
    m_combo->HandleCommand(id, WNDCMD_PRESS, nullptr);
  }
  return 1;
}

void GComboDialog::OnKillFocus() {
  // The focus its own list takes while handling input stays inside.
  if (m_passing || g_head_mouse_mode) return;
  TellCombo(WNDCMD_ITEMOFF, 0);
}

// ---- The combo.

GKCombo::GKCombo(CmdTarget* owner, GKWnd* parent) : GKChoice(owner, parent) {
  m_dropDown = MakeWindow<GComboDialog>(this);
  // DropDownOpen is just the dialog's shown state, so the dialog must start hidden.
  m_dropDown->Show(false);
  m_left->Show(false);
  m_right->SetImage(kDownImage, GKButton::kNormal);
  const int32_t left = CTextDraw::kAlignLeft;
  m_label->SetProperty(WNDPROP_ALIGNMENT, &left);
  const float noOffset[3] = {0, 0, 0};
  m_left->SetProperty(WNDPROP_HIGHLIGHTOFFSET3D, noOffset);
  m_right->SetProperty(WNDPROP_HIGHLIGHTOFFSET3D, noOffset);
  // Both calls read whether the left arrow is shown, so they run after it has been hidden: the
  // label gains the arrow's room and current may stay at -1.
  Layout();
  ShowCurrent();
}

GKCombo::~GKCombo() {
  // An open drop-down goes without handing the focus on: that would run the
  // next dialog's focus handlers from inside this teardown, and they may
  // destroy what is being destroyed. The focus goes nowhere, as it does
  // when any focused window goes.
  ReleaseInputInside(m_dropDown.get());
  if (auto* holder = dynamic_cast<GKWnd*>(FocusTarget); holder && m_dropDown->Contains(holder)) FocusTarget = nullptr;
  // The dialog leaves the dialog list before it is destroyed, so that list keeps no pointer to a
  // dead window.
  UnlistDialog(m_dropDown.get());
  m_dropDown->Show(false);
  m_dropDown.reset();
}

void GKCombo::OpenDropDown() {
  GKTextListbox* list = m_dropDown->List();
  // The list's own border flag is dropped and the combo's copied in, so both have a border or
  // neither has.
  list->SetFlags((list->flags & ~static_cast<uint32_t>(WNDFLAG_BORDER)) | (flags & WNDFLAG_BORDER));
  const int32_t rows = std::min(ItemCount(), maxRows);
  const float rowHeight = m_label->fontHeight;
  // Each row of the list is its text plus the list's spacing, with one more
  // spacing above the first: counting the text alone, the list would cut
  // off its last rows behind a scroll bar.
  const float spacing = list->Box()->columnSpacing;
  // t is the height of the combo and the list together. Three rows of text height 14 with spacing
  // 2, a border, no margin and a combo 22 high give 48 + 2 + 2 + 22 = 74, of which the list gets
  // 52.
  float t = static_cast<float>(rows) * (rowHeight + spacing) + spacing + ((flags & WNDFLAG_BORDER) ? 2.0f : 0.0f) +
            height + 2 * list->Box()->marginY;
  // The list opens upwards when it would pass the bottom of the screen.
  const auto screenHeight = static_cast<float>(CurrentVirtualScreen().height);
  float top = y;
  bool upwards = false;
  if (y + t >= screenHeight) {
    upwards = true;
    // Opening upwards, the dialog's bottom meets the combo's bottom: with y 420, height 22 and t
    // 74 it starts at 368, and the list ends at 420 where the combo begins.
    top = y + height - t;
    if (top < 0) {
      top = 0;
      t = screenHeight - y;
    }
  }
  // The list is filled afresh at each opening, so it shows items added or removed since the last
  // one.
  list->RemoveAllItems();
  list->Box()->SetFontSize(rowHeight);
  list->Box()->fontSize = rowHeight;
  for (const std::string& item : items) list->AddItem(item.c_str());
  m_dropDown->SetPosition(x, top);
  m_dropDown->SetSize(width, t);
  list->SetPosition(x, upwards ? top : top + height);
  list->SetSize(width, t - height);
  list->Select(current);

  m_dropDown->Show(true);
  // Opening does not check whether the list is open already. Unlisting first keeps the dialog from
  // being listed twice.
  UnlistDialog(m_dropDown.get());
  AddDialog(m_dropDown.get(), 1);
  if (CaptureTarget == this) ReleaseCapture();
  m_dropDown->SetFocus();
  m_dropDown->SetCapture();
}

void GKCombo::CloseDropDown() {
  // Handing the focus on tells the dialog it lost it, which asks to close.
  if (m_closing) return;
  m_closing = true;
  // RemoveDialog may run the dialog's OnKillFocus, which sends ITEMOFF while the dialog still
  // counts as shown and so calls this method again. m_closing ends that inner call, and it must
  // stay set until the dialog is hidden.
  if (CaptureTarget == m_dropDown.get()) m_dropDown->ReleaseCapture();
  RemoveDialog(m_dropDown.get(), 1);
  m_dropDown->Show(false);
  m_closing = false;
}

void GKCombo::Draw(GKGL* gl) {
  // The border colour is set anew at each draw, so a lasting change has to go into borderColor or
  // focusedBorderColor rather than through SetBorderColor.
  SetBorderColor(FocusTarget == this ? focusedBorderColor : borderColor);
  if (IsShownWithParents(this)) DrawChildren(gl);
}

void GKCombo::SetProperty(int32_t property, const void* value) {
  switch (property) {
    case WNDPROP_IMAGE:
    case 32: case 35: case 37: case 40: case 42: case 45: case 47: case 50: case 52: case 53:  // NOLINT
      // These properties go to the text list of the drop-down and leave the combo's own look
      // alone.
      m_dropDown->List()->SetProperty(property, value);
      return;
    default:
      GKChoice::SetProperty(property, value);
  }
}

void GKCombo::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  const CmdData none;
  const CmdData& d = data ? *data : none;
  const bool fromDropDown = sender == m_dropDown->id || sender == m_dropDown->List()->id;
  switch (code) {
    case WNDCMD_LISTSELECT: {
      if (!fromDropDown) return;
      PlayWidgetSound(kClickSound);
      // The list closes before the owner hears anything. ITEMOFF goes out while current still
      // holds the old index, which may be -1, and ITEMON follows once ShowCurrent has limited the
      // new one. Choosing the item already shown sends both as well.
      CloseDropDown();
      CmdData old;
      old.words[0] = current;
      SendToOwner(WNDCMD_ITEMOFF, old);
      current = d.words[0];
      ShowCurrent();
      CmdData now;
      now.words[0] = current;
      SendToOwner(WNDCMD_ITEMON, now);
      return;
    }
    case WNDCMD_PRESS:
      // The press comes from the down arrow, or from the dialog for a press outside its list.
      if (sender != m_right->id && sender != m_dropDown->id) return;
      if (DropDownOpen())
        CloseDropDown();
      else
        OpenDropDown();
      return;
    case WNDCMD_ITEMOFF:
      if (fromDropDown && DropDownOpen()) CloseDropDown();
      return;
    default:
      return;
  }
}

int GKCombo::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (pressed && IsSelectKey(key) && IsShownWithParents(this)) {
    OpenDropDown();
    return 1;
  }
  return GKWnd::HandleKey(key, pressed, mods);
}

int GKCombo::HandleMouseButton(int32_t code, float px, float py, int32_t) {
  // A press anywhere on the combo opens the list, the label included. The event is not passed on
  // to the arrow button.
  if ((code & MOUSE_LEFT) && (code & MOUSE_PRESSED) && owner && IsEnabled() && HitTest(px, py)) OpenDropDown();
  return 1;
}
