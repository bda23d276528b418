#pragma once
// An object's state as it goes to the server and into the scene snapshot.
#include "wgafnet/msgbuf.h"

class Object;

// Room a state normally needs; a longer state makes the buffer grow.
constexpr int32_t kObjectStateBytes = 192;

// Rewrites buffer with the object's state (its WriteState), closed and with
// the read position at the first bit.
void WriteObjectState(Object& object, EventBuf& buffer);
