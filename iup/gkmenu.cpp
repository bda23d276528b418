/*
 * Shows menu elements as rows of labels, either as a wrapping bar or as a vertical popup, and
 * carries the chosen item to whoever runs it. koCreateMenu makes a widget and koFillMenu adds its
 * rows, creating the widgets of inner menus on the way. A submenu's owner is the menu above it, so
 * a choice climbs from owner to owner as WNDCMD_MENUACTION; a menu without an owner closes and
 * calls ACTION itself. m_open and m_highlighted point into the rows, so code that removes a row
 * must clear them first.
 */
#include "iup/gkmenu.h"

#include <algorithm>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/giupdialog.h"
#include "iup/iattrib.h"
#include "iup/ilayout.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/komap.h"
#include "iup/konativefont.h"
#include "iup/koprops.h"

namespace {

constexpr float kHighlight[4] = {1, 0, 0, 1};
constexpr float kNormal[4] = {1, 1, 1, 1};
constexpr float kDisabled[4] = {0.6f, 0.6f, 0.6f, 1};
constexpr char kSeparatorText[] = "------";
constexpr float kCheckSize = 16;
constexpr float kColumn = 16;
constexpr float kBarItemPadding = 15;

bool OverlayListHas(const GKWnd* w) { return std::find(OverlayList.begin(), OverlayList.end(), w) != OverlayList.end(); }

void Colour(GKLabel* label, const float rgba[4]) { koSetPropBlock(label, WNDPROP_FGCOLOR, rgba); }

float TextWidth(GKLabel* label) { return label && label->Text() ? label->Text()->GetTextWidth(-1) : 0.0f; }

void CallAction(const ElementRef& chosen) {
  Ihandle* item = chosen.Get();
  // An item destroyed since it was chosen resolves to null, and nothing is called.
  if (!item) return;
  if (Icallback cb = koGetCallback(item, "ACTION")) {
    cb(item, {});
  }
}

}  // namespace

GKMenu::GKMenu() : GKIcon(nullptr, nullptr, nullptr) {
  atomic = 1;
  float c[4];
  koParseColor(c, "50 50 50");
  SetColor(c[0], c[1], c[2], c[3]);
  lineHeight = koDefaultFontSize();
  // Bars are shown by their dialog, popups and submenus when opened.
  Show(false);
}

GKMenu::~GKMenu() {
  // The overlay list holds plain pointers to windows, so an open menu must leave it before it is
  // gone.
  if (OverlayListHas(this)) RemoveOverlayWindow(this);
  // Unmapping a submenu element deletes this widget while the menu above
  // may live on: the row opening it forgets it (a row of a menu that is
  // not its owner, after an owner change, forgets it by its reference).
  if (auto* above = dynamic_cast<GKMenu*>(owner.get())) above->ForgetSubmenu(this);
  // A submenu's widget can outlive this menu, and its next choice would be sent to a dead owner.
  // One that has another owner by now is left alone.
  for (Row& row : m_rows)
    if (row.submenu && row.submenu->owner == this) row.submenu->owner = nullptr;
  m_highlighted = nullptr;
  m_open = nullptr;
  m_rows.clear();
}

GKMenu::Row* GKMenu::MakeRow(Ihandle* element, int32_t rowFlags, int32_t number, const char* title,
                             GKMenu* submenu) {
  // With this owner the submenu's choices arrive in HandleCommand here.
  if (submenu) submenu->owner = this;
  m_rows.emplace_back();
  Row& row = m_rows.back();
  row.element = ElementRef(element);
  row.number = number;
  row.submenu = submenu;
  const bool separator = (rowFlags & kSeparatorRow) != 0;
  row.separator = separator;
  row.label = MakeWindow<GKLabel>(separator ? kSeparatorText : (title ? title : ""), this, this);
  koSetPropInt(row.label.get(), WNDPROP_ALIGNMENT, 1);
  // The label starts just 1 wide and gets its real width from the layout, so its text must not
  // wrap at that width.
  row.label->Text()->textFlags &= ~CTextDraw::kWordWrap;
  koSetPropFloat(row.label.get(), WNDPROP_FONTSIZE, lineHeight);
  row.label->SetSize(1, lineHeight + 4);
  Colour(row.label.get(), kNormal);
  // A separator is disabled like an inactive item, which keeps it from being highlighted or
  // chosen.
  if (separator || (rowFlags & kDisabledRow)) {
    row.label->Disable(true);
    Colour(row.label.get(), kDisabled);
  }
  return &row;
}

