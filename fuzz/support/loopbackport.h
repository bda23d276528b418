#pragma once
// A UDP port on the loopback address that the targets' transports send to,
// so that nothing they send reaches anything else on the machine.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fuzz/support/socketshortage.h"
#include "tests/support/loopbacksocket.h"

namespace kesfuzz {

// A loopback UDP port for the clients to send to, drained now and then.
class LoopbackPort {
 public:
  LoopbackPort() = default;
  ~LoopbackPort() {
    if (m_socket >= 0) ::close(m_socket);
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;

  // Opens the port unless it is open; false while the machine has no
  // loopback port or open file to give (other programs hold them). Ends the
  // run at the process's own descriptor limit (socketshortage.h).
  bool Open() {
    if (m_socket >= 0) return true;
    uint16_t port = 0;
    m_socket = kestest::BindLoopback(SOCK_DGRAM | SOCK_NONBLOCK, &port);
    m_port = port;
    if (m_socket < 0) CheckShortage(errno, "the rig's server port");
    return m_socket >= 0;
  }
  int Port() const { return m_port; }
  int Socket() const { return m_socket; }
  // Everything waiting (a bounded number of datagrams: the socket's buffer
  // holds far fewer).
  void Drain() {
    uint8_t buffer[2048];
    for (int i = 0; i < 65536 && ::recv(m_socket, buffer, sizeof buffer, 0) >= 0; ++i) {
    }
  }

 private:
  int m_socket = -1;
  int m_port = 0;
};

// Whether a datagram socket holds a port of its own: its first send takes
// one, and fails when the machine has none to give.
inline bool HoldsAPort(int socket) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &n) != 0) return false;
  if (a.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in&>(a).sin_port != 0;
  return a.ss_family == AF_INET6 && reinterpret_cast<const sockaddr_in6&>(a).sin6_port != 0;
}

inline LoopbackPort& ServerPort() {
  static LoopbackPort port;
  return port;
}

}  // namespace kesfuzz
