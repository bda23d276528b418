#pragma once
// The callback handlers of the binding: C functions registered in the
// toolkit's function registry under names such as "button_action" that
// forward a toolkit callback to the Lua function iup.callbackhandler with
// the callback's short name, the element's Lua object and the callback's
// values, and read the answer as the callback's result. One handler per
// argument list, registered under many names. Game thread only.
#include <string>
#include <vector>

#include "iup/icallback.h"

struct IupluaHandlerName {
  std::string name;  // the registered name, e.g. "button_killfocus_cb"
  Icallback handler;
};

// Every registered name with its handler, in the order of the handler table.
const std::vector<IupluaHandlerName>& iupluaHandlerNames();

// The handler registered under the name, null for a name of no handler.
Icallback iupluaFindHandler(const char* name);

// Registers in the toolkit's function registry every handler whose name
// begins with the prefix and an underscore ("button" registers
// "button_action", "button_help_cb" ...), replacing earlier entries of those
// names. Returns how many it registered.
int iupluaRegisterHandlers(const char* prefix);
