#pragma once
// A quit posted on the calling thread's queue, as the loops that pump the
// window outside the one that ends the run leave it: taken off the queue, so
// that it is no concern of the next test.
#include "platform/message.h"

namespace kestest {

// True when a quit was posted (it is taken).
inline bool TakePostedQuit() {
  plat::Message message;
  return plat::PeekWindowMessage(message, 0, plat::WM_QUIT, plat::WM_QUIT, true);
}

}  // namespace kestest
