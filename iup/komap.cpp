// Mapping elements onto engine widgets: the mapping context, the dispatch by
// element type, the registration of every created widget, the placement
// after a layout, and unmapping.
#include "iup/komap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/gkassert.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/gwindow.h"
#include "gk/widgets/windowdisposal.h"
#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"
#include "iup/elementref.h"
#include "iup/giupdialog.h"
#include "iup/gkmenu.h"
#include "iup/iattrib.h"
#include "iup/icpi.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/koattributes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konativefont.h"
#include "iup/koprops.h"
#include "iup/koshow.h"
#include "iup/kotypes.h"
#include "iup/kowalk.h"

int32_t g_koToggleStyle = 256;
int32_t g_koMenuItemCounter = 0;

namespace {

constexpr int32_t kToggleStyle = 256;
constexpr int32_t kRadioStyle = 512;

bool Check(bool ok, int line, const char* expression) {
  if (!ok) GKAssertReport("ko", static_cast<unsigned>(line), expression);
  return ok;
}

void SetFlag(GKWnd* w, uint32_t flag, bool on) { w->SetFlags(on ? (w->flags | flag) : (w->flags & ~flag)); }

// A value the mapping stores straight into the element's table: no native
// setter runs and no guard refuses it.
void StoreOwn(Ihandle* e, const char* name, const char* value, int32_t kind) {
  if (value)
    iupTableSet(e->env, name, const_cast<char*>(value), kind);
  else
    iupTableRemove(e->env, name);
}

void MapZbox(Ihandle* e) {
  const char* value = IupGetAttribute(e, "VALUE");
  if (!value && e->firstchild) value = IupGetName(e->firstchild);
  // Script input can reach a zbox without either: the first child is taken
  // as the active one after the report.
  Ihandle* active = nullptr;
  if (Check(value != nullptr, __LINE__, "value != NULL"))
    active = koNamedElement("VALUE", value);
  else
    active = e->firstchild;
  koTakeParentWindow(e);
  if (!e->native) return;
  if (value) StoreOwn(e, "DRV_ZBOX_OLDVALUE", value, IUP_STORE_STRING);
  const bool all = iupGetBoolean(e, "ALL") == 1;
  const ElementRef shown(active);
  koEachChild(e, [&](Ihandle* child) {
    if (!all && !shown.Is(child)) StoreOwn(child, "VISIBLE", "NO", IUP_STORE_POINTER);
    koMap(child);
  });
}

void MapRadio(Ihandle* e) {
  e->native = g_koMapping.parentWindow;
  if (e->firstchild) {
    g_koToggleStyle = kRadioStyle;
    koMap(e->firstchild);
    g_koToggleStyle = kToggleStyle;
  }
  if (!iupGetInheritedAttribute(e, "WIN_LASTTOGGLE")) iupTableRemove(e->env, "WIN_LASTTOGGLE");
}

void MapDialog(Ihandle* e) {
  koCreateDialog(e);
  const KoMappingScope outer;
  g_koMapping.parentWindow = e->native;
  g_koMapping.dialog = e;
  if (e->firstchild) koMap(e->firstchild);
}

void ApplyFont(Ihandle* e, GKWnd* w) {
  const char* font = iupGetInheritedAttribute(e, "FONT");
  if (!font) return;
  const char* p = font;
  while (*p == ' ') ++p;
  int number = 0;
  const char* end = nullptr;
  if (iupStrLeadingInt(p, &number, &end)) {
    float size = static_cast<float>(number);
    if (*p == '+' || *p == '-') size += koDefaultFontSize();
    koSetPropFloat(w, WNDPROP_FONTSIZE, size);
  }
  if (const char* colon = std::strchr(font, ':')) koSetPropString(w, WNDPROP_FONTNAME, colon + 1);
}

void DestroyWidget(Ihandle* e) {
  GKWnd* w = e->native;
  if (koIsType(e, DIALOG_)) {
    // Nothing here calls out: the dialog is unlisted and its window
    // forgotten before anything else, and a focus inside it goes nowhere
    // until the destruction is over (koNative().UnmapDone hands it on), as
    // a script woken now could destroy or map again what is half gone.
    e->native = nullptr;
    auto* window = dynamic_cast<GiupDialog*>(w);
    const ElementRef menuRef(window ? window->MenuElement() : nullptr);
    // Asked before the popup running for it, if any, forgets its window.
    CmdTarget* back = koPopupFocusBack(w);
    koUnregisterWindow(w);
    if (auto* dialog = dynamic_cast<GDialog*>(w)) {
      auto* holder = dynamic_cast<GKWnd*>(FocusTarget);
      if (holder && w->Contains(holder)) {
        FocusTarget = nullptr;
        koEngineNative().RefocusWhenDone(back);
      }
      RemoveDialog(dialog, 0);
    }
    DisposeWindow(w);
    // The menu bar went with the window; the menu element it showed goes
    // now, whatever its name names meanwhile. A menu destroyed before has
    // left the window (DropMenu below).
    Ihandle* menu = menuRef.Get();
    if (menu && menu->parent == e) {
      // Only what names the bar forgets it: what else the menu holds keeps
      // its own widget (a dialog put in the menu, the widget a submenu row
      // opens), which goes as the menu's destruction reaches its holder.
      koForgetMenuWidget(menu);
      menu->parent = nullptr;
      IupDestroy(menu);
    }
    return;
  }
  if (koIsOneOf(e, {CANVAS_, MULTILINE_, TEXT_, LABEL_, LIST_, TOGGLE_, BUTTON_, FRAME_})) {
    // Forgotten first: a handler run while the widget goes must not find
    // it to destroy again.
    koUnregisterWindow(w);
    e->native = nullptr;
    DisposeWindow(w);
    return;
  }
  if (koIsType(e, IMAGE_)) {
    koReleaseImageTexture(e);
    return;
  }
  if (koIsType(e, MENU_)) {
    if (!Check(e->number != -1, __LINE__, "number(n)!=-1")) return;
    // A dialog's bar leaves its window before it goes; a menu row's widget
    // is its first child's, which went before it.
    koDropMenuWidget(e);
    e->native = nullptr;
    return;
  }
  if (koIsOneOf(e, {SUBMENU_, ITEM_, SEPARATOR_})) Check(e->number != -1, __LINE__, "number(n)!=-1");
}

void ClearNativeHandles(Ihandle* e) {
  if (koIsOneOf(e, {IMAGE_, BUTTON_, LABEL_, LIST_, MULTILINE_, ITEM_, TEXT_, SUBMENU_, TOGGLE_, SEPARATOR_, CANVAS_,
                    FRAME_, HBOX_, ZBOX_, VBOX_, FILL_})) {
    e->native = nullptr;
  } else if (koIsType(e, DIALOG_)) {
    e->native = nullptr;
    if (e->firstchild) ClearNativeHandles(e->firstchild);
  } else if (koIsType(e, MENU_)) {
    e->native = nullptr;
    for (Ihandle* c = e->firstchild; c; c = c->brother) ClearNativeHandles(c);
  } else if (koIsType(e, RADIO_)) {
    // A detached radio forgets the window it borrowed, so a new mapping
    // applies the radio style to its toggles again.
    e->native = nullptr;
  }
}

void UnmapOne(Ihandle* e) {
  if (e->native && koHasNativeWidget(e)) {
    iupTableSet(e->env, "NOT_WM_DESTROY", const_cast<char*>("YES"), IUP_STORE_POINTER);
    DestroyWidget(e);
  }
  ClearNativeHandles(e);
}

void UnmapTree(Ihandle* e) {
  for (Ihandle* c = e->firstchild; c; c = c->brother) UnmapTree(c);
  UnmapOne(e);
}

void Resize(Ihandle* e) {
  for (;;) {
    if (!e) return;
    if (koIsType(e, DIALOG_)) {
      // A size text may have saturated the client size: the frame is added
      // in 64 bits.
      if (e->native)
        e->native->SetSize(static_cast<float>(iupClampSize(int64_t{e->currentw} + koGetDialogBorderWidth(e))),
                           static_cast<float>(iupClampSize(int64_t{e->currenth} + koGetDialogBorderHeight(e))));
      e = e->firstchild;
    } else if (koIsOneOf(e, {HBOX_, VBOX_, ZBOX_})) {
      for (Ihandle* c = e->firstchild; c; c = c->brother) Resize(c);
      return;
    } else if (koIsType(e, FRAME_)) {
      koPlaceWidget(e->native, e->x, e->y, e->currentw, e->currenth);
      e = e->firstchild;
    } else if (koIsType(e, RADIO_)) {
      e = e->firstchild;
    } else if (koIsOneOf(e, {CANVAS_, LIST_, TOGGLE_, BUTTON_, LABEL_, TEXT_, MULTILINE_})) {
      koPlaceWidget(e->native, e->x, e->y, e->currentw, e->currenth);
      if (koIsType(e, LIST_) && e->firstchild) koLayoutControlListRows(e);
      return;
    } else {
      return;
    }
  }
}

KoEngineNative g_engine;

}  // namespace

