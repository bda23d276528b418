// The one table of the attributes that name another element.
#include "iup/konaming.h"

#include <cstring>

#include "gk/gkassert.h"
#include "iup/iup.h"

namespace {

constexpr KoNamingAttribute kNaming[] = {
    {"MENU", "dialog"},       {"PARENTDIALOG", "dialog"}, {"DEFAULTENTER", "dialog"},   {"DEFAULTESC", "dialog"},
    {"STARTFOCUS", "dialog"}, {"IMAGE", "label"},         {"VALUE", "zbox tabs radio"}, {"L:C", "matrix"},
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
