// The control class "tabs": pages in an inner zbox that shows one at a time,
// the strip of tab buttons along one side, sizes and positions of strip and
// pages, and the attributes that switch pages, sides and tab colours.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/widgets/gkbutton.h"
#include "iup/icpi.h"
#include "iup/ilayout.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/konaming.h"
#include "iup/konative.h"
#include "iup/kowalk.h"
#include "iuplua5/gkiuptabs.h"
#include "iuplua5/iupcontrols.h"

namespace kotabs {

constexpr char kRecordName[] = "TABS_DATA";
constexpr int32_t kMinThickness = 32;

TabsData* Record(Ihandle* e) { return koControlRecordOf<TabsData>(e); }

Ihandle* Create(Iclass*, Ihandle** children) {
  // Names handed to unnamed pages, counted over the whole program.
  static int s_nameCounter = 0;
  Ihandle* e = IupCanvas("");
  Ihandle* zbox = IupZbox(nullptr);
  IupAppend(e, zbox);
  auto* record = new TabsData;
  record->kind = TabsData::kKind;
  record->element = e;
  for (Ihandle** child = children; child && *child; ++child) {
    // A page must be the zbox's own: one that lives elsewhere would leave
    // fewer pages than tabs.
    if ((*child)->parent) {
      LogPrintf(g_game_log, "tabs: a child that already has a parent is not made a page\n");
      continue;
    }
    if (!IupGetName(*child)) {
      char name[40];
      std::snprintf(name, sizeof name, "##$$@TABSNAME%d", s_nameCounter++);
      IupSetHandle(name, *child);
    }
    ++record->tabCount;
    IupAppend(zbox, *child);
  }
  koControlAttach(e, kRecordName, record);
  return e;
}

void Destroy(Ihandle* e) {
  TabsData* record = Record(e);
  if (!record) return;
  // TABCHANGE_CB of the strip may be what destroys the element.
  if (record->widget) {
    record->widget->Detach();
    koControlDisposeWidget(record->widget);
  }
  delete record;
  koControlDetach(e, kRecordName);
}

int Map(Ihandle* e, Ihandle*) {
  TabsData* record = Record(e);
  if (!record) return 0;
  GKWnd* canvas = koControlMakeCanvas(e, false);
  if (canvas) {
    int charWidth = 0, charHeight = 0;
    koGetCharSize(e, &charWidth, &charHeight);
    // A remapping (after a detach) starts a new strip; the old one may be
    // raising the callback that moved the element.
    if (record->widget) {
      record->widget->Detach();
      koControlDisposeWidget(record->widget);
    }
    auto* widget = new GKiupTabs(canvas, canvas, record);
    if (record->tabColourSet) std::copy(record->tabColour, record->tabColour + 4, widget->tabColour);
    widget->Strip().SetFontSize(static_cast<float>(charHeight));
    widget->stripHeight = GKiupTabs::kStripHeight;
    widget->LayoutStrip();
    record->widget = widget;
    widget->ApplySide(record->side);
    for (Ihandle* page : record->Pages()) {
      const char* title = IupGetAttribute(page, "TABTITLE");
      if (!title) continue;
      const int32_t tab = widget->Strip().AddTab(title);
      widget->Strip().SetTabColor(tab, widget->tabColour);
    }
  }
  // The page chosen before the mapping is the one the zbox shows.
  if (!koTabsSelectCurrent(record)) return 0;
  if (Ihandle* zbox = record->Zbox()) iupCpiMap(zbox, e);
  return 0;
}

int Thickness(TabsData* record) {
  if (record->side != 2 && record->side != 4) return kMinThickness;
  int widest = kMinThickness;
  if (record->widget) {
    GKTabControl& strip = record->widget->Strip();
    for (int32_t i = 0; i < strip.TabCount(); ++i)
      if (GKButton* tab = strip.Tab(i)) widest = std::max(widest, koTruncateCoordinate(tab->width));
  }
  return widest;
}

int SetNaturalSize(Ihandle* e) {
  TabsData* record = Record(e);
  if (!record) return 0;
  Ihandle* zbox = record->Zbox();
  if (zbox) iupSetNaturalSize(zbox);
  record->pageWidth = zbox ? zbox->naturalw : 0;
  record->pageHeight = zbox ? zbox->naturalh : 0;
  // A page or a tab may be as large as the integer range: sums in 64 bits.
  const int64_t t = record->thickness = Thickness(record);
  const int64_t pw = record->pageWidth, ph = record->pageHeight;
  const bool row = record->side == 1 || record->side == 3;
  record->width = iupClampSize(row ? pw + 4 : pw + t + 4);
  record->height = iupClampSize(row ? ph + t + 4 : ph + 4);
  record->pageX = iupClampSize(record->side == 2 ? t + 2 : 2);
  record->pageY = iupClampSize(record->side == 1 ? t + 2 : 2);
  e->naturalw = record->width;
  e->naturalh = record->height;
  return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h) {
  TabsData* record = Record(e);
  e->currentw = w;
  e->currenth = h;
  if (!record) return 0;
  record->width = w;
  record->height = h;
  const int64_t t = record->thickness;
  const bool row = record->side == 1 || record->side == 3;
  record->pageX = iupClampSize(record->side == 2 ? t + 2 : 2);
  record->pageY = iupClampSize(record->side == 1 ? t + 2 : 2);
  record->pageWidth = iupClampSize(row ? int64_t{w} - 4 : w - t - 4);
  record->pageHeight = iupClampSize(row ? h - t - 4 : int64_t{h} - 4);
  if (Ihandle* zbox = record->Zbox()) iupSetCurrentSize(zbox, record->pageWidth, record->pageHeight);
  return 0;
}

// One walk, whoever places the tabs: the record is read after the widget
// and the pages are placed, and nothing a placing raises runs before.
void SetPosition(Ihandle* e, int x, int y) {
  const KoWalk walk;
  TabsData* record = Record(e);
  e->x = x;
  e->y = y;
  if (!record) return;
  if (e->native) {
    koPlaceWidget(e->native, static_cast<float>(x), static_cast<float>(y), static_cast<float>(record->width),
                  static_cast<float>(record->height));
  }
  if (GKiupTabs* widget = record->widget) {
    widget->thickness = record->thickness;
    if (e->native) widget->SetPosition(e->native->x, e->native->y);
    widget->SetSize(static_cast<float>(record->width), static_cast<float>(record->height));
  }
  if (Ihandle* zbox = record->Zbox()) {
    iupSetPosition(zbox, record->pageX, record->pageY);
    koResizeObjects(zbox);
  }
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, kRecordName, name)) return;
  TabsData* record = Record(e);
  if (!record) return;
  if (std::strcmp(name, "ALIGNMENT") == 0) {
    // A copy: the value may be this element's own, freed when it changes.
    if (Ihandle* zbox = record->Zbox()) IupStoreAttribute(zbox, "ALIGNMENT", value);
    return;
  }
  if (std::strcmp(name, "VALUE") == 0 && value) {
    Ihandle* page = koNamedElement("VALUE", value);
    const std::vector<Ihandle*> pages = record->Pages();
    const auto found = std::find(pages.begin(), pages.end(), page);
    if (!page || found == pages.end()) return;
    record->current = static_cast<int32_t>(found - pages.begin());
    koTabsSelectCurrent(record);
    return;
  }
  if (std::strcmp(name, "ACTION") == 0 && value) {
    iupTableSet(e->env, "ACTION", const_cast<char*>("iuptabs_repaint_cb"), IUP_STORE_POINTER);
    return;
  }
  if (std::strcmp(name, "REPAINT") == 0) {
    if (value && std::strcmp(value, "YES") == 0) koTabsSelectCurrent(record);
    return;
  }
  if (std::strcmp(name, "TABTYPE") == 0) {
    if (!value) return;
    static constexpr const char* kSides[] = {"TOP", "LEFT", "BOTTOM", "RIGHT"};
    record->side = 1;
    for (int32_t i = 0; i < 4; ++i)
      if (std::strcmp(value, kSides[i]) == 0) record->side = i + 1;
    if (record->widget) record->widget->ApplySide(record->side);
    return;
  }
  if (std::strcmp(name, "FGCOLOR") == 0) {
    koParseColor(record->tabColour, value);
    record->tabColourSet = true;
    if (GKiupTabs* widget = record->widget) {
      std::copy(record->tabColour, record->tabColour + 4, widget->tabColour);
      widget->Strip().SetTabColor(-1, widget->tabColour);
    }
    return;
  }
  koSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  TabsData* record = Record(e);
  if (record && std::strcmp(name, "VALUE") == 0) {
    Ihandle* zbox = record->Zbox();
    return zbox ? IupGetAttribute(zbox, "VALUE") : nullptr;
  }
  return koGetAttribute(e, name);
}

}  // namespace kotabs

void IupTabsOpen() {
  Iclass* iclass = iupCpiCreateNewClass("tabs", "C");
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &kotabs::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &kotabs::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &kotabs::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &kotabs::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &kotabs::SetCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &kotabs::SetPosition);
  iupCpiSetClassMethod(iclass, "SETATTR", &kotabs::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &kotabs::GetAttr);
}
