// The one table of the attributes that name another element.
#include "iup/konaming.h"

#include <cstring>

#include "gk/gkassert.h"
#include "iup/iup.h"

namespace {

// Read by a dialog: MENU, PARENTDIALOG, DEFAULTENTER, DEFAULTESC and
// STARTFOCUS; by a label: IMAGE; by a zbox, tabs or radio: VALUE; by a
// matrix: a cell's "line:column".
constexpr KoNamingAttribute kNaming[] = {
    {"MENU"}, {"PARENTDIALOG"}, {"DEFAULTENTER"}, {"DEFAULTESC"}, {"STARTFOCUS"}, {"IMAGE"}, {"VALUE"}, {"L:C"},
};

bool Listed(const char* attribute) {
  for (const KoNamingAttribute& a : kNaming)
    if (std::strcmp(a.name, attribute) == 0) return true;
  return false;
}

}  // namespace

std::span<const KoNamingAttribute> koNamingAttributes() { return kNaming; }

Ihandle* koNamedElement(const char* attribute, const char* name) {
  GK_ASSERT(attribute && Listed(attribute));
  return name ? IupGetHandle(name) : nullptr;
}
