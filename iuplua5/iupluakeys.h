#pragma once
// The named key codes the scripts compare the "k_any" codes with: 259
// constants from "K_exclam" to "K_mF12". The plain navigation and function
// keys are the window toolkit's own codes (0xF00 plus the virtual-key code);
// the others keep the toolkit's traditional values.
#include <lua.hpp>

#include <cstdint>

struct IupluaKey {
  const char* name;
  int32_t code;
};

// The constants in their order of registration, ended by a null name.
const IupluaKey* iupluaKeys();

// Sets every constant as a number in the current globals table (the table
// iup while a binding open runs).
void iupluaRegisterKeys(lua_State* L);
