#include "iup/inames.h"

#include <string>
#include <vector>

#include "iup/iregistries.h"
#include "iup/itable.h"
#include "iup/iup.h"

namespace {

void CountName(Ihandle* element, int delta) {
  if (!element) return;
  element->namecount += delta;
  if (element->namecount < 0) element->namecount = 0;
}

}  // namespace

Ihandle* IupSetHandle(const char* name, Ihandle* element) {
  Itable* names = g_iupRegistries.names;
  Itable* elements = g_iupRegistries.elements;
  if (!name || !names || !elements) return nullptr;
  Ihandle* before = static_cast<Ihandle*>(iupTableGet(names, name));
  if (element) {
    if (before != element) {
      CountName(before, -1);
      CountName(element, +1);
    }
    iupTableSet(names, name, element, IUP_STORE_POINTER);
    iupTableSet(elements, element, const_cast<char*>(name), IUP_STORE_STRING);
  } else if (before) {
    iupTableRemove(names, name);
    CountName(before, -1);
    // May free the text the caller named the element with: nothing reads
    // the name after this.
    iupTableRemove(elements, before);
  }
  return before;
}

Ihandle* IupGetHandle(const char* name) {
  if (!name || !g_iupRegistries.names) return nullptr;
  return static_cast<Ihandle*>(iupTableGet(g_iupRegistries.names, name));
}

const char* IupGetName(Ihandle* element) {
  if (!element || !g_iupRegistries.elements) return nullptr;
  return static_cast<const char*>(iupTableGet(g_iupRegistries.elements, element));
}

// A name rebound to another element stays with it; every name that still
// leads to this element goes, also one given before its latest name (the
// element table only remembers the latest), so no name is left leading to a
// destroyed element.
void iupNamesForget(Ihandle* element) {
  Itable* names = g_iupRegistries.names;
  Itable* elements = g_iupRegistries.elements;
  if (!element || !names || !elements) return;
  if (element->namecount > 0) {
    // Copies: removing an item frees its key text.
    std::vector<std::string> bound;
    for (const void* key = iupTableFirst(names); key; key = iupTableNext(names))
      if (iupTableGetCurr(names) == element) bound.emplace_back(static_cast<const char*>(key));
    for (const std::string& name : bound) iupTableRemove(names, name.c_str());
    element->namecount = 0;
  }
  iupTableRemove(elements, element);
}
