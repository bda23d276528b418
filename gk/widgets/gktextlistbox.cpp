/*
 * Keeps a vector of items, each owning a label and its state bits, in step with the rows of an
 * inner list box that does the scrolling and hit testing. Row i of the box shows the label of item
 * i, so rows and items are added and removed together. Mouse input goes to the box, whose commands
 * come back through HandleCommand; keys are worked out here. Both paths end in Notify, which
 * changes the selection, repaints the labels and then tells the owner.
 */
#include "gk/widgets/gktextlistbox.h"

#include <cstring>

GKTextListbox::GKTextListbox(int32_t style, CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_LIST, WNDFLAG_SHOWN), listStyle(style) {
  atomic = 1;
  // The box has this list as owner and parent, which is how its commands reach HandleCommand.
  m_box = MakeWindow<GKListBox>(this, this);
  flags = m_box->flags;
}

GKTextListbox::~GKTextListbox() {
  // The rows point at labels that the items own, so the rows go first, then the labels, then the
  // box.
  RemoveAllItems();
  m_box.reset();
}

// Zero while the box has no column yet.
float GKTextListbox::RowWidth() const { return m_box->ColumnCount() > 0 ? m_box->ColumnEntry(0).width : 0; }

void GKTextListbox::FitLabel(GKLabel& label) {
  // The width has to be set before the glyphs are built, because it decides where the lines break.
  label.SetSize(RowWidth(), RowHeight());
  if (!(listStyle & kWrap) || !label.Text()) return;
  // A wrapping row is as high as its laid-out text.
  CTextDraw* text = label.Text();
  text->BuildGlyphs();
  int32_t end = -1;
  float ex = 0, ey = 0;
  text->LocateChar(&end, &ex, &ey, 0);
  label.SetSize(RowWidth(), ey + text->LineHeight());
}

// The label has neither owner nor parent here; AddItem stores it and hands it to the box. A null
// text gives an empty label.
WindowPtr<GKLabel> GKTextListbox::MakeItem(const char* text) {
  auto label = MakeWindow<GKLabel>(text ? text : "", nullptr, nullptr);
  const float h = RowHeight();
  label->SetProperty(WNDPROP_FONTSIZE, &h);
  const int32_t left = CTextDraw::kAlignLeft;
  label->SetProperty(WNDPROP_ALIGNMENT, &left);
  label->SetProperty(WNDPROP_FGCOLOR, textColor);
  if (CTextDraw* t = label->Text()) {
    if (listStyle & kWrap) t->textFlags |= CTextDraw::kWordWrap;
    if ((listStyle & kWrap) && (listStyle & kIndent)) t->textFlags |= CTextDraw::kIndentContinuation;
    // The wrap flags were written straight into the text, so it has to be marked before FitLabel
    // measures it.
    t->MarkForRebuild();
  }
  FitLabel(*label);
  return label;
}

int32_t GKTextListbox::AddItem(const char* text) {
  Item item;
  item.label = MakeItem(text);
  // The raw pointer is taken before the item moves into the vector; moving passes on ownership but
  // leaves the label where it is.
  GKLabel* label = item.label.get();
  m_items.push_back(std::move(item));
  m_box->InsertRow(label, m_box->RowCount());
  return ItemCount() - 1;
}

int32_t GKTextListbox::RemoveItem(int32_t index) {
  if (index < 0 || index >= ItemCount()) return ItemCount();
  // The row goes before the erase that destroys the label it points at.
  m_box->DeleteRow(index);
  m_items.erase(m_items.begin() + index);
  return ItemCount();
}

void GKTextListbox::RemoveAllItems() {
  while (m_box->RowCount() > 0) m_box->DeleteRow(m_box->RowCount() - 1);
  m_items.clear();
}

int32_t GKTextListbox::GetSelected() const {
  for (int32_t i = 0; i < ItemCount(); ++i) {
    if (m_items[static_cast<size_t>(i)].state & kSelected) return i;
  }
  return -1;
}