void KoEngineNative::DialogGoing(Ihandle* dialog) {
  GKWnd* window = dialog->native;
  auto* holder = dynamic_cast<GKWnd*>(FocusTarget);
  if (!window || !holder || !window->Contains(holder)) return;
  FocusTarget = nullptr;
  RefocusWhenDone(koPopupFocusBack(window));
}

void KoEngineNative::UnmapDone() {
  if (!m_refocusDue) return;
  m_refocusDue = false;
  CmdTarget* back = m_refocusBack;
  m_refocusBack = nullptr;
  if (FocusTarget) return;
  const WindowDispatchScope scope;
  if (back && koFocusCanGoBack(back))
    back->SetFocus();
  else if (GDialog* top = GetTopDialog())
    top->SetFocus();
}

KoEngineNative& koEngineNative() { return g_engine; }

const void* koWidgetKey(const GKWnd* widget) { return reinterpret_cast<const void*>(widget->id); }

Ihandle* koElementOfTarget(const CmdTarget* target) {
  return target ? koFindElement(reinterpret_cast<const void*>(target->id)) : nullptr;
}

Icallback koGetCallback(Ihandle* e, const char* name) {
  const char* value = e ? IupGetAttribute(e, name) : nullptr;
  return value ? IupGetFunction(value) : nullptr;
}

