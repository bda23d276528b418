#include "iuplua5/gkiuptabs.h"

#include "gk/colorconv.h"
#include "gk/gkassert.h"
#include "iup/iup.h"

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
  const auto pages = static_cast<int32_t>(m_record->pages.size());
  if (clicked < 0 || clicked >= pages) return;
  const int32_t former = m_record->current;
  m_record->current = clicked;
  koTabsSelectCurrent(m_record);
  Ihandle* formerPage = former >= 0 && former < pages ? m_record->pages[static_cast<size_t>(former)] : nullptr;
  koControlRaise(m_record->element, "TABCHANGE_CB",
                 {Ivalue::Element(m_record->pages[static_cast<size_t>(clicked)]), Ivalue::Element(formerPage)});
}

void koTabsSelectCurrent(TabsData* record) {
  if (record->current < 0 || record->current >= static_cast<int32_t>(record->pages.size())) return;
  const char* name = IupGetName(record->pages[static_cast<size_t>(record->current)]);
  if (!name) {
    GKAssertReport("ko_tabs", __LINE__, "next_tab_name");
    return;
  }
  IupStoreAttribute(record->zbox, "VALUE", name);
  if (record->widget) record->widget->Strip().SelectTab(record->current);
}