void GKMenu::AddItem(Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* submenu) {
  Row* row = MakeRow(element, rowFlags, number, title, submenu);
  widest = std::max(widest, TextWidth(row->label.get()));
  // SetSize lays out the rows again, and takes this width as that of the label column. With three
  // rows, a font size of 16 and a widest title of 80 the menu ends up 112 wide and 60 high.
  SetSize(widest, static_cast<float>(m_rows.size()) * (lineHeight + 4));
}

void GKMenu::AddBarItem(Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* submenu) {
  if (rowFlags & kSeparatorRow) return;
  MakeRow(element, rowFlags, number, title, submenu);
  LayoutBar(width);
}

void GKMenu::SetHorizontal(int32_t flag) {
  // Calling this with the flag unchanged is how the rows are measured and laid out again after a
  // title changed or a row went.
  m_horizontal = flag;
  for (Row& row : m_rows) {
    row.label->SetSize(1, lineHeight + 4);
    koSetPropFloat(row.label.get(), WNDPROP_FONTSIZE, lineHeight);
  }
  if (m_horizontal) {
    LayoutBar(width);
  } else {
    float w = 0;
    for (Row& row : m_rows) w = std::max(w, TextWidth(row.label.get()));
    SetSize(w, static_cast<float>(m_rows.size()) * (lineHeight + 4));
  }
}

// Three columns: the check mark, the label and the submenu arrow. labelWidth is the middle one
// alone, so the menu becomes 2 * kColumn wider than the value passed in.
void GKMenu::LayoutVertical(float labelWidth) {
  const float d = lineHeight + 4;
  float c = 0;
  for (Row& row : m_rows) {
    row.label->Show(true);
    row.label->SetPosition(x + kColumn, y + c);
    row.label->SetSize(labelWidth, d);
    if (row.check) {
      // Centres the check mark on the text line: a lineHeight of 24 moves it down by 4.
      row.check->SetPosition(x, y + c + (lineHeight - kCheckSize) / 2);
      row.check->SetSize(kCheckSize, kCheckSize);
    }
    if (row.submenu) {
      if (!row.arrow) {
        row.arrow = MakeWindow<GKLabel>(">", this, this);
        koSetPropFloat(row.arrow.get(), WNDPROP_FONTSIZE, lineHeight);
      }
      row.arrow->SetPosition(x + labelWidth + kColumn, y + c);
      row.arrow->SetSize(kColumn, d);
    }
    c += d;
  }
  // The base class is called directly, since this class's own SetSize would lead back here without
  // end.
  GKIcon::SetSize(labelWidth + 2 * kColumn, c);
}

void GKMenu::LayoutBar(float barWidth) {
  const float d = lineHeight + 4;
  float px = 0;
  int line = 0;
  for (Row& row : m_rows) {
    // A bar shows neither check marks nor arrows; those left from a vertical layout go.
    row.check.reset();
    row.arrow.reset();
    // A separator shows nothing in a bar.
    row.label->Show(!row.separator);
    if (row.separator) continue;
    const float w = TextWidth(row.label.get()) + kBarItemPadding;
    // An item that doesn't fit starts a new line. In a bar 100 wide, items of 60 and 45 take two
    // lines. The px > 0 test keeps an item wider than the bar from leaving an empty line before
    // it.
    if (px > 0 && px + w > barWidth) {
      ++line;
      px = 0;
    }
    koSetPropInt(row.label.get(), WNDPROP_ALIGNMENT, 0);
    row.label->SetPosition(x + px, y + static_cast<float>(line) * d + 2);
    row.label->SetSize(w, lineHeight);
    px += w;
  }
  // line counts from 0, so the height is one line more than that, and 0 for a bar without rows.
  GKIcon::SetSize(barWidth, static_cast<float>(line + (m_rows.empty() ? 0 : 1)) * d);
}

void GKMenu::SetSize(float newWidth, float newHeight) {
  // A bar takes its height from the wrapped lines and a filled vertical menu from its rows, so
  // newHeight counts just for a vertical menu that is still empty.
  if (m_horizontal)
    LayoutBar(newWidth);
  else if (m_rows.empty())
    GKIcon::SetSize(newWidth, newHeight);
  else
    LayoutVertical(newWidth);
}

void GKMenu::SetPosition(float newX, float newY) {
  // A popup is pushed back from the screen's edges: 200 high and placed at 700 on a screen of 768,
  // it opens at 568. A bar stays where its dialog puts it.
  if (!m_horizontal) {
    const float screenH = static_cast<float>(koGetVirtualScreenHeight());
    const float screenW = static_cast<float>(koGetVirtualScreenWidth());
    if (newY + height > screenH) newY = screenH - height;
    if (newX + width > screenW)
      newX = screenW - width;
    else if (newX < 0)
      newX = 0;
  }
  GKIcon::SetPosition(newX, newY);
}

