// Control classes: the class records, their defaults and registration, and
// the core's calls into them.
#include "iup/icpi.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

#include "gk/gkmalloc.h"
#include "iup/icheck.h"
#include "iup/ilayout.h"
#include "iup/iregistries.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "platform/cnames.h"

namespace {

// Each control class is a record of function slots, filled with defaults on creation and then
// changed slot by slot through the method names. The core's calls on an element go through its
// class's slots, or to the native layer when it has no class. An empty slot is skipped with a
// fixed result and does not fall back to the native layer. Defaults may lean on other slots: the
// natural size comes from getsize, so replacing GETSIZE alone changes it too. Records live in the
// class registry until iupCpiFreeClasses detaches the live elements and frees them.
int DefaultSetNaturalSize(Ihandle* e) {
  if (!e->iclass || !e->iclass->getsize) return 0;
  return e->iclass->getsize(e, &e->naturalw, &e->naturalh);
}

// The 0x40 and 0x80 bits release the width, 0x20 and 0x10 the height. With expand 0x40, a natural
// size of 50 by 20 and an offer of 200 by 100, the result is 200 by 20.
int DefaultSetCurrentSize(Ihandle* e, int w, int h) {
  e->currentw = (e->expand & (0x40 | 0x80)) ? w : e->naturalw;
  e->currenth = (e->expand & (0x20 | 0x10)) ? h : e->naturalh;
  return 0;
}

// Measures as a canvas, matching the element DefaultCreate makes.
int DefaultGetSize(Ihandle* e, int* w, int* h) {
  koNaturalSizeCanvas(e, w, h);
  return 0;
}

// Records the position without moving a native window.
void DefaultSetPosition(Ihandle* e, int x, int y) {
  e->x = x;
  e->y = y;
}

Ihandle* DefaultCreate(Iclass*, Ihandle**) { return IupCanvas(""); }

void DefaultNothing(Ihandle*) {}

// Returns 0 whatever koCreateNative does, so a class that must report a failed mapping needs its
// own MAP.
int DefaultMap(Ihandle* e, Ihandle*) {
  koCreateNative(e);
  return 0;
}

// These three lead to the functions used for elements without a class, so a class that overrides
// none of them treats attributes the same way.
void DefaultSetAttr(Ihandle* e, const char* name, const char* value) { koSetAttribute(e, name, value); }
char* DefaultGetAttr(Ihandle* e, const char* name) { return koGetAttribute(e, name); }
char* DefaultGetDefaultAttr(Ihandle* e, const char* name) { return koGetDefaultAttribute(e, name); }

// Case counts: "map" does not name the MAP slot.
bool Is(const char* method, const char* name) { return std::strcmp(method, name) == 0; }

bool CheckArguments(Iclass* iupCpiclass, const char* method) {
  return IUP_CHECK("icpi", iupCpiclass != NULL) && IUP_CHECK("icpi", method != NULL);
}

// The method slot of that name among those of the function's signature.
template <typename Fn>
int SetMethod(Iclass* iclass, const char* method, Fn function,
              std::initializer_list<std::pair<const char*, Fn Iclass::*>> slots) {
  // The function's type selects the overload and thereby the slots on offer; the name then picks
  // one of them. The result is 0 when a slot was set and 1 otherwise.
  if (!CheckArguments(iclass, method)) return 1;
  for (const auto& [name, slot] : slots) {
    if (Is(method, name)) {
      iclass->*slot = function;
      return 0;
    }
  }
  // A valid name with a function of another signature also ends here: "MAP" given an IclassSizeFn
  // returns 1 and leaves the record unchanged.
  return 1;
}

void FreeClass(Iclass* iclass) {
  if (!iclass) return;
  // The name is the record's own copy from gkstrdup. The format is the caller's pointer and is not
  // freed.
  std::free(iclass->name);
  delete iclass;
}

}  // namespace

