#pragma once
// The key state the window layer keeps, for its own source files only.
#include <cstdint>

#include "platform/msgqueue.h"

namespace plat::detail {

// A key or button went down or up now (asynchronous state). Left/right
// variants also move their side-less key. Gives whether it was held before.
bool SetAsyncKey(uint32_t virtualKey, bool down);
// MK_* bits of the buttons and modifiers held now.
uint32_t MouseKeyFlags();
// The calling thread took this message from its queue: its key state
// follows the key and mouse messages it takes.
void NoteMessageTaken(const Message& message);

}  // namespace plat::detail
