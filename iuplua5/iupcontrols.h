#pragma once
// The game's control classes as the toolkit's start-up registers them, and
// the tree's C interface for per-node attributes and user pointers. Each
// open registers its class once; a second call changes nothing. Game thread
// only.
#include <cstdint>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "iup/ihandle.h"

// "tree": a hierarchy of nodes on the engine's tree widget.
void IupTreeOpen();
// "tabs": pages in an inner zbox under a strip of tab buttons.
void IupTabsOpen();
// "sbox": one child beside a bar that drags the box's size.
void IupSboxOpen();
// "cbox": children at their own "CX" and "CY".
void IupCboxOpen();
// "progressbar": the engine's progress bar.
void IupProgressbarOpen();
// "joystick": one joystick axis with limits dragged by the mouse.
void IupJoystickOpen();
// "modelview": one mesh object shown turning in a window.
void IupModelviewOpen();
// "matrix": a grid of cells with line and column titles.
void IupMatrixOpen();
// The attribute name followed by "line:column" ("*" for -1), set through
// the class (the value is not kept) and read as IupGetAttribute reads it.
void IupMatSetAttribute(Ihandle* element, const char* name, int line, int column, const char* value);
char* IupMatGetAttribute(Ihandle* element, const char* name, int line, int column);
// "navmap": a navigation map in a canvas element.
void IupNavmapOpen();
// "radar": the HUD's blips, or an arrow to the target, over a background.
void IupRadarOpen();

// What the scripts' iup.ProjectPoint, iup.SetPosition and iup.SetOrientation
// do. They act only on model view elements with a shown object: otherwise
// ProjectPoint answers false and leaves out alone, the others do nothing.
// The point is in the object's own coordinates; out is (screen x, screen y,
// depth). The orientation is stored as given, unnormalised.
bool IupModelviewProjectPoint(Ihandle* element, const Float3& point, Float3* out);
void IupModelviewSetPosition(Ihandle* element, const Float3& position);
void IupModelviewSetOrientation(Ihandle* element, const Quat& orientation);

// The attribute name followed by the decimal id, set (by pointer, or as a
// copy with Store) and read as IupSetAttribute, IupStoreAttribute and
// IupGetAttribute do. Nothing or null for a null element or name.
void IupTreeSetAttribute(Ihandle* element, const char* name, int id, const char* value);
void IupTreeStoreAttribute(Ihandle* element, const char* name, int id, const char* value);
char* IupTreeGetAttribute(Ihandle* element, const char* name, int id);
// The node's user pointer (a negative id: the current node). Set answers 1,
// and 0 for an element that is not a tree; nothing is stored when no node
// has the id.
int IupTreeSetUserId(Ihandle* element, int id, void* userid);
void* IupTreeGetUserId(Ihandle* element, int id);
// The first node holding the pointer, -1 when none.
int IupTreeGetId(Ihandle* element, void* userid);
