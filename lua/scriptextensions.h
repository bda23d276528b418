#pragma once
// What the layers above the scripting layer lay over the state InitLua
// makes, each at its fixed place in InitLua's order: the shell's global
// ResetIup (right after KillAllTimers), the toolkit binding's rows of the
// HUD (Game.Storm and the table radar, after the lcd rows), the toolkit's
// open (the last step of InitLua) and its close (ShutdownLua, before the
// state closes). The shell fills it at start-up, before the first InitLua
// (client/scripthooks.cpp).
//
// The table is one registration slot beside the other program-wide objects.
// A state made while none is installed (a tool's, a lower layer's test) gets
// an empty table iup and none of those names, and InitLua logs that it did.
// Game thread only.
#include <cstddef>
#include <lua.hpp>

struct ScriptTableRow {
  const char* table;
  const char* name;
  lua_CFunction function;
};

struct ScriptExtensions {
  lua_CFunction resetIup = nullptr;
  const ScriptTableRow* hudRows = nullptr;
  size_t hudRowCount = 0;
  void (*openToolkit)(lua_State* L) = nullptr;
  void (*closeToolkit)(lua_State* L) = nullptr;
};

// Installs the extensions (copied); null removes them.
void SetScriptExtensions(const ScriptExtensions* extensions);

// The extensions installed, null for none.
const ScriptExtensions* InstalledScriptExtensions();
