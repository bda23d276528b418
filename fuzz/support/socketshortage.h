#pragma once
// Whether a rig's socket call on the loopback failed for want of what every
// program on the machine shares (the loopback's ports, the machine's table of
// open files): when other programs hold them all the input cannot run, and
// the lack is no fault of the target (SkipInput). The process's own limit of
// descriptors is not such a thing: nothing outside the process counts
// against it, so reaching it means the process holds descriptors it should
// have let go, a leak of the code under test most likely. That, and any
// other failure, ends the run with its reason instead of skipping inputs in
// another program's name.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fuzz/support/fault.h"

namespace kesfuzz {

// Ends the run: what (the call that failed) met the process's own limit of
// open descriptors.
[[noreturn]] inline void DescriptorLimitReached(const char* what) {
  Fault("descriptor limit reached: leak? (%s: the process holds as many descriptors as it may open; "
        "no other program counts against that limit)",
        what);
}

// Returns when error (the errno of a failed socket call) is the machine's
// shortage; ends the run otherwise. what names the call in the message.
inline void CheckShortage(int error, const char* what) {
  switch (error) {
    case EADDRINUSE:     // a bind to any port found none free
    case EADDRNOTAVAIL:  // a connection found no free port to leave from
    case EAGAIN:         // a datagram socket found no free port to take
    case ENFILE:         // the machine's table of open files is full
      return;
    case EMFILE:
      DescriptorLimitReached(what);
    default:
      Fault("%s failed: %s (not for want of a loopback port)", what, std::strerror(error));
  }
}

// For a rig whose code under test could not open a socket of the type
// (SOCK_STREAM or SOCK_DGRAM): true when the rig cannot have one either for
// the machine's shortage, so the input is skipped; false when one can be had
// now. Ends the run when the process is at its own limit.
inline bool NoSocketToBeHad(int type) {
  const int probe = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return false;
  }
  CheckShortage(errno, "a socket of the rig's own");
  return true;
}

}  // namespace kesfuzz