void GKMenu::ForgetSubmenu(const GKMenu* submenu) {
  for (Row& row : m_rows) {
    if (row.submenu.get() != submenu) continue;
    // The row stays but opens nothing from now on. m_open is dropped without closing the submenu,
    // which may be in its destructor.
    if (m_open == &row) m_open = nullptr;
    row.submenu = nullptr;
    row.arrow.reset();
  }
}

void GKMenu::RemoveRowsOf(const Ihandle* element) {
  bool removed = false;
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    if (!it->element.Is(element)) {
      ++it;
      continue;
    }
    // The submenu is closed and both pointers are cleared while the row still exists; after the
    // erase they would dangle.
    if (m_open == &*it) CloseSubmenu();
    if (m_highlighted == it->label.get()) m_highlighted = nullptr;
    if (it->submenu && it->submenu->owner == this) it->submenu->owner = nullptr;
    it = m_rows.erase(it);
    removed = true;
  }
  if (!removed) return;
  // widest otherwise just grows, so it is measured afresh in case the longest title went.
  widest = 0;
  for (Row& row : m_rows) widest = std::max(widest, TextWidth(row.label.get()));
  SetHorizontal(m_horizontal);
}

GKMenu::Row* GKMenu::FindRow(int32_t number) {
  for (Row& row : m_rows)
    if (row.number == number) return &row;
  return nullptr;
}

GKLabel* GKMenu::FindRowLabel(int32_t number) {
  if (Row* row = FindRow(number)) return row->label.get();
  // This menu's own rows are searched first, then each submenu to its full depth.
  for (Row& row : m_rows)
    if (row.submenu)
      if (GKLabel* label = row.submenu->FindRowLabel(number)) return label;
  return nullptr;
}

void GKMenu::SetRowActive(int32_t number, bool active) { SetActive(FindRow(number), active); }

void GKMenu::SetElementRowActive(const Ihandle* element, bool active) {
  for (Row& row : m_rows)
    if (row.element.Is(element)) SetActive(&row, active);
}

void GKMenu::SetActive(Row* row, bool active) {
  if (!row || !row->label) return;
  row->label->Disable(!active);
  Colour(row->label.get(), active ? kNormal : kDisabled);
}

void GKMenu::SetRowChecked(int32_t number, int32_t checked) {
  Row* row = FindRow(number);
  if (!row) return;
  row->checked = checked;
  // The check mark is made the first time a row is checked. Unchecking later keeps it and clears
  // its state, and a row that was never checked has none.
  if (!row->check && checked) {
    row->check = MakeWindow<GKButton>("", this, this);
    koSetPropInt(row->check.get(), WNDPROP_STYLE, 256);
    row->check->SetPosition(x, row->label->y + (lineHeight - kCheckSize) / 2);
    row->check->SetSize(kCheckSize, kCheckSize);
  }
  if (row->check) koSetPropInt(row->check.get(), WNDPROP_STATE, checked ? 1 : 0);
}

void GKMenu::Highlight(Row* row) {
  GKLabel* label = row ? row->label.get() : nullptr;
  if (label == m_highlighted) return;
  // The old row may have been disabled while it was highlighted, so its colour is chosen by its
  // present state.
  if (m_highlighted) Colour(m_highlighted, m_highlighted->IsEnabled() ? kNormal : kDisabled);
  m_highlighted = nullptr;
  // Moving onto a disabled row, or passing null, leaves no row highlighted.
  if (label && label->IsEnabled()) {
    Colour(label, kHighlight);
    m_highlighted = label;
  }
}

void GKMenu::CloseSubmenu() {
  if (!m_open) return;
  GKMenu* sub = m_open->submenu;
  // Cleared before the call, so that anything Close sets off finds no open row. Close goes on down
  // through the submenus open below it.
  m_open = nullptr;
  if (sub) sub->Close();
}

void GKMenu::OpenRow(Row* row) {
  if (!row || !row->submenu || row == m_open) return;
  CloseSubmenu();
  GKMenu* sub = row->submenu;
  // A bar drops the submenu below itself, a vertical menu opens it to the right, level with the
  // row.
  if (m_horizontal)
    sub->SetPosition(row->label->x, y + height);
  else
    sub->SetPosition(x + width, row->label->y);
  sub->Show(true);
  if (!OverlayListHas(sub)) AddOverlayWindow(sub);
  // Open before the focus moves: what the focus change runs may take the
  // row away, which closes it again.
  m_open = row;
  sub->SetFocus();
}

