/*
 * Keeps a list of strings and an index into it, and shows the indexed string between two arrow
 * buttons. The buttons, label and border lines are child windows made with this choice as owner
 * and parent, so a button's click arrives in HandleCommand, which steps the index. Changes to the
 * items or the index end in ShowCurrent, which corrects the index, sets the arrows' state and
 * hands the text to the label. Moves and resizes end in Layout, which places the children from the
 * window's own rectangle.
 */
#include "gk/widgets/gkchoice.h"

#include <algorithm>
#include <cstring>

#include "gk/widgets/propertyvalue.h"

namespace {

constexpr float kChoiceLineColour[4] = {42 / 255.0f, 78 / 255.0f, 85 / 255.0f, 1.0f};

}  // namespace

GKChoice::GKChoice(CmdTarget* owner, GKWnd* parent)
    : GKWnd(owner, parent, WNDKIND_CHOICE, WNDFLAG_TABSTOP | WNDFLAG_SHOWN | WNDFLAG_BORDER) {
  atomic = 1;
  m_left = MakeWindow<GKButton>(nullptr, this, this, "images/int_button_left.tga");
  m_right = MakeWindow<GKButton>(nullptr, this, this, "images/int_button_right.tga");
  // There are no items yet, so neither arrow has anywhere to step. ShowCurrent enables them once
  // items exist.
  m_left->Disable(true);
  m_right->Disable(true);
  m_label = MakeWindow<GKLabel>(kEmptyText, this, this);
  for (auto& line : m_lines) {
    line = MakeWindow<GK2DLine>(false, this, this);
    std::memcpy(line->colour, kChoiceLineColour, sizeof kChoiceLineColour);
  }
}

GKChoice::~GKChoice() {
  // The children go in the reverse order of their making, while the choice they point to as owner
  // and parent is still whole.
  for (auto& line : m_lines) line.reset();
  m_label.reset();
  m_right.reset();
  m_left.reset();
}

int32_t GKChoice::AddItem(const char* text) {
  // A null text becomes an empty string, as std::string may not be built from null. The first item
  // moves current from -1 to 0 on a visible choice with its left arrow shown; with that arrow
  // hidden current stays -1 and the label shows nothing.
  items.emplace_back(text ? text : "");
  ShowCurrent();
  return ItemCount() - 1;
}

void GKChoice::RemoveItem(int32_t index) {
  if (index < 0 || index >= ItemCount()) return;
  // current is an index and does not follow its item: with A, B, C and current 1, removing A
  // leaves current at 1, which is now C.
  items.erase(items.begin() + index);
  ShowCurrent();
}

void GKChoice::RemoveAllItems() {
  items.clear();
  ShowCurrent();
}

void GKChoice::ShowCurrent() {
  const char* text = kEmptyText;
  if (items.empty()) {
    current = -1;
    m_left->Disable(true);
    m_right->Disable(true);
  } else {
    const int32_t count = ItemCount();
    const bool leftShown = m_left->IsShown();
    // The left arrow stops at the first item, and -1 is raised to 0 here. A choice that is hidden,
    // itself or through a parent, skips this, so an index of -1 set meanwhile survives.
    if (leftShown && IsShownWithParents(m_left.get()) && current <= 0) {
      current = 0;
      m_left->Disable(true);
    } else {
      m_left->Disable(false);
    }
    // With three items, a step from 2 to 3 comes back to 2 and disables the right arrow. When the
    // left arrow is hidden the right one stays enabled at the last item, because the combo opens
    // its list with it.
    if (leftShown && current >= count - 1) {
      current = count - 1;
      m_right->Disable(true);
    } else {
      m_right->Disable(false);
    }
    // Scripts set any index: without the left arrow's clamping (the combo)
    // or on a hidden choice it could lie outside the items.
    current = std::clamp(current, -1, count - 1);
    text = current >= 0 ? items[static_cast<size_t>(current)].c_str() : "";
  }
  // The property takes the address of the pointer, not the characters themselves.
  m_label->SetProperty(WNDPROP_TEXT, &text);
}

