#pragma once
// The native layer as the toolkit core reaches it: one installable table of
// the widget-side operations (attribute guard, setter and getters, global
// answers, mapping, unmapping, measurements, default font size). The default
// table maps nothing and refuses nothing, so the core runs without widgets,
// and measures in the engine's fonts on the virtual screen; the native layer
// installs its own table when it starts. The core calls the operations under
// their ko* names below.
#include "iup/elementref.h"
#include "iup/icallback.h"
#include "iup/ihandle.h"

class GKWnd;

class KoNative {
 public:
  KoNative() = default;
  KoNative(const KoNative&) = delete;
  KoNative& operator=(const KoNative&) = delete;
  virtual ~KoNative() = default;

  // 1 allows setting the attribute on a mapped element, 0 refuses it.
  virtual int CanSetAttribute(Ihandle* /*element*/, const char* /*name*/) { return 1; }
  // The native setter: the element's widget follows the attribute (value null
  // when it was removed).
  virtual void SetAttribute(Ihandle* /*element*/, const char* /*name*/, const char* /*value*/) {}
  // The native getter's answer, null when it has none.
  virtual char* GetAttribute(Ihandle* /*element*/, const char* /*name*/) { return nullptr; }
  // The native default of the attribute, null when it has none.
  virtual char* GetDefaultAttribute(Ihandle* /*element*/, const char* /*name*/) { return nullptr; }
  // The native answer for a global attribute ("CURSORPOS", "SCREENSIZE",
  // "SCREENDEPTH"), null when it has none.
  virtual char* GetGlobal(const char* name);
  // Maps one element in the current mapping context.
  virtual int Map(Ihandle* /*element*/) { return 0; }
  // Creates the element's widget by its type.
  virtual void CreateNative(Ihandle* /*element*/) {}
  // Unmaps one element being destroyed.
  virtual void DestroyNative(Ihandle* /*element*/) {}
  // A mapped dialog is about to be destroyed, before its children go.
  virtual void DialogGoing(Ihandle* /*dialog*/) {}
  // Unmaps a detached element's subtree, children first.
  virtual void UnmapChildren(Ihandle* /*element*/) {}
  // The outermost destruction or detach has ended: the tree is whole again,
  // and what the unmapping put off (handing the focus on) may call out.
  virtual void UnmapDone() {}
  // The mapped dialog drops every hotkey leading to the button's widget.
  virtual void RemoveHotkeysOf(Ihandle* /*dialog*/, Ihandle* /*button*/) {}
  // The element leaves the menu (or submenu row): the menu's widget drops
  // its rows, and a row that opened the element's widget forgets it.
  virtual void LeaveMenu(Ihandle* /*menu*/, Ihandle* /*element*/) {}
  // Natural sizes of the built-in controls, width and height in and out:
  // each keeps what the element's own RASTERSIZE or SIZE gives and computes
  // only what that leaves at 0.
  virtual void NaturalSizeCanvas(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeButton(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeLabel(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeToggle(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeList(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeText(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeMultiline(Ihandle* element, int* width, int* height);
  virtual void NaturalSizeFrame(Ihandle* element, int* width, int* height);
  // Answers which dimensions it fixed: 1 width, 2 height, or-ed.
  virtual int NaturalSizeDialog(Ihandle* element, int* width, int* height);
  // A dialog's decoration: border, and border with title bar and menu bar.
  virtual int GetDialogBorderWidth(Ihandle* element);
  virtual int GetDialogBorderHeight(Ihandle* element);
  // A frame's insets, left, top, right, bottom.
  virtual void GetFrameInsets(Ihandle* element, int insets[4]);
  // A plain list widget's horizontal text margin; 0 without a widget.
  virtual int ListHorizontalMargin(Ihandle* /*element*/) { return 0; }
  // Measures the text in the element's font: a zero width becomes the text's
  // width; a given width lays the text out in it; a zero height becomes the
  // height of its lines. Nothing when the width is given and the height is
  // absent or given.
  virtual void GetTextSize(Ihandle* element, const char* text, int* width, int* height, int wrap);
  // The character width and height of the element's FONT.
  virtual void GetCharSize(Ihandle* element, int* width, int* height);
  // Maps the children added to a mapped dialog since it was mapped.
  virtual void MapNewChildren(Ihandle* /*dialog*/) {}
  // Moves and sizes the widgets of the dialog to its laid-out rectangles.
  virtual void ResizeObjects(Ihandle* /*dialog*/) {}
  // Sets the requested default font size and the window toolkit's default
  // scroll-bar width, then picks the default font's size record for it: the
  // default font size and character width follow.
  virtual void SetDefaultFontSize(float size);
};

// Installs the table (null puts the default back); returns the one before.
// The table must outlive its installation.
KoNative* koInstallNative(KoNative* table);
// The table in use.
KoNative& koNative();

// The mapping context: valid only while a mapping runs.
struct KoMappingContext {
  Ihandle* dialog;      // the dialog being mapped
  GKWnd* parentWindow;  // the widget new widgets are created under
};
extern KoMappingContext g_koMapping;

// Keeps the mapping context of its construction and puts it back at its
// end, for a step that maps with a context of its own. The saved dialog is
// held by reference: a context whose dialog went meanwhile, or whose window
// is no longer the widget the dialog had, comes back empty rather than
// naming a window that may be freed.
class KoMappingScope {
 public:
  KoMappingScope();
  ~KoMappingScope();
  KoMappingScope(const KoMappingScope&) = delete;
  KoMappingScope& operator=(const KoMappingScope&) = delete;

 private:
  KoMappingContext m_saved;
  ElementRef m_dialog;
  GKWnd* m_dialogWindow;
  bool m_tracked;
};

// The window new widgets are created under: the toolkit's panels (GWindow)
// and drop-down lists (GKCombo) are made with it as their parent. Null
// outside a mapping.
inline GKWnd* CurrentMappingParent() { return g_koMapping.parentWindow; }
inline Ihandle* CurrentMappingDialog() { return g_koMapping.dialog; }

inline int koCanSetAttribute(Ihandle* e, const char* name) { return koNative().CanSetAttribute(e, name); }
inline void koSetAttribute(Ihandle* e, const char* name, const char* value) { koNative().SetAttribute(e, name, value); }
inline char* koGetAttribute(Ihandle* e, const char* name) { return koNative().GetAttribute(e, name); }
inline char* koGetDefaultAttribute(Ihandle* e, const char* name) { return koNative().GetDefaultAttribute(e, name); }
inline char* koGetGlobal(const char* name) { return koNative().GetGlobal(name); }
inline int koMap(Ihandle* e) { return koNative().Map(e); }
inline void koCreateNative(Ihandle* e) { koNative().CreateNative(e); }
inline void koDestroyNative(Ihandle* e) { koNative().DestroyNative(e); }
inline void koDialogGoing(Ihandle* dialog) { koNative().DialogGoing(dialog); }
inline void koUnmapChildren(Ihandle* e) { koNative().UnmapChildren(e); }
inline void koUnmapDone() { koNative().UnmapDone(); }
inline void koRemoveHotkeysOf(Ihandle* dialog, Ihandle* button) { koNative().RemoveHotkeysOf(dialog, button); }
inline void koLeaveMenu(Ihandle* menu, Ihandle* element) { koNative().LeaveMenu(menu, element); }
inline void koNaturalSizeCanvas(Ihandle* e, int* w, int* h) { koNative().NaturalSizeCanvas(e, w, h); }
inline void koSetDefaultFontSize(float size) { koNative().SetDefaultFontSize(size); }
inline void koNaturalSizeButton(Ihandle* e, int* w, int* h) { koNative().NaturalSizeButton(e, w, h); }
inline void koNaturalSizeLabel(Ihandle* e, int* w, int* h) { koNative().NaturalSizeLabel(e, w, h); }
inline void koNaturalSizeToggle(Ihandle* e, int* w, int* h) { koNative().NaturalSizeToggle(e, w, h); }
inline void koNaturalSizeList(Ihandle* e, int* w, int* h) { koNative().NaturalSizeList(e, w, h); }
inline void koNaturalSizeText(Ihandle* e, int* w, int* h) { koNative().NaturalSizeText(e, w, h); }
inline void koNaturalSizeMultiline(Ihandle* e, int* w, int* h) { koNative().NaturalSizeMultiline(e, w, h); }
inline void koNaturalSizeFrame(Ihandle* e, int* w, int* h) { koNative().NaturalSizeFrame(e, w, h); }
inline int koNaturalSizeDialog(Ihandle* e, int* w, int* h) { return koNative().NaturalSizeDialog(e, w, h); }
inline int koGetDialogBorderWidth(Ihandle* e) { return koNative().GetDialogBorderWidth(e); }
inline int koGetDialogBorderHeight(Ihandle* e) { return koNative().GetDialogBorderHeight(e); }
inline void koGetFrameInsets(Ihandle* e, int insets[4]) { koNative().GetFrameInsets(e, insets); }
inline void koGetTextSize(Ihandle* e, const char* text, int* w, int* h, int wrap) {
  koNative().GetTextSize(e, text, w, h, wrap);
}
inline void koGetCharSize(Ihandle* e, int* w, int* h) { koNative().GetCharSize(e, w, h); }
inline void koResizeObjects(Ihandle* dialog) { koNative().ResizeObjects(dialog); }
