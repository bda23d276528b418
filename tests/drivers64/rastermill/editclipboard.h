#pragma once
// An edit field typing Ctrl-C, for the tests that cannot include the
// toolkit's headers beside the X11 ones (both name KeyCode).
#include <cstdint>

class GKGL;

namespace rmtest {

// A focused edit holding text, on a render supervisor over the driver, is
// given Ctrl-C; answers what the edit answered.
int32_t CopyFromEditWithCtrlC(GKGL* driver, const char* text);

}  // namespace rmtest
