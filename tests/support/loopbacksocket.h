#pragma once
// A socket bound to an IPv4 loopback port the system picks: what the test
// rigs hold, listen on, or keep others from.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kestest {

// The socket, of the type (which may carry SOCK_NONBLOCK; it is always
// closed on exec), with its port in *port; -1, nothing left open and errno
// saying why, when the machine has no port or descriptor to give.
// reuseAddress lets a listener take a port whose last connections still wait
// out their close.
inline int BindLoopback(int type, uint16_t* port, bool reuseAddress = false) {
  const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int on = 1;
  if (reuseAddress) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
    const int error = errno;
    ::close(s);
    errno = error;
    return -1;
  }
  if (port) *port = ntohs(a.sin_port);
  return s;
}

}  // namespace kestest
