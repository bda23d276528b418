// Global attributes, the function registry and the language.
#include <string>

#include "iup/icheck.h"
#include "iup/iregistries.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/konative.h"

namespace {

// Empty until set; IupOpen makes it "ENGLISH" when it is still empty.
std::string g_language;

void SetGlobal(const char* key, const char* value, int32_t storeKind) {
  if (!IUP_CHECK("ienv", key != NULL)) return;
  Itable* globals = g_iupRegistries.globals;
  if (!globals) return;
  if (value)
    iupTableSet(globals, key, const_cast<char*>(value), storeKind);
  else
    iupTableRemove(globals, key);
}

// The registry holds the functions as plain pointers.
void* AsPointer(Icallback f) { return reinterpret_cast<void*>(f); }
Icallback AsCallback(void* p) { return reinterpret_cast<Icallback>(p); }

}  // namespace

void IupSetGlobal(const char* key, const char* value) { SetGlobal(key, value, IUP_STORE_POINTER); }

void IupStoreGlobal(const char* key, const char* value) { SetGlobal(key, value, IUP_STORE_STRING); }

char* IupGetGlobal(const char* key) {
  if (!IUP_CHECK("ienv", key != NULL)) return nullptr;
  if (char* answer = koGetGlobal(key)) return answer;
  if (!g_iupRegistries.globals) return nullptr;
  return static_cast<char*>(iupTableGet(g_iupRegistries.globals, key));
}

Icallback IupSetFunction(const char* name, Icallback function) {
  Itable* functions = g_iupRegistries.functions;
  if (!name || !functions) return nullptr;
  Icallback before = AsCallback(iupTableGet(functions, name));
  if (function)
    iupTableSet(functions, name, AsPointer(function), IUP_STORE_POINTER);
  else
    iupTableRemove(functions, name);
  return before;
}

Icallback IupGetFunction(const char* name) {
  Itable* functions = g_iupRegistries.functions;
  if (!name || !functions) return nullptr;
  if (void* f = iupTableGet(functions, name)) return AsCallback(f);
  if (std::string_view(name) == "iup-idle") return nullptr;
  return AsCallback(iupTableGet(functions, "iup-default"));
}

void IupSetLanguage(const char* language) { g_language = language ? language : ""; }

const char* IupGetLanguage() { return g_language.c_str(); }

// IupOpen's part: the language stays as set before, unless it is empty.
void iupDefaultLanguage() {
  if (g_language.empty()) g_language = "ENGLISH";
}
