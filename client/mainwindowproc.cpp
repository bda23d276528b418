// Stand-in until the main window procedure is built: every message goes to
// the default procedure and there is no keyboard-layout table yet.
#include "client/mainwindowproc.h"

intptr_t MainWindowProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

void BuildKeyboardLayoutTable() {}

void FreeKeyboardLayoutTable() {}
