// Element attributes: set, store, forward, read with inheritance and
// defaults, list, and read as booleans and integers.
#include "iup/iattrib.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/konative.h"

namespace {

// Writes land in the element's own table first and are then passed on through iupCpiSetAttribute
// to its class or native widget. Reads start at the other end: the live value comes first, then
// the table with its inheritance, then the default. Listing, boolean and integer reads all go
// through IupGetAttribute, so they see that same order.
constexpr const char* kInheritable[] = {"FONT", "VISIBLE"};
// The game controls keep their private records under the names after
// "lua5_state_context": binary records, which read as text would run past
// their end.
constexpr const char* kPointerNames[] = {"CONID",
                                         "WID",
                                         "HFONT",
                                         "NATIVEPARENT",
                                         "PREVIEWDC",
                                         "HINSTANCE",
                                         "iuplua_object_table",
                                         "lua5_state_context",
                                         "TREE_DATA",
                                         "TABS_DATA",
                                         "sbox_internal_data",
                                         "__cbox_box",
                                         "MATRIX_DATA",
                                         "NAVMAP_DATA",
                                         "DATA",
                                         "CACHED_TEXTURE",
                                         "WIN_LASTTOGGLE",
                                         "LASTFOCUS_IUPWIN"};
// The toolkit's own pointers among them.
constexpr const char* kToolkitPointerNames[] = {"CACHED_TEXTURE", "WIN_LASTTOGGLE", "LASTFOCUS_IUPWIN"};

// The text IupGetAttributes hands out, kept until its next call.
std::string g_attributesText;

// A null value removes the table entry and is still forwarded, so the class or widget hears of the
// removal.
void Set(Ihandle* e, const char* name, const char* value, int32_t storeKind) {
  if (!e || !name) return;
  if (value) {
    // An element with a native side may refuse a name. The refusal comes before the table changes,
    // so the old value stays and nothing is forwarded.
    if (e->native && !koCanSetAttribute(e, name)) return;
    iupTableSet(e->env, name, const_cast<char*>(value), storeKind);
  } else {
    iupTableRemove(e->env, name);
  }
  // Comes after the table update, so a setter that reads the attribute back from the table finds
  // the new value.
  iupCpiSetAttribute(e, name, value);
}

}  // namespace

void IupSetAttribute(Ihandle* element, const char* name, const char* value) {
  Set(element, name, value, IUP_STORE_POINTER);
}

void IupStoreAttribute(Ihandle* element, const char* name, const char* value) {
  Set(element, name, value, IUP_STORE_STRING);
}

// Formats into a buffer of the text's own length.
void IupSetfAttribute(Ihandle* element, const char* name, const char* format, ...) {
  if (!element || !name || !format) return;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // For "%dx%d" with 10 and 20 the length is 5. The string holds 5 characters, and the size of 6
  // passed below lets the terminator fall on the string's own.
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // The text dies on return, so it is stored under the string kind, not the pointer kind.
  IupStoreAttribute(element, name, text.c_str());
}

char* IupGetAttribute(Ihandle* element, const char* name) {
  if (!element || !name) return nullptr;
  char* value = nullptr;
  // An element with a class never falls back to koGetAttribute here; with an empty getattr slot
  // the search goes straight on to the table.
  if (element->iclass)
    value = element->iclass->getattr ? element->iclass->getattr(element, name) : nullptr;
  else
    value = koGetAttribute(element, name);
  if (!value) value = iupGetInheritedAttribute(element, name);
  if (!value) {
    if (element->iclass)
      value = element->iclass->getdefaultattr ? element->iclass->getdefaultattr(element, name) : nullptr;
    else
      value = koGetDefaultAttribute(element, name);
  }
  return value;
}

char* iupGetInheritedAttribute(Ihandle* element, const char* name) {
  if (!name) return nullptr;
  const bool inheritable = iupIsInheritable(name);
  for (Ihandle* e = element; e; e = e->parent) {
    // Ancestors answer from their tables alone; their getters and defaults are not asked.
    if (char* value = static_cast<char*>(iupTableGet(e->env, name))) return value;
    if (!inheritable) break;
  }
  return nullptr;
}

int iupIsInheritable(const char* name) {
  if (!name) return 0;
  // iupStrEqualNoCase returns 0 for equal names, as strcmp does.
  for (const char* n : kInheritable)
    if (iupStrEqualNoCase(name, n) == 0) return 1;
  return 0;
}

int iupIsPointerAttribute(const char* name) {
  if (!name) return 0;
  for (const char* n : kPointerNames)
    if (iupStrEqualNoCase(name, n) == 0) return 1;
  return 0;
}

// A name added to this list belongs in kPointerNames too, or IupGetAttributes would print its
// value as text.
int iupIsToolkitPointerAttribute(const char* name) {
  if (!name) return 0;
  for (const char* n : kToolkitPointerNames)
    if (iupStrEqualNoCase(name, n) == 0) return 1;
  return 0;
}

// The names are taken first: a getter may change the table while it answers.
char* IupGetAttributes(Ihandle* element) {
  if (!element || !element->env) return nullptr;
  std::vector<std::string> names;
  // The walk's position is kept in the table itself, so the names are copied out before any getter
  // runs.
  for (const void* key = iupTableFirst(element->env); key; key = iupTableNext(element->env))
    names.emplace_back(static_cast<const char*>(key));
  g_attributesText.clear();
  for (const std::string& name : names) {
    const char* value = IupGetAttribute(element, name.c_str());
    // Two entries come out as A="1",B="2". A name whose value is null still appears, as A=""
    // unless it is a pointer name.
    if (!g_attributesText.empty()) g_attributesText += ',';
    g_attributesText += name;
    g_attributesText += "=\"";
    if (iupIsPointerAttribute(name.c_str())) {
      char pointer[32];
      std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(value));
      g_attributesText += pointer;
    } else if (value) {
      g_attributesText += value;
    }
    g_attributesText += '"';
  }
  return g_attributesText.data();
}

// The -1 covers both a missing value and an unknown word, and it is non-zero, so compare with 1 or
// 0 instead of testing for truth.
int iupGetBoolean(Ihandle* element, const char* name) {
  const char* value = IupGetAttribute(element, name);
  if (!value) return -1;
  if (iupStrEqualNoCase(value, "YES") == 0 || iupStrEqualNoCase(value, "ON") == 0) return 1;
  if (iupStrEqualNoCase(value, "NO") == 0 || iupStrEqualNoCase(value, "OFF") == 0) return 0;
  return -1;
}

int IupGetInt(Ihandle* element, const char* name) {
  const char* value = IupGetAttribute(element, name);
  if (!value) return 0;
  int number = 0;
  if (iupStrLeadingInt(value, &number, nullptr)) return number;
  // Case matters here, unlike in iupGetBoolean: "yes" gives 0 here and 1 there. A missing value
  // gives 0 as well, so it can't be told from a stored "0".
  return std::strcmp(value, "YES") == 0 || std::strcmp(value, "ON") == 0 ? 1 : 0;
}
