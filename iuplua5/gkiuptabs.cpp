/*
 * Keeps a strip of tab buttons along one side of a window and switches the pages of the element's
 * zbox. A selected tab reaches HandleCommand, which stores the index in the record and lets
 * koTabsSelectCurrent show the page and mark the tab before TABCHANGE_CB is raised. Because
 * showing a page can run a script, pages are held as indices and the record is checked again
 * before further use.
 */
#include "iuplua5/gkiuptabs.h"

#include <string>

#include "gk/colorconv.h"
#include "gk/gkassert.h"
#include "iup/elementref.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komaps.h"

Ihandle* TabsData::Zbox() const {
  Ihandle* first = element ? element->firstchild : nullptr;
  return first && first->type == ZBOX_ ? first : nullptr;
}

std::vector<Ihandle*> TabsData::Pages() const {
  std::vector<Ihandle*> pages;
  if (Ihandle* zbox = Zbox())
    for (Ihandle* page = zbox->firstchild; page; page = page->brother) pages.push_back(page);
  return pages;
}

Ihandle* TabsData::Page(int32_t index) const {
  Ihandle* zbox = Zbox();
  Ihandle* page = zbox && index >= 0 ? zbox->firstchild : nullptr;
  // Running off the end of the children leaves null, so index 3 of three pages gives no page.
  for (int32_t i = 0; page && i < index; ++i) page = page->brother;
  return page;
}

GKiupTabs::GKiupTabs(CmdTarget* widgetOwner, GKWnd* widgetParent, TabsData* record)
    : GKWnd(widgetOwner, widgetParent, WNDKIND_TABCONTROL, WNDFLAG_SHOWN), m_record(record) {
  AddChild(&m_strip);
  m_strip.owner = this;
  const int32_t style = 0, blend = 3;
  m_strip.SetProperty(WNDPROP_STYLE, &style);
  m_strip.SetProperty(WNDPROP_BLENDMODE, &blend);
  CopyColorToLinear(tabColour, tabColour);
}

GKiupTabs::~GKiupTabs() = default;

void GKiupTabs::LayoutStrip() {
  const float t = static_cast<float>(thickness);
  // Strips at the left and right take their breadth from thickness, those at the top and bottom
  // from stripHeight. In a window at y 10 and 200 high, a 32 high bottom strip starts at 178.
  switch (side) {
    case 2:
      m_strip.SetPosition(x, y);
      m_strip.SetSize(t, height);
      break;
    case 3:
      m_strip.SetPosition(x, y + height - stripHeight);
      m_strip.SetSize(width, stripHeight);
      break;
    case 4:
      m_strip.SetPosition(x + width - t, y);
      m_strip.SetSize(t, height);
      break;
    default:
      m_strip.SetPosition(x, y);
      m_strip.SetSize(width, stripHeight);
      break;
  }
}

void GKiupTabs::ApplySide(int32_t newSide) {
  side = newSide;
  if (m_strip.orientation == newSide) return;
  m_strip.orientation = newSide;
  const int32_t style = m_strip.tabStyle, blend = m_strip.tabBlendMode;
  m_strip.SetProperty(WNDPROP_STYLE, &style);
  m_strip.SetProperty(WNDPROP_BLENDMODE, &blend);
  m_strip.SetSize(m_strip.width, m_strip.height);
}

void GKiupTabs::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  LayoutStrip();
}

void GKiupTabs::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  LayoutStrip();
}

void GKiupTabs::HandleCommand(CmdId sender, int32_t code, const CmdData* data) {
  if (koControlPassOn(this, code, data)) return;
  if (code != WNDCMD_TABSELECT || sender != m_strip.id || !data || !m_record) return;
  const int32_t clicked = data->words[0];
  if (!m_record->Page(clicked)) return;
  const int32_t former = m_record->current;
  // Stored before the page is shown, because koTabsSelectCurrent takes the index from the record.
  m_record->current = clicked;
  // Showing the page may run a script (a dialog page's callbacks) that
  // destroys the tabs or its pages: the pages are read again afterwards.
  if (!koTabsSelectCurrent(m_record) || !m_record) return;
  // The new page comes first, then the former one; either is null if the script left nothing at
  // its index.
  koControlRaise(m_record->element, "TABCHANGE_CB",
                 {Ivalue::Element(m_record->Page(clicked)), Ivalue::Element(m_record->Page(former))});
}

bool koTabsSelectCurrent(TabsData* record) {
  Ihandle* page = record->Page(record->current);
  if (!page) return true;
  const char* name = IupGetName(page);
  if (!name) {
    // The zbox is switched by name, so a nameless page cannot be shown. The result is still true,
    // since it tells whether the record survived and not whether the page changed.
    GKAssertReport("ko_tabs", __LINE__, "next_tab_name");
    return true;
  }
  Ihandle* zbox = record->Zbox();
  if (!zbox) return true;
  // Showing a page may run a script (a dialog page's callbacks) that
  // destroys the tabs: its record is looked up again afterwards.
  const ElementRef tabs(record->element);
  const std::string value = name;
  IupStoreAttribute(zbox, "VALUE", value.c_str());
  Ihandle* e = tabs.Get();
  // The old pointer is only compared here; it is not read until the element proves to own that
  // same record.
  if (!e || koControlRecordOf<TabsData>(e) != record) return false;
  if (record->widget) record->widget->Strip().SelectTab(record->current);
  return true;
}
