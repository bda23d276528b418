#pragma once
// The entry of a thread that receives thread messages.
#include <cstdint>

#include "platform/sync.h"

// What the creator hands the new thread. It must stay valid for the thread's
// life: the entry reads the function and its argument only after it has set
// the start event.
struct ThreadStartRecord {
  uint32_t (*function)(void* argument) = nullptr;
  void* argument = nullptr;
  plat::Event* startEvent = nullptr;  // manual reset, unsignalled at first
};

// Gives the calling thread its message queue, sets the start event, then runs
// the function and gives its result as the thread's exit code. The creator
// waits for the start event before it posts anything, so no message is lost.
uint32_t RunThreadWithMessageQueue(ThreadStartRecord* record);