int koCallback(Ihandle* e, const char* name, std::initializer_list<Ivalue> args) {
  Icallback cb = koGetCallback(e, name);
  if (!cb) return IUP_DEFAULT;
  const std::span<const Ivalue> values(args.begin(), args.size());
  // Inside one of the toolkit's walks it runs once the walk is over.
  if (koHoldCallback(e, name, values)) return IUP_DEFAULT;
  return cb(e, values);
}

int koGetBooleanAttribute(Ihandle* e, const char* name) {
  if (!e || !name) return -1;
  const char* value = iupGetInheritedAttribute(e, name);
  if (!value) value = koGetDefaultAttribute(e, name);
  if (!value) return -1;
  if (iupStrEqualNoCase(value, "YES") == 0 || iupStrEqualNoCase(value, "ON") == 0) return 1;
  if (iupStrEqualNoCase(value, "NO") == 0 || iupStrEqualNoCase(value, "OFF") == 0) return 0;
  return -1;
}

void koTakeParentWindow(Ihandle* e) {
  // Script input can map a box outside a dialog: it gets no widget.
  if (Check(g_koMapping.parentWindow != nullptr, __LINE__, "hwnd")) e->native = g_koMapping.parentWindow;
}

void koGetDecorationOffset(GKWnd* window, float* left, float* top) {
  *left = 0;
  *top = 0;
  if (auto* dialog = dynamic_cast<GiupDialog*>(window)) {
    *left = dialog->BorderThickness();
    *top = dialog->BorderThickness() + dialog->TitleHeight() + dialog->MenuHeight();
  }
}