// Selected rows count as focused when either the list or its box holds the focus, since
// HandleCommand gives it to one or the other by selection mode.
void GKTextListbox::Highlight(Item& item) {
  static constexpr float kClear[4] = {0, 0, 0, 0};
  const bool focused = FocusTarget == this || FocusTarget == m_box.get();
  const float* colour = !(item.state & kSelected) ? kClear : focused ? selectionColor : selectionColorUnfocused;
  item.label->SetBackground(colour);
}

void GKTextListbox::HighlightAll() {
  for (Item& item : m_items) Highlight(item);
}

void GKTextListbox::SetItemHighlight(Item& item, uint32_t state) {
  item.state = state;
  Highlight(item);
}

void GKTextListbox::SetItemText(Item& item, const char* text) {
  item.label->SetProperty(WNDPROP_TEXT, &text);
  // Only wrapped rows change height with their text; the others keep their size.
  if (listStyle & kWrap) FitLabel(*item.label);
}

// A row outside the list matches no item, so every row ends up unselected. The owner is not told.
void GKTextListbox::Select(int32_t row) {
  for (int32_t i = 0; i < ItemCount(); ++i) {
    Item& item = m_items[static_cast<size_t>(i)];
    SetItemHighlight(item, i == row ? (item.state | kSelected) : (item.state & ~kSelected));
  }
  m_box->ScrollToCell(row, 0);
}

// Leaves the other rows alone and does not look at the selection mode. Rows outside the list,
// apart from -1, are ignored.
void GKTextListbox::SetItemSelected(int32_t row, bool on) {
  if (row == -1) {
    for (Item& item : m_items) SetItemHighlight(item, item.state & ~kSelected);
    return;
  }
  if (row < 0 || row >= ItemCount()) return;
  Item& item = m_items[static_cast<size_t>(row)];
  SetItemHighlight(item, on ? (item.state | kSelected) : (item.state & ~kSelected));
}

void GKTextListbox::SetHoverItem(int32_t row) {
  for (int32_t i = 0; i < ItemCount(); ++i) {
    Item& item = m_items[static_cast<size_t>(i)];
    item.state = i == row ? (item.state | kHover) : (item.state & ~kHover);
  }
}

// States change before the owner is told, so it can read the new selection. With multiple
// selection the data names the row that was flipped; otherwise it names the selected row, or -1 if
// the row matched no item.
void GKTextListbox::Notify(int32_t row, int32_t code) {
  CmdData data;
  if (Multiple()) {
    if (row >= 0 && row < ItemCount()) {
      Item& item = m_items[static_cast<size_t>(row)];
      SetItemHighlight(item, item.state ^ kSelected);
    }
    data.words[0] = row;
  } else {
    for (int32_t i = 0; i < ItemCount(); ++i) {
      Item& item = m_items[static_cast<size_t>(i)];
      SetItemHighlight(item, i == row ? (item.state | kSelected) : (item.state & ~kSelected));
    }
    data.words[0] = GetSelected();
  }
  SendToOwner(code, data);
}

// ---- Window slots.

void GKTextListbox::SetFlags(uint32_t word) {
  flags = word;
  m_box->SetFlags(word);
}

void GKTextListbox::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  m_box->SetPosition(x, y);
}

void GKTextListbox::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  // The box is resized before the labels because FitLabel reads the column width from it.
  m_box->SetSize(width, height);
  for (Item& item : m_items) FitLabel(*item.label);
}

void GKTextListbox::SetProperty(int32_t property, const void* value) { m_box->SetProperty(property, value); }

int32_t GKTextListbox::GetProperty(int32_t property, void* out) {
  // Whether panning is wanted is answered by this window; all other properties live in the box.
  if (property == WNDPROP_WANTPAN) return GKWnd::GetProperty(property, out);
  return m_box->GetProperty(property, out);
}

// ---- Input.

