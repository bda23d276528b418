#pragma once
// Reading attributes: inheritance, the kinds of names, booleans.
struct Ihandle;

// The element's own value, else for an inheritable name its parent's,
// recursively; null at the root.
char* iupGetInheritedAttribute(Ihandle* element, const char* name);
// 1 for "FONT" and "VISIBLE" (case ignored), else 0.
int iupIsInheritable(const char* name);
// 1 for the names whose values are pointers, not text (case ignored).
int iupIsPointerAttribute(const char* name);
// 1 for the names the toolkit writes for itself: an image's texture
// ("CACHED_TEXTURE"), a radio's last toggle ("WIN_LASTTOGGLE") and a
// dialog's last focused element ("LASTFOCUS_IUPWIN"), the last two kept as
// element references (iup/elementref.h) (case ignored).
int iupIsToolkitPointerAttribute(const char* name);
// 1 for "YES" or "ON", 0 for "NO" or "OFF" (case ignored), -1 otherwise.
int iupGetBoolean(Ihandle* element, const char* name);