void GKMenu::Close() {
  // A menu that isn't showing skips the overlay list, so closing twice does no harm.
  if (IsShownWithParents(this)) {
    Show(false);
    RemoveOverlayWindow(this);
  }
  CloseSubmenu();
  Highlight(nullptr);
}

GKMenu::Row* GKMenu::RowAt(float px, float py) {
  if (!(px >= x && px < x + width && py >= y && py < y + height)) return nullptr;
  for (Row& row : m_rows) {
    GKLabel* l = row.label.get();
    if (m_horizontal) {
      // LayoutBar sets the label 2 below the top of its line, so the test widens it to the full
      // line height.
      if (px >= l->x && px < l->x + l->width && py >= l->y - 2 && py < l->y - 2 + lineHeight + 4) return &row;
    } else if (l->y + l->height > py) {
      return &row;
    }
  }
  return nullptr;
}

void GKMenu::Choose(const ElementRef& item) {
  if (owner) {
    CmdData data;
    koSetMenuItem(&data, item.Get());
    SendToOwner(WNDCMD_MENUACTION, data);
    return;
  }
  // A popup closes before the item's action runs.
  Close();
  CallAction(item);
}

int GKMenu::HandleMouseMove(float px, float py, int32_t mods) {
  // The open submenu is asked first because it lies outside this menu's rectangle.
  if (m_open && m_open->submenu && m_open->submenu->IsShown() && m_open->submenu->HandleMouseMove(px, py, mods))
    return 1;
  Row* row = RowAt(px, py);
  if (!row) {
    // While a submenu is open its row stays highlighted, even with the pointer elsewhere.
    if (!m_open) Highlight(nullptr);
    return 0;
  }
  if (row->label.get() != m_highlighted) {
    Highlight(row);
    // Once a press has opened a submenu and taken the capture, moving along the rows opens the
    // others without a click.
    if (CaptureTarget == this && row != m_open) {
      // OpenRow returns early for a row without a submenu, so the old one has to be closed here.
      CloseSubmenu();
      OpenRow(row);
    }
  }
  return 1;
}

int GKMenu::HandleMouseButton(int32_t code, float px, float py, int32_t mods) {
  Row* row = RowAt(px, py);
  const bool pressed = (code & MOUSE_PRESSED) != 0;
  if (pressed) {
    // A second press on the open row closes it again.
    if (row && row == m_open) {
      CloseSubmenu();
      ReleaseCapture();
      return 1;
    }
    if (row) {
      if (!m_open) {
        OpenRow(row);
        // The capture is taken just when a submenu did open and nobody else holds it: the row may
        // have none, or the focus change may have closed it already.
        if (m_open && !CaptureTarget) SetCapture();
      }
      return 1;
    }
    if (m_open) {
      GKMenu* sub = m_open->submenu;
      if (sub && sub->HandleMouseButton(code, px, py, mods)) return 1;
      CloseSubmenu();
    }
    // A press outside every level dismisses a popup, while a bar stays and just closes what was
    // open.
    if (!m_horizontal) {
      Close();
      ReleaseCapture();
    }
    return 0;
  }
  if (row) {
    // Items are chosen on the release. Letting go over a submenu row or a disabled one is
    // swallowed and leaves the menu open.
    if (row->submenu || !row->label->IsEnabled()) return 1;
    CloseSubmenu();
    ReleaseCapture();
    // This comes last because the action it leads to may destroy the menu.
    Choose(row->element);
    return 1;
  }
  if (m_open) {
    GKMenu* sub = m_open->submenu;
    if (sub && sub->HandleMouseButton(code, px, py, mods)) return 1;
    CloseSubmenu();
  }
  return 0;
}

void GKMenu::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (code == WNDCMD_MENUACTION) {
    // Runs once in each menu on the way up, so the submenus close level by level before the top
    // one acts.
    CloseSubmenu();
    Highlight(nullptr);
    Choose(ElementRef(koMenuItem(data)));
    return;
  }
  if (code == WNDCMD_TITLECHANGED) {
    SetHorizontal(m_horizontal);
    return;
  }
  GKIcon::HandleCommand(sender, code, data);
}

void koSetMenuItem(CmdData* data, const Ihandle* item) {
  // A serial travels instead of a pointer, so an item destroyed before the command arrives comes
  // out of koMenuItem as null. Its 64 bits fill the first two words of the data.
  const uint64_t serial = ElementRef(item).Serial();
  static_assert(sizeof serial == 2 * sizeof data->words[0]);
  std::memcpy(data->words, &serial, sizeof serial);
}

Ihandle* koMenuItem(const CmdData* data) {
  if (!data) return nullptr;
  uint64_t serial = 0;
  std::memcpy(&serial, data->words, sizeof serial);
  return ElementRef::FromSerial(serial).Get();
}