void GKChoice::Layout() {
  // The buttons are squares that fit inside a border one unit wide. At x 0, width 200 and height
  // 22, e is 20: the right button starts at 179, and the label runs from 21 for 158, or from 1 for
  // 178 when the left arrow is hidden.
  const float e = height - 2;
  m_right->SetPosition(x + 1 + (width - 2) - e, y + 1);
  m_right->SetSize(e, e);
  float labelX = x + 1, labelW = width - 2 - e;
  if (m_left->IsShown()) {
    m_left->SetPosition(x + 1, y + 1);
    m_left->SetSize(e, e);
    labelX = x + 1 + e;
    labelW = width - 2 - 2 * e;
  }
  m_label->SetSize(labelW, e);
  m_label->SetPosition(labelX, y + 1 + (e - m_label->fontHeight) / 2);
  // The four lines run clockwise from the top left corner, each starting at the corner where the
  // one before it ends. That is why the bottom and left lines have negative extents.
  m_lines[0]->SetPosition(x, y);
  m_lines[0]->SetSize(width - 1, 0);
  m_lines[1]->SetPosition(x + width - 1, y);
  m_lines[1]->SetSize(0, height - 1);
  m_lines[2]->SetPosition(x + width - 1, y + height - 1);
  m_lines[2]->SetSize(-(width - 1), 0);
  m_lines[3]->SetPosition(x, y + height - 1);
  m_lines[3]->SetSize(0, -(height - 1));
}

void GKChoice::SetBorderColor(const float rgba[4]) {
  for (auto& line : m_lines) std::memcpy(line->colour, rgba, 4 * sizeof(float));
}

void GKChoice::SetPosition(float newX, float newY) {
  // The base call comes first because Layout reads the window's position and size.
  GKWnd::SetPosition(newX, newY);
  Layout();
}

void GKChoice::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  Layout();
}

void GKChoice::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  static constexpr int32_t kButtonIds[5] = {WNDPROP_IMAGE, WNDPROP_IMPRESS, WNDPROP_IMINACTIVE, WNDPROP_IMMOUSEOVER,
                                            WNDPROP_SEGMENTED};
  if (property >= WNDPROP_IMAGESCROLLUP && property <= WNDPROP_IMAGESCROLLDOWNSEGMENTED) {
    // The first five ids of the range belong to the left button and the rest to the right. An
    // offset of 7 goes to the right button as kButtonIds[2], which is WNDPROP_IMINACTIVE.
    const int32_t k = property - WNDPROP_IMAGESCROLLUP;
    (k < 5 ? m_left : m_right)->SetProperty(kButtonIds[k % 5], value);
    return;
  }
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BLENDMODE:
      m_left->SetProperty(property, value);
      m_right->SetProperty(property, value);
      return;
    case WNDPROP_FGCOLOR:
      m_label->SetProperty(property, value);
      return;
    case WNDPROP_VALUE:
      // The index is stored unchecked, and ShowCurrent brings it into range. Setting it this way
      // sends the owner no command.
      current = widgetprop::ReadInt(value);
      ShowCurrent();
      return;
    case WNDPROP_ADDITEM:
      AddItem(*static_cast<const char* const*>(value));
      return;
    case WNDPROP_CLEARITEMS:
      RemoveAllItems();
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKChoice::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
    case WNDPROP_BLENDMODE:
      // SetProperty gives both buttons the same value, so reading one of them is enough.
      return m_right->GetProperty(property, out);
    case WNDPROP_FGCOLOR:
      return m_label->GetProperty(property, out);
    case WNDPROP_VALUE:
      std::memcpy(out, &current, sizeof current);
      return WNDPROPTYPE_INT;
    default:
      return GKWnd::GetProperty(property, out);
  }
}

void GKChoice::OnMouseEnter() {
  GKWnd::OnMouseEnter();
  m_left->OnMouseEnter();
  m_right->OnMouseEnter();
}

void GKChoice::OnMouseLeave() {
  GKWnd::OnMouseLeave();
  m_left->OnMouseLeave();
  m_right->OnMouseLeave();
}

void GKChoice::HandleCommand(CmdId sender, int32_t code, const CmdData*) {
  if (code != WNDCMD_CLICK) return;
  // The step is made first and ShowCurrent then limits it, so comparing with the old index tells
  // whether anything changed. At the last item a further step is undone and the owner hears
  // nothing.
  const int32_t old = current;
  if (sender == m_left->id)
    --current;
  else if (sender == m_right->id)
    ++current;
  else
    return;
  ShowCurrent();
  if (current != old) {
    CmdData data;
    // An old index of -1 means no item was shown, so there is none to report as left. current
    // already holds the new index while both commands are sent.
    if (old >= 0) {
      data.words[0] = old;
      SendToOwner(WNDCMD_ITEMOFF, data);
    }
    data.words[0] = current;
    SendToOwner(WNDCMD_ITEMON, data);
  }
  SetFocus();
}

int GKChoice::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (!(code & MOUSE_LEFT)) return 0;
  // A disabled arrow is passed over, and a click on the label returns 0 as not handled.
  if (m_left->IsEnabled() && m_left->HitTest(px, py)) return m_left->HandleMouseButton(code, px, py, mods);
  if (m_right->IsEnabled() && m_right->HitTest(px, py)) return m_right->HandleMouseButton(code, px, py, mods);
  return 0;
}