void GKTextListbox::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  const CmdData none;
  const CmdData& d = data ? *data : none;
  if (sender == m_box->id) {
    // The row is in the low 16 bits of the first word.
    const int32_t row = d.words[0] & 0xFFFF;
    switch (code) {
      case WNDCMD_LISTSELECT:
      case WNDCMD_LISTACTIVATE:
        // With single selection the list takes the focus itself so that HandleKey gets the arrow
        // keys; with multiple selection HandleKey leaves them to the base class and the box takes
        // the focus.
        if (Multiple())
          m_box->SetFocus();
        else
          SetFocus();
        // With multiple selection an activation is reported as a plain selection.
        Notify(row, code == WNDCMD_LISTACTIVATE && !Multiple() ? WNDCMD_LISTACTIVATE : WNDCMD_LISTSELECT);
        return;
      case WNDCMD_ROWDRAG:
        SendToOwner(code, d);
        return;
      default:
        // Drag scrolling that comes from the box goes up to the parent, while the same codes from
        // any other sender go down to the box.
        if ((code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_PANEND) || code == WNDCMD_PASSUP) {
          if (parent) parent->HandleCommand(id, code, &d);
        }
        return;
    }
  }
  if ((code >= WNDCMD_LINEUP && code <= WNDCMD_SCROLLED) ||
      (code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_DRAGSCROLLEND)) {
    m_box->HandleCommand(id, code, &d);
  } else if (code >= WNDCMD_PANBEGIN && code <= WNDCMD_PANEND) {
    if (parent) parent->HandleCommand(id, code, &d);
  }
}

int GKTextListbox::HandleKey(int32_t key, int32_t pressed, int32_t mods) {
  if (!pressed || Multiple()) return GKWnd::HandleKey(key, pressed, mods);
  const int32_t d = GetSelected(), last = ItemCount() - 1;
  int32_t row = 0;
  switch (key) {
    case KEY_ENTER:
    case KEY_PAD_ENTER:
    case KEY_PAD_A:
      // With nothing selected d is -1, and the owner gets -1.
      Notify(d, WNDCMD_LISTACTIVATE);
      return 1;
    case KEY_PAGEUP:
      row = d - kPageRows;
      break;
    case KEY_PAGEDOWN:
      row = d + kPageRows;
      break;
    case KEY_END:
      row = last;
      break;
    case KEY_HOME:
      row = 0;
      break;
    case KEY_UP:
    case KEY_PAD_UP:
      row = d - 1;
      if (passEndKeys && row < 0) return parent ? parent->HandleKey(key, pressed, mods) : 0;
      break;
    case KEY_DOWN:
    case KEY_PAD_DOWN:
      // With nothing selected this gives row 0, so Down starts at the top.
      row = d + 1;
      if (passEndKeys && row > last) return parent ? parent->HandleKey(key, pressed, mods) : 0;
      break;
    default:
      return GKWnd::HandleKey(key, pressed, mods);
  }
  // A target outside the list leaves the selection alone, though the key counts as handled: Page
  // Up on row 4 gives -6. In an empty list last is -1, so no row passes.
  if (row >= 0 && row <= last && m_box->ColumnCount() > 0 && m_box->Cell(row, 0)) {
    Notify(row, WNDCMD_LISTSELECT);
    m_box->ScrollToCell(row, 0);
  }
  return 1;
}

int GKTextListbox::HandleMouseMove(float px, float py, int32_t mods) { return m_box->HandleMouseMove(px, py, mods); }

int GKTextListbox::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  return m_box->HandleMouseButton(code, px, py, mods);
}

CmdTarget* GKTextListbox::SetFocus() {
  for (Item& item : m_items) {
    // Painted directly, since Highlight goes by FocusTarget and the base call that takes the focus
    // comes after.
    if (item.state & kSelected) item.label->SetBackground(selectionColor);
  }
  return CmdTarget::SetFocus();
}

void GKTextListbox::OnKillFocus() {
  for (Item& item : m_items) {
    if (item.state & kSelected) item.label->SetBackground(selectionColorUnfocused);
  }
}
