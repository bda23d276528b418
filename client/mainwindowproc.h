#pragma once
// The main window's procedure and the keyboard-layout table it reads.
#include <cstdint>

#include "platform/window.h"

intptr_t MainWindowProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Creates the table on first use, else empties it, then fills it from the
// current keyboard layout.
void BuildKeyboardLayoutTable();
// Frees the table (at the end of the run).
void FreeKeyboardLayoutTable();
