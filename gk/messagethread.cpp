#include "gk/messagethread.h"

#include "gk/gkassert.h"
#include "platform/msgqueue.h"

namespace {
constexpr uint32_t kFirstUserMessage = 0x400;
}

uint32_t RunThreadWithMessageQueue(ThreadStartRecord* record) {
  // Looking at the queue, without taking anything, is what gives the thread
  // a queue that others can post to.
  plat::Message ignored;
  plat::PeekThreadMessage(ignored, kFirstUserMessage, kFirstUserMessage, false);
  if (!GK_ASSERT(record && record->startEvent)) return 0;
  record->startEvent->Set();
  uint32_t (*function)(void*) = record->function;
  void* argument = record->argument;
  if (!GK_ASSERT(function)) return 0;
  return function(argument);
}