Iclass* iupCpiCreateNewClass(const char* name, const char* format) {
  if (!IUP_CHECK("icpi", name != NULL)) return nullptr;
  Itable* classes = g_iupRegistries.classes;
  // A name already taken returns null and leaves the first class in place.
  if (!classes || iupTableGet(classes, name)) return nullptr;
  auto* iclass = new Iclass{};
  iclass->name = gkstrdup(name);
  // Only the pointer is kept, so the text must outlive the class.
  iclass->format = format;
  iclass->setnaturalsize = DefaultSetNaturalSize;
  iclass->setcurrentsize = DefaultSetCurrentSize;
  iclass->getsize = DefaultGetSize;
  iclass->setposition = DefaultSetPosition;
  iclass->create = DefaultCreate;
  iclass->destroy = DefaultNothing;
  iclass->map = DefaultMap;
  iclass->unmap = DefaultNothing;
  iclass->setattr = DefaultSetAttr;
  iclass->getattr = DefaultGetAttr;
  iclass->getdefaultattr = DefaultGetDefaultAttr;
  // The one slot without a default: it stays null until POPUP is set.
  iclass->popup = nullptr;
  iupTableSet(classes, name, iclass, IUP_STORE_POINTER);
  iupLexRegisterClass(name, iclass);
  return iclass;
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassSizeFn function) {
  return SetMethod(iclass, method, function, {{"SETNATURALSIZE", &Iclass::setnaturalsize}});
}

