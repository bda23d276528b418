#pragma once
// Objects the scripts place into the local world without the server hearing
// of them: temporary entities (a class at a pose) and temporary objects (a
// class with a full object state), read from an EventBuffer in the game's
// coding so that scripts can forward parts of received events unchanged.
#include <lua.hpp>

class EncodeBuffer;

// Reads a temporary entity record and adds its object to the world, not
// networked; false for a truncated record, an unknown class or no engine.
bool CreateTempEntity(EncodeBuffer& record);
// The same for a temporary object record with its embedded state.
bool CreateTempObject(EncodeBuffer& record);
// Removes the object of the owner and serial read from the record; false
// when they cannot be read or nothing was removed.
bool DeleteTempObject(EncodeBuffer& record);

// OE.CreateTempEntity, OE.CreateTempObject, OE.DeleteTempObject.
int LuaCreateTempEntity(lua_State* L);
int LuaCreateTempObject(lua_State* L);
int LuaDeleteTempObject(lua_State* L);