// ---- Filling from the element.

GKMenu* koCreateMenu(Ihandle* e) {
  // One widget per menu: the one it has from an earlier mapping (shown on
  // its own, then mapped again inside a dialog or a menu) goes first.
  koDropMenuWidget(e);
  auto* menu = new GKMenu();
  // koFillMenu finds the widget through native, so it must be set before that call.
  e->native = menu;
  koFillMenu(e);
  return menu;
}

void koDropMenuWidget(Ihandle* e) { DisposeWindow(koForgetMenuWidget(e)); }

// Detaches the widget and hands it to the caller, who has to dispose of it. Null means there is
// nothing to dispose of: no widget, no menu element, or a widget that belongs to the first child.
GKWnd* koForgetMenuWidget(Ihandle* e) {
  GKWnd* w = e ? e->native : nullptr;
  if (!w || e->type != MENU_) return nullptr;
  // A menu shown as a row of another menu shows its first child's widget,
  // which that child owns and drops itself.
  Ihandle* inner = e->firstchild;
  if (inner && inner->type == MENU_ && inner->native == w) return nullptr;
  // Whatever names the widget forgets it: the menu's items, the dialog
  // window showing it as its bar, the submenu or menu row above showing it.
  for (Ihandle* c = e->firstchild; c; c = c->brother)
    if (c->native == w) c->native = nullptr;
  if (Ihandle* holder = e->parent) {
    if (holder->type == DIALOG_) {
      if (auto* window = dynamic_cast<GiupDialog*>(holder->native)) window->DropMenu(w);
    } else if (holder->native == w) {
      holder->native = nullptr;
    }
  }
  e->native = nullptr;
  return w;
}

void koFillMenu(Ihandle* m) {
  auto* menu = m ? dynamic_cast<GKMenu*>(m->native) : nullptr;
  if (!menu) {
    GKAssertReport("ko", __LINE__, "m");
    return;
  }
  m->number = ++g_koMenuItemCounter;
  // Numbers come from one counter shared by all menus, so a lookup through the submenus can't
  // confuse two items. From a counter of 10 the menu gets 11 and its children 12, 13 and so on.
  for (Ihandle* c = m->firstchild; c; c = c->brother) c->number = ++g_koMenuItemCounter;
  auto add = [&](Ihandle* element, int32_t rowFlags, int32_t number, const char* title, GKMenu* sub) {
    if (menu->Horizontal())
      menu->AddBarItem(element, rowFlags, number, title, sub);
    else
      menu->AddItem(element, rowFlags, number, title, sub);
  };
  for (Ihandle* c = m->firstchild; c; c = c->brother) {
    if (c->type == ITEM_) {
      // An item has no widget of its own and names the one it is a row of; koForgetMenuWidget
      // clears this again.
      c->native = menu;
      if (c->number <= 0) {
        GKAssertReport("ko", __LINE__, "number(c)>0");
        continue;
      }
      add(c, GKMenu::kItemRow, c->number, IupGetAttribute(c, "TITLE"), nullptr);
      menu->SetRowActive(c->number, koGetBooleanAttribute(c, "ACTIVE") != 0);
      const char* value = iupGetInheritedAttribute(c, "VALUE");
      // The match is exact, so "on" or "YES" makes no check mark.
      if (value && std::strcmp(value, "ON") == 0) menu->SetRowChecked(c->number, 1);
    } else if (c->type == MENU_ || c->type == SUBMENU_) {
      // The row opens the widget of the child's first child, a menu, which
      // owns it; a menu child that had a widget of its own (shown on its
      // own before) shows this one instead, and its own goes.
      Ihandle* inner = c->firstchild;
      GKMenu* sub = nullptr;
      if (c->type == MENU_) koDropMenuWidget(c);
      if (inner && inner->type == MENU_)
        sub = koCreateMenu(inner);
      else if (inner)
        LogPrintf(g_game_log,
                  "iup: a %s in a menu opens its first child, which is of type \"%s\", not a menu; its row opens "
                  "nothing\n",
                  c->type, IupGetType(inner));
      c->native = sub;
      const int32_t flags = koGetBooleanAttribute(c, "ACTIVE") == 0 ? 272 : GKMenu::kSubmenuRow;
      // The number 0 can't clash with an item's, which has to be above 0.
      add(c, flags, 0, IupGetAttribute(c, "TITLE"), sub);
    } else if (c->type == SEPARATOR_) {
      add(c, GKMenu::kSeparatorRow, c->number, nullptr, nullptr);
    }
  }
}