// Both methods take two integers and share a signature, so only the name tells them apart.
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassIntIntFn function) {
  return SetMethod(iclass, method, function, {{"SETCURRENTSIZE", &Iclass::setcurrentsize}, {"POPUP", &Iclass::popup}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassGetSizeFn function) {
  return SetMethod(iclass, method, function, {{"GETSIZE", &Iclass::getsize}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassPositionFn function) {
  return SetMethod(iclass, method, function, {{"SETPOSITION", &Iclass::setposition}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassCreateFn function) {
  return SetMethod(iclass, method, function, {{"CREATE", &Iclass::create}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassElementFn function) {
  return SetMethod(iclass, method, function, {{"DESTROY", &Iclass::destroy}, {"UNMAP", &Iclass::unmap}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassMapFn function) {
  return SetMethod(iclass, method, function, {{"MAP", &Iclass::map}});
}

int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassSetAttrFn function) {
  return SetMethod(iclass, method, function, {{"SETATTR", &Iclass::setattr}});
}

// GETDEFAULTATTR is the last resort: IupGetAttribute asks it after the getter and the table have
// both given null.
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassGetAttrFn function) {
  return SetMethod(iclass, method, function,
                   {{"GETATTR", &Iclass::getattr}, {"GETDEFAULTATTR", &Iclass::getdefaultattr}});
}

// Takes a literal nullptr, which would otherwise fit every function pointer overload equally well.
// It clears by name alone, so a new slot needs an entry here as well as in the overload of its
// signature. Clearing MAP, for example, makes iupCpiMap return 1.
int iupCpiSetClassMethod(Iclass* iclass, const char* method, std::nullptr_t) {
  if (!CheckArguments(iclass, method)) return 1;
  // The slots differ in type and can't share one member pointer type, so small functions do the
  // clearing.
  const std::pair<const char*, void (*)(Iclass*)> clears[] = {
      {"SETNATURALSIZE", [](Iclass* c) { c->setnaturalsize = nullptr; }},
      {"SETCURRENTSIZE", [](Iclass* c) { c->setcurrentsize = nullptr; }},
      {"GETSIZE", [](Iclass* c) { c->getsize = nullptr; }},
      {"SETPOSITION", [](Iclass* c) { c->setposition = nullptr; }},
      {"CREATE", [](Iclass* c) { c->create = nullptr; }},
      {"DESTROY", [](Iclass* c) { c->destroy = nullptr; }},
      {"MAP", [](Iclass* c) { c->map = nullptr; }},
      {"UNMAP", [](Iclass* c) { c->unmap = nullptr; }},
      {"SETATTR", [](Iclass* c) { c->setattr = nullptr; }},
      {"GETATTR", [](Iclass* c) { c->getattr = nullptr; }},
      {"GETDEFAULTATTR", [](Iclass* c) { c->getdefaultattr = nullptr; }},
      {"POPUP", [](Iclass* c) { c->popup = nullptr; }},
  };
  for (const auto& [name, clear] : clears) {
    if (Is(method, name)) {
      clear(iclass);
      return 0;
    }
  }
  return 1;
}

Iclass* iupCpiGetClass(const char* name) {
  if (!name || !g_iupRegistries.classes) return nullptr;
  return static_cast<Iclass*>(iupTableGet(g_iupRegistries.classes, name));
}

// Elements of a class that outlive the close (never put into a dialog) let
// go of their class first, so no later call reaches a freed record.
void iupCpiFreeClasses() {
  Itable* classes = g_iupRegistries.classes;
  if (!classes) return;
  // The records are gathered before anything is freed, since the walk still needs the table.
  std::vector<Iclass*> records;
  for (const void* key = iupTableFirst(classes); key; key = iupTableNext(classes))
    records.push_back(static_cast<Iclass*>(iupTableGetCurr(classes)));
  if (s_livehandles)
    for (Ihandle* e : *s_livehandles)
      if (e->iclass) e->iclass = nullptr;
  for (Iclass* iclass : records) FreeClass(iclass);
  iupTableDestroy(classes);
  // With the registry null, a second call does nothing, and later lookups and creations return
  // null.
  g_iupRegistries.classes = nullptr;
}

// A parent recorded for an element that has none must not be inside the
// element's own subtree: the way up would never end.
int iupCpiMap(Ihandle* element, Ihandle* parent) {
  if (!element) return 1;
  // A parent already recorded is kept, even when another is passed.
  if (!element->parent && parent) {
    bool inside = false;
    // If C lies in B and B in A, mapping A with parent C climbs from C to A and makes no link. An
    // element passed as its own parent is caught at the first step. Mapping goes on in both cases.
    for (Ihandle* n = parent; n && !inside; n = n->parent) inside = n == element;
    if (!inside) element->parent = parent;
  }
  if (element->iclass) return element->iclass->map ? element->iclass->map(element, parent) : 1;
  const KoMappingScope outer;
  g_koMapping.dialog = parent;
  // A null parent clears the dialog above but leaves parentWindow as it stands.
  if (parent) g_koMapping.parentWindow = parent->native;
  return koMap(element);
}

void iupCpiSetAttribute(Ihandle* element, const char* name, const char* value) {
  if (!element || !name) return;
  if (element->iclass) {
    // A class without a setter drops the call here; the value Set put in the table remains.
    if (element->iclass->setattr) element->iclass->setattr(element, name, value);
    return;
  }
  koSetAttribute(element, name, value);
}

int iupCpiSetNaturalSize(Ihandle* element) {
  if (!element) return 0;
  if (element->iclass) return element->iclass->setnaturalsize ? element->iclass->setnaturalsize(element) : 0;
  return iupSetNaturalSize(element);
}

// The element's Lua object is released in the state the binding runs; a
// reference of 0 is left alone, a negative one (no object) releases nothing.
// The attribute goes with the release: a slot released twice would put it
// on Lua's free list twice and hand it to two later objects.
void iupCpiDestroy(Ihandle* element) {
  if (!element) return;
  auto* L = reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"));
  // The attribute holds the reference plus one: a stored 8 releases 7, while a missing attribute
  // reads as 0 and gives -1.
  const int reference = IupGetInt(element, "iuplua_object_table") - 1;
  if (L && reference > 0) {
    luaL_unref(L, LUA_REGISTRYINDEX, reference);
    iupTableRemove(element->env, "iuplua_object_table");
  }
  // Runs after the Lua release, and also when there was no state or reference to release.
  if (element->iclass && element->iclass->destroy) element->iclass->destroy(element);
}

void iupLexRegisterClass(const char* name, Iclass* iclass) {
  if (!name || !iclass || !g_iupRegistries.ledClasses) return;
  // Registered under the lowered name, so "MyBox" is filed as "mybox".
  iupTableSet(g_iupRegistries.ledClasses, plat::CLowered(name).c_str(), iclass, IUP_STORE_POINTER);
}

// The name is looked up as given, without lowering, so callers pass it in lower case.
Iclass* iupLexGetClass(const char* name) {
  if (!name || !g_iupRegistries.ledClasses) return nullptr;
  return static_cast<Iclass*>(iupTableGet(g_iupRegistries.ledClasses, name));
}
