/*
 * Lays tab buttons out from the control's corner, in a row or a column, and stretches one filler
 * image over what is left. Tabs and filler share the child list, so the loops sort them with
 * IsTab, and a tab's index is its place among the buttons. SetSize does the whole layout; font
 * changes and removals end by calling it again, while AddTab places just the new tab and the
 * filler. A click comes in through HandleCommand, which turns the sender's id into an index,
 * selects that tab and tells the owner.
 */
#include "gk/widgets/gktabcontrol.h"

#include <algorithm>
#include <cstring>

#include "gk/widgets/propertyvalue.h"
#include "gk/widgets/windowdisposal.h"

namespace {

// A button without a caption counts as zero wide, so its tab still gets kCaptionRoom.
float CaptionWidth(GKButton* tab) { return tab->Caption() ? tab->Caption()->GetTextWidth() : 0.0f; }

}  // namespace

GKTabControl::GKTabControl() : GKWnd(nullptr, nullptr, WNDKIND_TABCONTROL, WNDFLAG_TABSTOP | WNDFLAG_SHOWN) {
  atomic = 1;
  // The filler is a child like the tabs, so the destructor's loop disposes it too and every loop
  // over children has to tell it apart.
  m_filler = new GKSegmentedIcon(kFillerImage, this, this);
  m_filler->id = kFillerId;
  m_filler->SetProperty(WNDPROP_STYLE, &tabStyle);
  m_filler->SetProperty(WNDPROP_BLENDMODE, &tabBlendMode);
  const float quarters[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  std::memcpy(m_filler->slices, quarters, sizeof quarters);
  // Without a texture the scales stay as the icon set them up.
  if (const SuperTexture* texture = m_filler->Texture()) {
    m_filler->scaleX = static_cast<float>(texture->width);
    m_filler->scaleY = static_cast<float>(texture->height);
  }
}

GKTabControl::~GKTabControl() {
  // Detaching the first child moves firstChild on, which is what ends the loop; it comes before
  // the disposal so that the list never holds a dead window.
  while (GKWnd* child = firstChild) {
    RemoveChild(child);
    DisposeWindow(child);
  }
}

// The low bits must match the turn that SetProperty works out as 6 - orientation: orientation 2
// gives 0x80 | 4 here and 6 - 2 = 4 there.
int32_t GKTabControl::TabStyleBits() const {
  switch (orientation) {
    case 2:
      return 0x84;
    case 3:
      return 0x83;
    case 4:
      return 0x82;
    default:
      return 0x80;
  }
}

GKButton* GKTabControl::Tab(int32_t index) {
  if (index < 0) return nullptr;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (!IsTab(child)) continue;
    // Counts index down over buttons only: for index 1 the first tab sees 1 and leaves 0, and the
    // second tab matches.
    if (index-- == 0) return static_cast<GKButton*>(child);
  }
  return nullptr;
}

int32_t GKTabControl::TabCount() {
  int32_t n = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) n += IsTab(child) ? 1 : 0;
  return n;
}

int32_t GKTabControl::AddTab(const char* title) {
  const bool row = (orientation & 1) != 0;
  float offset = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    // Sums the tabs along the running direction: two tabs 60 and 80 wide in a row put the new one
    // at x + 140.
    if (child != m_filler) offset += row ? child->width : child->height;
  }
  // Counted before the new button joins the children, so the count is the new tab's index; it also
  // becomes its id.
  const int32_t index = TabCount();
  auto* tab = new GKButton(title, this, this);
  tab->SetImage(kTabOffImage, GKButton::kNormal);
  tab->SetImage(kTabOnImage, GKButton::kPressed);
  tab->SetFontSize(tabFontHeight);
  tab->id = static_cast<CmdId>(index);
  const int32_t style = tabStyle | TabStyleBits();
  tab->SetProperty(WNDPROP_STYLE, &style);
  tab->SetPosition(row ? x + offset : x, row ? y : y + offset);
  tab->SetSize(CaptionWidth(tab) + kCaptionRoom, height);
  tab->SetProperty(WNDPROP_BLENDMODE, &tabBlendMode);
  const float white[4] = {1, 1, 1, 1};
  std::memcpy(tab->normalFrameColor, white, sizeof white);
  std::memcpy(tab->highlightFrameColor, white, sizeof white);
  std::memcpy(tab->Frame().material.diffuse, white, sizeof white);
  // Only the first tab starts on, in line with currentTab being 0 at the start.
  tab->SetState(index == 0 ? 1 : 0);
  // The filler follows the new tab and takes what is left.
  const float fx = row ? tab->x + tab->width : x, fy = row ? y : tab->y + tab->height;
  m_filler->SetPosition(fx, fy);
  // With x at 10, a width of 300 and the last tab ending at 150, the filler gets 300 - 140 = 160.
  m_filler->SetSize(width - (fx - x), height - (fy - y));
  return index;
}

void GKTabControl::RemoveTab(CmdId removed) {
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    // The filler's id is -1, which a script can name too; the control keeps
    // it.
    if (child->id != removed || child == m_filler) continue;
    // The loop must end once the child is disposed, since its nextSibling can no longer be read.
    // SetSize closes the gap; the other tabs keep their ids, so from then on an id may differ from
    // the index.
    RemoveChild(child);
    DisposeWindow(child);
    SetSize(width, height);
    return;
  }
}