void koPlaceWidget(GKWnd* widget, float x, float y, float width, float height) {
  if (!widget) return;
  float ox = 0, oy = 0;
  if (GKWnd* parent = widget->parent) {
    koGetDecorationOffset(parent, &ox, &oy);
    ox += parent->x;
    oy += parent->y;
  }
  widget->SetPosition(x + ox, y + oy);
  widget->SetSize(width, height);
}

void koRegisterWindow(Ihandle* e, GKWnd* w, int x, int y) {
  if (!Check(w != nullptr, __LINE__, "hwnd") || !e) return;
  // One widget per element: a widget of another kind made at a remapping
  // (a list that became a control list, a label given an image) replaces
  // the old one, which would otherwise stay on screen naming the element
  // after it is gone.
  if (GKWnd* old = e->native; old && old != w && koHasNativeWidget(e)) {
    if (s_wndlookup && koFindElement(koWidgetKey(old)) == e) koUnregisterWindow(old);
    DisposeWindow(old);
  }
  e->native = w;
  if (s_wndlookup) s_wndlookup->emplace(koWidgetKey(w), e);
  if (iupGetBoolean(e, "BORDER") == 0) SetFlag(w, WNDFLAG_BORDER, false);
  ApplyFont(e, w);
  float ox = 0, oy = 0;
  if (GKWnd* parent = g_koMapping.parentWindow) {
    koGetDecorationOffset(parent, &ox, &oy);
    ox += parent->x;
    oy += parent->y;
  }
  w->SetPosition(static_cast<float>(x) + ox, static_cast<float>(y) + oy);
  w->SetSize(static_cast<float>(e->currentw), static_cast<float>(e->currenth));
  w->Show(koGetBooleanAttribute(e, "VISIBLE") != 0);
  w->Disable(koGetBooleanAttribute(e, "ACTIVE") == 0);
  if (const char* fg = iupGetInheritedAttribute(e, "FGCOLOR")) koSetForegroundColor(w, fg);
  if (const char* bg = iupGetInheritedAttribute(e, "BGCOLOR")) koSetBackgroundColor(w, bg);
  koNative().SetAttribute(e, "BLENDMODE", iupGetInheritedAttribute(e, "BLENDMODE"));
  if (iupGetBoolean(e, "TOUCHHOVER") == 1) SetFlag(w, WNDFLAG_NOCAPTURE, true);
  const int tabstop = iupGetBoolean(e, "TABSTOP");
  if (tabstop != -1) SetFlag(w, WNDFLAG_TABSTOP, tabstop == 1);
  const int groupstop = iupGetBoolean(e, "GROUPSTOP");
  if (groupstop != -1) SetFlag(w, WNDFLAG_GROUP, groupstop == 1);
  if (iupGetInheritedAttribute(e, "BEGINDRAG_CB"))
    w->SetFlags(w->flags | WNDFLAG_LONGPRESS | 0x40000000u);
  else if (iupGetBoolean(e, "WANTSLONGPRESS") == 1)
    SetFlag(w, WNDFLAG_LONGPRESS, true);
}

void koUnregisterWindow(GKWnd* widget) {
  if (!widget) return;
  koPopupWindowGone(widget);
  if (!s_wndlookup) return;
  auto found = s_wndlookup->find(koWidgetKey(widget));
  if (!Check(found != s_wndlookup->end(), __LINE__, "_i != s_wndlookup->end()")) return;
  Ihandle* e = found->second;
  s_wndlookup->erase(found);
  if (s_animations) s_animations->erase(e);
}

int koHasNativeWidget(Ihandle* e) {
  return e && koIsOneOf(e, {BUTTON_, CANVAS_, DIALOG_, LABEL_, LIST_, TEXT_, TOGGLE_, MULTILINE_, FRAME_, MENU_,
                            IMAGE_})
             ? 1
             : 0;
}

