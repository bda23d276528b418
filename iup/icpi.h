#pragma once
// Control classes: the game's own controls plug into the toolkit through a
// record of methods that size, place, create, map and hold attributes of
// their elements. A new class starts with working defaults for each.
#include <cstddef>

#include "iup/ihandle.h"

struct Iclass;

using IclassSizeFn = int (*)(Ihandle* element);                                           // SETNATURALSIZE
using IclassIntIntFn = int (*)(Ihandle* element, int a, int b);                           // SETCURRENTSIZE, POPUP
using IclassGetSizeFn = int (*)(Ihandle* element, int* width, int* height);               // GETSIZE
using IclassPositionFn = void (*)(Ihandle* element, int x, int y);                        // SETPOSITION
using IclassCreateFn = Ihandle* (*)(Iclass* iclass, Ihandle** children);                  // CREATE
using IclassElementFn = void (*)(Ihandle* element);                                       // DESTROY, UNMAP
using IclassMapFn = int (*)(Ihandle* element, Ihandle* parent);                           // MAP
using IclassSetAttrFn = void (*)(Ihandle* element, const char* name, const char* value);  // SETATTR
using IclassGetAttrFn = char* (*)(Ihandle* element, const char* name);                    // GETATTR, GETDEFAULTATTR

struct Iclass {
  char* name;          // a private copy
  const char* format;  // the caller's: the text format's argument letters, or null
  IclassSizeFn setnaturalsize;
  IclassIntIntFn setcurrentsize;
  IclassGetSizeFn getsize;
  IclassPositionFn setposition;
  IclassCreateFn create;
  IclassElementFn destroy;
  IclassMapFn map;
  IclassElementFn unmap;
  IclassSetAttrFn setattr;
  IclassGetAttrFn getattr;
  IclassGetAttrFn getdefaultattr;
  IclassIntIntFn popup;
};

// A new class with the default methods, entered in the class table and the
// text format's class table; null for a null name or one already registered.
Iclass* iupCpiCreateNewClass(const char* name, const char* format);

// Sets the method of that name ("SETNATURALSIZE" ... "POPUP", exactly) when
// the function has the method's signature: 0 when set, 1 otherwise. Null
// clears the named method.
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassSizeFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassIntIntFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassGetSizeFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassPositionFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassCreateFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassElementFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassMapFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassSetAttrFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, IclassGetAttrFn function);
int iupCpiSetClassMethod(Iclass* iclass, const char* method, std::nullptr_t);

// The class registered under the name, null when none (or before IupOpen).
Iclass* iupCpiGetClass(const char* name);
// Frees every class record and the class table (toolkit close).
void iupCpiFreeClasses();

// Maps the element under the parent: a class element through its MAP, a
// built-in one through the native layer with the parent as mapping context.
int iupCpiMap(Ihandle* element, Ihandle* parent);
// The class's SETATTR, or the native setter for a built-in element.
void iupCpiSetAttribute(Ihandle* element, const char* name, const char* value);
// The class's SETNATURALSIZE (0 without one), or the built-in natural size.
int iupCpiSetNaturalSize(Ihandle* element);
// The per-element destroy hook: releases the element's Lua object and calls
// the class's DESTROY.
void iupCpiDestroy(Ihandle* element);

// Enters a class in the text format's class table under its lower-cased name.
void iupLexRegisterClass(const char* name, Iclass* iclass);
// The class of that lower-cased name in the text format's class table.
Iclass* iupLexGetClass(const char* name);
