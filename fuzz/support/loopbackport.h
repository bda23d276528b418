#pragma once
// A UDP port on the loopback address that the targets' transports send to,
// so that nothing they send reaches anything else on the machine.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace kesfuzz {

// A loopback UDP port for the clients to send to, drained now and then.
class LoopbackPort {
 public:
  LoopbackPort() {
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      std::abort();
    m_port = ntohs(a.sin_port);
  }
  ~LoopbackPort() { ::close(m_socket); }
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

inline LoopbackPort& ServerPort() {
  static LoopbackPort port;
  return port;
}

}  // namespace kesfuzz