namespace {

// A mapping that maps another element on its way (a dialog's PARENTDIALOG, a
// control list's new rows) finishes that one only once the outermost
// mapping is done: the element counts as mapping until then (its natural
// size, the getters of its widget), and a dialog's MAP_CB is handed to the
// walk then, which runs it when the outermost walk ends (a script run in
// the middle could destroy what is being mapped).
struct MapFinishing {
  int depth = 0;
  std::vector<ElementRef> waiting;  // in the order their mapping ended
};

MapFinishing& Finishing() {
  static MapFinishing finishing;
  return finishing;
}

int& QuietDepth() {
  static int depth = 0;
  return depth;
}

struct MappingDepth {
  MappingDepth() { ++Finishing().depth; }
  ~MappingDepth() { --Finishing().depth; }
  MappingDepth(const MappingDepth&) = delete;
  MappingDepth& operator=(const MappingDepth&) = delete;
};

// The element is mapped, and its MAP_CB (if any) has run.
void MappingDone(Ihandle* e, int /*result*/) { iupTableRemove(e->env, "IUPWIN_IS_MAPPING"); }

}  // namespace

KoQuietCommands::KoQuietCommands() { ++QuietDepth(); }
KoQuietCommands::~KoQuietCommands() { --QuietDepth(); }
bool koCommandsQuiet() { return QuietDepth() > 0; }

int IupMap(Ihandle* e) {
  if (!Check(e != nullptr, __LINE__, "n != NULL")) return 1;
  const KoWalk walk;
  const ElementRef self(e);
  if (e->native) {
    koEachChild(e, IupMap);
    return 0;
  }
  iupTableSet(e->env, "IUPWIN_IS_MAPPING", const_cast<char*>("YES"), IUP_STORE_POINTER);
  MapFinishing& m = Finishing();
  {
    const MappingDepth depth;
    const KoQuietCommands quiet;
    koMap(e);
    iupComputeLayout(e);
    koResizeObjects(e);
  }
  m.waiting.push_back(self);
  if (m.depth > 0) return 0;
  std::vector<ElementRef> waiting;
  waiting.swap(m.waiting);
  for (const ElementRef& ref : waiting) {
    Ihandle* done = ref.Get();
    if (!done) continue;
    // A dialog's MAP_CB is held as every callback raised in a walk is (this
    // mapping is one): the dialog's mapping ends once it has run.
    if (koIsType(done, DIALOG_) && koGetCallback(done, "MAP_CB") && koHoldCallback(done, "MAP_CB", {}, MappingDone))
      continue;
    MappingDone(done, IUP_DEFAULT);
  }
  return 0;
}

// ---- The table.

int KoEngineNative::CanSetAttribute(Ihandle* e, const char* name) {
  if (!e || !name || !koIsType(e, BUTTON_)) return 1;
  if (std::strcmp(name, "ACTIONLOCKED") == 0) return 0;
  if (std::strcmp(name, "ACTION") == 0 && iupGetBoolean(e, "ACTIONLOCKED") == 1 && iupTableGet(e->env, "ACTION"))
    return 0;
  return 1;
}

void KoEngineNative::SetAttribute(Ihandle* e, const char* name, const char* value) {
  koEngineSetAttribute(e, name, value);
}

char* KoEngineNative::GetAttribute(Ihandle* e, const char* name) { return koEngineGetAttribute(e, name); }

char* KoEngineNative::GetDefaultAttribute(Ihandle* e, const char* name) {
  return koEngineGetDefaultAttribute(e, name);
}

namespace {

// Whether the element lies below the element whose mapping is under way, so
// that its widgets go under that mapping's window. A script run from inside
// a mapping (a callback, a message box's loop) maps elements of its own,
// which take their window from their own dialog: a window of the other
// dialog would be kept by elements it does not hold, past its destruction.
bool InMappingUnderWay(const Ihandle* e) {
  return g_koMapping.parentWindow && g_koMapping.dialog && iupIsSelfOrAncestor(g_koMapping.dialog, e);
}

}  // namespace

