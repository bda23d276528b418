#pragma once
// The toolkit binding's part of what the shell lays over the script layer
// (lua/scriptextensions.h): the HUD's rows, Game.Storm then the table radar
// in their registration order, and the toolkit's open and close.
#include "lua/scriptextensions.h"

// Fills those fields of the extensions; the others stay as they are.
void AddToolkitScriptExtensions(ScriptExtensions& extensions);
