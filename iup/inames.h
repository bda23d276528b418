#pragma once
// The name tables' part of an element's destruction.
struct Ihandle;

// Removes every name bound to the element and its own name entry.
void iupNamesForget(Ihandle* element);