// Changes states and currentTab without telling the owner; the notice is sent by HandleCommand. An
// index outside the tabs leaves the selection as it was.
void GKTabControl::SelectTab(int32_t index) {
  if (index < 0 || index >= TabCount()) return;
  int32_t i = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (!IsTab(child)) continue;
    static_cast<GKButton*>(child)->SetState(i == index ? 1 : 0);
    ++i;
  }
  currentTab = index;
}

void GKTabControl::SetTabColor(int32_t index, const float rgba[4]) {
  int32_t i = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (!IsTab(child)) continue;
    if (index < 0 || i == index) {
      auto* tab = static_cast<GKButton*>(child);
      std::memcpy(tab->normalCaptionColor, rgba, 4 * sizeof(float));
      std::memcpy(tab->highlightCaptionColor, rgba, 4 * sizeof(float));
    }
    ++i;
  }
}

void GKTabControl::SetFontSize(float fontHeight) {
  tabFontHeight = fontHeight;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (IsTab(child)) static_cast<GKButton*>(child)->SetFontSize(fontHeight);
  }
  // Caption widths depend on the font, so the tabs and the filler are laid out anew.
  SetSize(width, height);
}

void GKTabControl::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  const bool row = (orientation & 1) != 0;
  // The widest caption has to be known before the first column tab is sized, hence a pass of its
  // own.
  float widest = 0;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (IsTab(child)) widest = std::max(widest, CaptionWidth(static_cast<GKButton*>(child)) + kCaptionRoom);
  }
  float ex = x, ey = y;
  for (GKWnd* child = firstChild; child; child = child->nextSibling) {
    if (!IsTab(child)) continue;
    auto* tab = static_cast<GKButton*>(child);
    tab->SetPosition(ex, ey);
    if (row) {
      // In a row each tab is as wide as its own caption needs: a caption of 40 gives 60, and the
      // next tab starts 60 further on. In a column all share the widest width and step down by
      // kColumnTabHeight.
      const float w = CaptionWidth(tab) + kCaptionRoom;
      tab->SetSize(w, newHeight);
      ex += w;
    } else {
      tab->SetSize(widest, kColumnTabHeight);
      ey += kColumnTabHeight;
    }
  }
  if (!m_filler) return;
  m_filler->SetPosition(ex, ey);
  if (row)
    m_filler->SetSize(newWidth - (ex - x), newHeight - (ey - y));
  else
    m_filler->SetSize(widest, newHeight - (ey - y));
}

void GKTabControl::SetProperty(int32_t property, const void* value) {
  if (!value) return;
  switch (property) {
    case WNDPROP_STYLE: {
      tabStyle = widgetprop::ReadInt(value);
      const int32_t turn = orientation >= 2 && orientation <= 4 ? 6 - orientation : 0;
      for (GKWnd* child = firstChild; child; child = child->nextSibling) {
        // The filler turns with the tabs but does not get the 0x80 bit.
        const int32_t style = tabStyle | (IsTab(child) ? 0x80 : 0) | turn;
        child->SetProperty(WNDPROP_STYLE, &style);
      }
      return;
    }
    case WNDPROP_ADDITEM:
      // The value is the address of a title pointer, not the title itself.
      AddTab(*static_cast<const char* const*>(value));
      return;
    case WNDPROP_REMOVEITEM:
      RemoveTab(static_cast<CmdId>(widgetprop::ReadInt(value)));
      return;
    case WNDPROP_BLENDMODE:
      tabBlendMode = widgetprop::ReadInt(value);
      for (GKWnd* child = firstChild; child; child = child->nextSibling)
        child->SetProperty(WNDPROP_BLENDMODE, &tabBlendMode);
      return;
    default:
      GKWnd::SetProperty(property, value);
  }
}

int32_t GKTabControl::GetProperty(int32_t property, void* out) {
  if (!out) return WNDPROPTYPE_NONE;
  switch (property) {
    case WNDPROP_STYLE:
      std::memcpy(out, &tabStyle, sizeof tabStyle);
      return WNDPROPTYPE_INT;
    case WNDPROP_BLENDMODE:
      std::memcpy(out, &tabBlendMode, sizeof tabBlendMode);
      return WNDPROPTYPE_INT;
    default:
      return GKWnd::GetProperty(property, out);
  }
}

void GKTabControl::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (code == WNDCMD_CLICK) {
    int32_t i = 0;
    // Ids are matched and positions counted side by side: with tab 0 removed from ids 0, 1 and 2,
    // a click from id 1 selects index 0.
    for (GKWnd* child = firstChild; child; child = child->nextSibling) {
      if (!IsTab(child)) continue;
      if (child->id == sender) {
        SelectTab(i);
        CmdData selected;
        selected.words[0] = currentTab;
        SendToOwner(WNDCMD_TABSELECT, selected);
        return;
      }
      ++i;
    }
    return;
  }
  if (code >= WNDCMD_PANBEGIN && code <= WNDCMD_PANEND && parent) {
    // The parent gets the pan under this control's id and with data that is never null.
    const CmdData copy = data ? *data : CmdData{};
    parent->HandleCommand(id, code, &copy);
  }
}

int GKTabControl::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  if (!(code & MOUSE_LEFT)) return 0;
  GKWnd* under = FindWindowAt(px, py);
  // Only a tab button that is a direct child takes the press; over the filler or bare control the
  // result is 0, as for other mouse buttons.
  if (!under || under == this || !IsTab(under) || under->parent != this) return 0;
  return under->HandleMouseButton(code, px, py, mods);
}
