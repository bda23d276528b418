#pragma once
// The pointer's road into the toolkit: the client shell gives a move or a
// button here when no window holds the capture, with x, y already in
// virtual-screen units, and runs the scripts' own handler when the answer is
// 0.
#include <cstdint>

#include "gk/widgets/virtualscreen.h"

// To the topmost shown, enabled dialog under the pointer (a modal one takes
// everything); 1 whenever a dialog takes the move.
int DispatchMouseMove(float x, float y, int32_t mods);
// The same search; a top-level dialog that is clicked is raised. A middle
// press while an edit has the focus pastes into it (character 22).
int DispatchMouseButton(int32_t code, float x, float y, int32_t mods);
