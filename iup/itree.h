#pragma once
// The element record's own operations beyond the public tree functions.
#include "iup/ihandle.h"

// The most levels a tree of elements may have, from its root down to its
// deepest element. Far beyond any dialog, and shallow enough that the walks
// that recurse through a tree (layout, mapping, destruction, the text
// layout format's parser) stay well inside the stack: IupAppend refuses a
// child that would make a tree deeper.
inline constexpr int kIupMaxNesting = 256;

// A new element of type "unknown" with an empty attribute table, entered in
// the live-handle map.
Ihandle* iupCreateElement();
// The element's last child, null for a null element or one without children.
Ihandle* iupGetLastChild(Ihandle* element);
// Whether the ancestor is the element itself or one of its ancestors.
bool iupIsSelfOrAncestor(const Ihandle* ancestor, const Ihandle* element);
// The nearest "radio" from the toggle (itself included) up to its root.
Ihandle* iupGetRadio(Ihandle* toggle);
// Destroys every element left without a parent (with its subtree), until
// none is left: the toolkit's close uses it after the dialogs, so no element
// outlives the classes and registries it refers to.
void iupDestroyRootElements();