int KoEngineNative::Map(Ihandle* e) {
  if (!e) return 0;
  const KoMappingScope outer;
  if (!koIsOneOf(e, {DIALOG_, COLOR_, IMAGE_, MENU_}) && !InMappingUnderWay(e)) {
    Ihandle* dialog = IupGetDialog(e);
    g_koMapping.dialog = dialog;
    g_koMapping.parentWindow = dialog ? dialog->native : nullptr;
  }
  if (e->iclass) return iupCpiMap(e, e->parent);
  CreateNative(e);
  return 0;
}

void KoEngineNative::CreateNative(Ihandle* e) {
  if (!e) return;
  const int x = e->x, y = e->y;
  const char* t = e->type;
  if (t == FILL_) {
    koTakeParentWindow(e);
  } else if (t == HBOX_ || t == VBOX_) {
    koTakeParentWindow(e);
    if (!e->native) return;
    koEachChild(e, koMap);
  } else if (t == LABEL_) {
    koCreateLabel(e, x, y);
  } else if (t == BUTTON_) {
    koCreateButton(e, x, y);
  } else if (t == TOGGLE_) {
    koCreateToggle(e, x, y);
  } else if (t == TEXT_) {
    koCreateText(e, x, y);
  } else if (t == MULTILINE_) {
    koCreateMultiline(e, x, y);
  } else if (t == LIST_) {
    koCreateList(e, x, y);
  } else if (t == CANVAS_) {
    koCreateCanvas(e, x, y);
  } else if (t == FRAME_) {
    koCreateFrame(e, x, y);
    if (e->firstchild) koMap(e->firstchild);
  } else if (t == DIALOG_) {
    MapDialog(e);
  } else if (t == ZBOX_) {
    MapZbox(e);
  } else if (t == RADIO_) {
    MapRadio(e);
  } else if (t == MENU_) {
    koCreateMenu(e);
  }
  // A colour element keeps its null native; other types make nothing.
}

void KoEngineNative::DestroyNative(Ihandle* e) {
  if (!Check(e != nullptr, __LINE__, "n")) return;
  UnmapOne(e);
}

void KoEngineNative::UnmapChildren(Ihandle* e) {
  if (e) UnmapTree(e);
}

void KoEngineNative::RemoveHotkeysOf(Ihandle* dialog, Ihandle* button) {
  if (!dialog || !button || !button->native) return;
  if (auto* window = dynamic_cast<GDialog*>(dialog->native)) window->RemoveHotkeysOf(button->native);
}

void KoEngineNative::LeaveMenu(Ihandle* menu, Ihandle* element) {
  if (!menu || !element) return;
  // A menu or submenu row opens its first child's widget, which goes with
  // that child: the row no longer leads to it.
  if (element->type == MENU_ && element->native && menu->native == element->native) {
    menu->native = nullptr;
    return;
  }
  // Only a widget made for the menu has rows of its children; a menu row
  // of another menu shows its first child's.
  Ihandle* inner = menu->firstchild;
  if (inner && inner->type == MENU_ && inner->native == menu->native) return;
  if (auto* widget = dynamic_cast<GKMenu*>(menu->native)) widget->RemoveRowsOf(element);
}

void KoEngineNative::GetFrameInsets(Ihandle* e, int insets[4]) {
  if (auto* panel = e ? dynamic_cast<GWindow*>(e->native) : nullptr) {
    for (int i = 0; i < 4; ++i) insets[i] = static_cast<int>(panel->margins[i]);
    return;
  }
  KoNative::GetFrameInsets(e, insets);
}

int KoEngineNative::ListHorizontalMargin(Ihandle* e) {
  if (auto* list = e ? dynamic_cast<GKTextListbox*>(e->native) : nullptr)
    return static_cast<int>(list->Box()->marginX);
  return 0;
}

void KoEngineNative::MapNewChildren(Ihandle* dialog) {
  if (dialog) IupMap(dialog);
}

void KoEngineNative::ResizeObjects(Ihandle* e) {
  const KoWalk walk;
  const KoQuietCommands quiet;
  Resize(e);
}
