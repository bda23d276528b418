#pragma once
// The toolkit's public operations: elements and their tree, names,
// attributes, global attributes, the function registry, the creators and the
// toolkit's start and close. The toolkit runs on the thread that runs Lua and
// the frame loop; nothing here is locked.
#include <cstdint>

#include "iup/icallback.h"
#include "iup/ihandle.h"

#define IUP_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

// ---- start and close ----

// Creates the registries, the language and the toolkit's global attributes
// and hands the default font size to the native layer. Returns 0.
int IupOpen();
// The toolkit's half of the close: destroys every dialog of the dialog list,
// then frees the registries and the control classes. Elements never put into
// a dialog are left alone.
void IupClose();

// The language of the predefined dialogs; "ENGLISH" from IupOpen on unless a
// non-empty one was set before. The text is copied.
void IupSetLanguage(const char* language);
const char* IupGetLanguage();

// ---- the tree ----

// Links the child as the parent's last child. Null when either is null, when
// the child already has a parent, or when the child is the parent or one of
// its ancestors; nothing changes then.
Ihandle* IupAppend(Ihandle* parent, Ihandle* child);
// With a null child the parent's first child, otherwise the child's brother.
Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* child);
Ihandle* IupGetParent(Ihandle* element);
// The class name of a control-class element, else its type name.
const char* IupGetType(Ihandle* element);
// The dialog the element belongs to, itself included; a menu's dialog is the
// one whose "MENU" names it. Null when there is none.
Ihandle* IupGetDialog(Ihandle* element);
// Unlinks the element from its parent and unmaps its subtree.
void IupDetach(Ihandle* element);
// Destroys the element with its whole subtree.
void IupDestroy(Ihandle* element);

// ---- names ----

// Binds the name to the element (null unbinds it); returns the element the
// name was bound to before.
Ihandle* IupSetHandle(const char* name, Ihandle* element);
// The element bound to the name, null when none.
Ihandle* IupGetHandle(const char* name);
// The name last bound to the element, null when none.
const char* IupGetName(Ihandle* element);

// ---- attributes ----

// Stores the caller's pointer (null removes the name) and forwards the change
// to the control class or the native layer. On a mapped element a name the
// native layer refuses changes nothing.
void IupSetAttribute(Ihandle* element, const char* name, const char* value);
// The same with a private copy of the value.
void IupStoreAttribute(Ihandle* element, const char* name, const char* value);
// The formatted text stored as with IupStoreAttribute.
void IupSetfAttribute(Ihandle* element, const char* name, const char* format, ...) IUP_PRINTF_FORMAT(3, 4);
// The class's or the native layer's answer, else the own or inherited value,
// else the class's or the native layer's default.
char* IupGetAttribute(Ihandle* element, const char* name);
// Every own attribute as NAME="value", joined by ","; pointer attributes are
// printed as pointers. The text lives until the next call.
char* IupGetAttributes(Ihandle* element);
// Applies a list of NAME=value pairs separated by commas (values with blanks,
// commas or "=" between double quotes).
void IupSetAttributes(Ihandle* element, const char* text);
// The value as a decimal integer when it starts with one; else 1 for exactly
// "YES" or "ON"; else 0.
int IupGetInt(Ihandle* element, const char* name);

// ---- global attributes ----

void IupSetGlobal(const char* key, const char* value);
void IupStoreGlobal(const char* key, const char* value);
// The native layer's answer first ("CURSORPOS", "SCREENSIZE", ...), else the
// stored value.
char* IupGetGlobal(const char* key);

// ---- the function registry ----

// Registers the function under the name (null removes it); returns the
// function registered before.
Icallback IupSetFunction(const char* name, Icallback function);
// The function of the name; for an unregistered name the "iup-default"
// function, except for "iup-idle".
Icallback IupGetFunction(const char* name);

// ---- creators ----

Ihandle* IupDialog(Ihandle* child);
Ihandle* IupButton(const char* title, const char* action);
Ihandle* IupCanvas(const char* action);
Ihandle* IupToggle(const char* title, const char* action);
Ihandle* IupLabel(const char* title);
Ihandle* IupText(const char* action);
Ihandle* IupMultiLine(const char* action);
Ihandle* IupList(const char* action);
// One byte per pixel, width x height of them.
Ihandle* IupImage(uint32_t width, uint32_t height, const unsigned char* pixels);
Ihandle* IupColor(uint32_t red, uint32_t green, uint32_t blue);
Ihandle* IupItem(const char* title, const char* action);
Ihandle* IupSubmenu(const char* title, Ihandle* child);
// Boxes and menus take a null-terminated list of children. When a child
// already has a parent the new element is abandoned: null.
Ihandle* IupHbox(Ihandle* child, ...);
Ihandle* IupVbox(Ihandle* child, ...);
Ihandle* IupZbox(Ihandle* child, ...);
Ihandle* IupMenu(Ihandle* child, ...);
Ihandle* IupHboxv(Ihandle** children);
Ihandle* IupVboxv(Ihandle** children);
Ihandle* IupZboxv(Ihandle** children);
Ihandle* IupMenuv(Ihandle** children);
// A new element of the named type or control class (case ignored), with the
// null-terminated children; null when there is no such type.
Ihandle* IupCreatev(const char* name, Ihandle** children);
Ihandle* IupCreate(const char* name, Ihandle* child, ...);

// ---- layout ----

// Lays a mapped dialog out again (mapping children added since) and moves
// its widgets to the new rectangles; nothing for an unmapped dialog.
void IupRefresh(Ihandle* element);

// ---- layout files ----

// Reads a layout file (archives, then disk): creates its elements, applies
// their attribute lists and binds their names. Null when the whole file was
// read, else the message of the first error, "led(<file>): bad input at
// line <n> - <detail>\n", kept until the next load. Elements made before an
// error stay made.
char* IupLoad(const char* filename);
