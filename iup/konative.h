#pragma once
// The native layer as the toolkit core reaches it: one installable table of
// the widget-side operations (attribute guard, setter and getters, global
// answers, mapping, unmapping, canvas size, default font size). The default
// table does nothing and refuses nothing, so the core runs without widgets;
// the native layer installs its own table when it starts. The core calls the
// operations under their ko* names below.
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
  // The native answer for a global attribute, null when it has none.
  virtual char* GetGlobal(const char* /*name*/) { return nullptr; }
  // Maps one element in the current mapping context.
  virtual int Map(Ihandle* /*element*/) { return 0; }
  // Creates the element's widget by its type.
  virtual void CreateNative(Ihandle* /*element*/) {}
  // Unmaps one element being destroyed.
  virtual void DestroyNative(Ihandle* /*element*/) {}
  // Unmaps a detached element's subtree, children first.
  virtual void UnmapChildren(Ihandle* /*element*/) {}
  // The mapped dialog drops every hotkey leading to the button's widget.
  virtual void RemoveHotkeysOf(Ihandle* /*dialog*/, Ihandle* /*button*/) {}
  // The natural size of a canvas, width and height in and out.
  virtual void NaturalSizeCanvas(Ihandle* /*element*/, int* /*width*/, int* /*height*/) {}
  // Sets the default font size the widgets and measurements use. Stand-in
  // until the native layer's fonts (the size-record choice, the default
  // font size and character width) replace it: the default table writes
  // only the window toolkit's default scroll-bar width.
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

// The window new widgets are created under: the toolkit's panels (GWindow)
// and drop-down lists (GKCombo) are made with it as their parent. Null
// outside a mapping.
inline GKWnd* CurrentMappingParent() { return g_koMapping.parentWindow; }

inline int koCanSetAttribute(Ihandle* e, const char* name) { return koNative().CanSetAttribute(e, name); }
inline void koSetAttribute(Ihandle* e, const char* name, const char* value) { koNative().SetAttribute(e, name, value); }
inline char* koGetAttribute(Ihandle* e, const char* name) { return koNative().GetAttribute(e, name); }
inline char* koGetDefaultAttribute(Ihandle* e, const char* name) { return koNative().GetDefaultAttribute(e, name); }
inline char* koGetGlobal(const char* name) { return koNative().GetGlobal(name); }
inline int koMap(Ihandle* e) { return koNative().Map(e); }
inline void koCreateNative(Ihandle* e) { koNative().CreateNative(e); }
inline void koDestroyNative(Ihandle* e) { koNative().DestroyNative(e); }
inline void koUnmapChildren(Ihandle* e) { koNative().UnmapChildren(e); }
inline void koRemoveHotkeysOf(Ihandle* dialog, Ihandle* button) { koNative().RemoveHotkeysOf(dialog, button); }
inline void koNaturalSizeCanvas(Ihandle* e, int* w, int* h) { koNative().NaturalSizeCanvas(e, w, h); }
inline void koSetDefaultFontSize(float size) { koNative().SetDefaultFontSize(size); }
