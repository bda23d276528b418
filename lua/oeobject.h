#pragma once
// Stand-in for world objects as script values (the class OEObject): a pushed
// object is an empty instance of the stand-in class that holds no reference
// and answers nothing. The object binding replaces this header and
// oeobject.cpp in place.
#include <lua.hpp>

class Object;

// Pushes the object as an OEObject value, or nil for null.
void PushOEObject(lua_State* L, Object* object);
