#pragma once
// What the toolkit controls' fuzz targets share for steps that may destroy
// any of their elements: elements found by handle name before each use,
// callbacks that destroy their element or its dialog from inside its own
// raise, and the check that nothing destroyed is left behind.
#include <span>

#include "gk/widgets/windowdisposal.h"
#include "iup/iup.h"
#include "iup/komaps.h"

namespace kesfuzz {

// The element the name is bound to while it is alive, else null.
inline Ihandle* LiveHandle(const char* name) {
  Ihandle* e = IupGetHandle(name);
  return e && koIsLiveHandle(e) ? e : nullptr;
}

// "destroy-self" destroys the element that raises it, "destroy-dialog" that
// element's dialog.
inline void RegisterDestroyCallbacks() {
  IupSetFunction("destroy-self", [](Ihandle* self, std::span<const Ivalue>) {
    IupDestroy(self);
    return IUP_DEFAULT;
  });
  IupSetFunction("destroy-dialog", [](Ihandle* self, std::span<const Ivalue>) {
    IupDestroy(IupGetDialog(self));
    return IUP_DEFAULT;
  });
}

// Null while every widget the lookup names belongs to a live element and no
// widget waits for a disposal outside a dispatch, else what is wrong.
inline const char* DestroyedElementFault() {
  for (const auto& [widget, element] : *s_wndlookup)
    if (!koIsLiveHandle(element)) return "a widget of a destroyed element";
  if (!InWindowDispatch() && PendingWindowDisposals() != 0) return "a disposal waits outside a dispatch";
  return nullptr;
}

}  // namespace kesfuzz
