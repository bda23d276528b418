#pragma once
// The native layer on engine widgets: the table that maps elements onto
// widgets of the window toolkit, registers each created widget (lookup
// entry, border, font, position, size, visibility, colours, focus and drag
// flags), places widgets after a layout and unmaps and destroys them. The
// shell installs it once the maps exist; the mapping context (konative.h)
// is set only while a mapping runs. Game thread only.
#include <cstdint>
#include <initializer_list>

#include "gk/widgets/cmdtarget.h"
#include "iup/ihandle.h"
#include "iup/konative.h"

class CmdTarget;
class GKWnd;

class KoEngineNative : public KoNative {
 public:
  int CanSetAttribute(Ihandle* element, const char* name) override;
  void SetAttribute(Ihandle* element, const char* name, const char* value) override;
  char* GetAttribute(Ihandle* element, const char* name) override;
  char* GetDefaultAttribute(Ihandle* element, const char* name) override;
  int Map(Ihandle* element) override;
  void CreateNative(Ihandle* element) override;
  void DestroyNative(Ihandle* element) override;
  // A focus inside the dialog goes nowhere until its destruction is over
  // (its children take it with them without a word), and then on.
  void DialogGoing(Ihandle* dialog) override;
  void UnmapChildren(Ihandle* element) override;
  void RemoveHotkeysOf(Ihandle* dialog, Ihandle* button) override;
  void LeaveMenu(Ihandle* menu, Ihandle* element) override;
  void GetFrameInsets(Ihandle* element, int insets[4]) override;
  int ListHorizontalMargin(Ihandle* element) override;
  void MapNewChildren(Ihandle* dialog) override;
  void ResizeObjects(Ihandle* element) override;
  // A focus that went with a destroyed dialog goes back to what held it
  // before the dialog's popup opened, or else to the topmost dialog left,
  // now that the destruction is over.
  void UnmapDone() override;
  void RefocusWhenDone(CmdTarget* back) {
    m_refocusDue = true;
    m_refocusBack = back;
  }

 private:
  bool m_refocusDue = false;
  CmdTargetRef m_refocusBack;
};

// The one engine table.
KoEngineNative& koEngineNative();

// Maps the element's tree: a mapped element only maps the children added
// since; an unmapped one is mapped, laid out and placed, and a dialog's
// MAP_CB runs. 0; 1 for a null element.
int IupMap(Ihandle* element);

// Enters the widget under the element and applies the common attributes.
void koRegisterWindow(Ihandle* element, GKWnd* widget, int x, int y);
// The element's native becomes the current mapping parent window.
void koTakeParentWindow(Ihandle* element);
// (x, y) from the origin of the widget's parent's client area.
void koPlaceWidget(GKWnd* widget, float x, float y, float width, float height);
// The client area's origin from the corner of a toolkit dialog window; (0, 0)
// for any other window.
void koGetDecorationOffset(GKWnd* window, float* left, float* top);
// Drops the widget's lookup entry and its element's animation.
void koUnregisterWindow(GKWnd* widget);
// 1 for the types whose element owns a widget.
int koHasNativeWidget(Ihandle* element);
// The own value, else an inheritable name's nearest ancestor's, else the
// native default: 1 YES/ON, 0 NO/OFF, -1 otherwise.
int koGetBooleanAttribute(Ihandle* element, const char* name);
// The lookup key of a widget: its command-target id.
const void* koWidgetKey(const GKWnd* widget);
// The element a widget (or any command target) was registered for, null
// when none.
Ihandle* koElementOfTarget(const CmdTarget* target);
// The element's callback of that name, null when it has none.
Icallback koGetCallback(Ihandle* element, const char* name);
// Calls the element's callback of that name with the arguments after the
// element; IUP_DEFAULT when it has none.
int koCallback(Ihandle* element, const char* name, std::initializer_list<Ivalue> args = {});

// While one lives, the toolkit itself maps, lays out or sets an attribute:
// an edit it scrolls meanwhile raises no CARET_CB, as the caret did not
// move by the player's hand, and no script runs in the middle of the work.
class KoQuietCommands {
 public:
  KoQuietCommands();
  ~KoQuietCommands();
  KoQuietCommands(const KoQuietCommands&) = delete;
  KoQuietCommands& operator=(const KoQuietCommands&) = delete;
};
bool koCommandsQuiet();

// WNDPROP_STYLE of new toggles: 256, 512 while a radio's child is mapped.
extern int32_t g_koToggleStyle;
// Hands out the numbers of menus and their items.
extern int32_t g_koMenuItemCounter;
