#pragma once
// A loopback TCP port on which nothing listens, held while the object lives:
// a socket is bound to it and never listens, so every connection to it is
// refused and no other program can take the port meanwhile. A port that was
// merely free a moment ago can be taken by another program before the
// connection is tried, or become the connecting socket's own port, which
// then connects to itself. The same number is held on the IPv6 loopback
// address too where the machine has one.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "tests/support/loopbacksocket.h"

namespace kestest {

class RefusingPort {
 public:
  RefusingPort() {
    // A number free on both addresses: a few tries at most.
    for (int attempt = 0; attempt < kAttempts && m_port == 0; ++attempt) {
      Release();
      uint16_t port = 0;
      m_v4 = BindLoopback(SOCK_STREAM, &port);
      if (m_v4 < 0) continue;
      m_v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (m_v6 < 0) {
        m_port = port;  // no IPv6 here: nothing to hold there
        break;
      }
      const int only = 1;
      ::setsockopt(m_v6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
      sockaddr_in6 b{};
      b.sin6_family = AF_INET6;
      b.sin6_addr = in6addr_loopback;
      b.sin6_port = htons(port);
      if (::bind(m_v6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0) {
        m_port = port;
      } else if (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT) {
        ::close(m_v6);  // no IPv6 loopback here
        m_v6 = -1;
        m_port = port;
      }
    }
    if (m_port == 0) Release();
  }
  ~RefusingPort() { Release(); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // 0 when the machine had no port to give.
  uint16_t Port() const { return m_port; }

 private:
  static constexpr int kAttempts = 16;

  void Release() {
    if (m_v4 >= 0) ::close(m_v4);
    if (m_v6 >= 0) ::close(m_v6);
    m_v4 = m_v6 = -1;
  }

  int m_v4 = -1;
  int m_v6 = -1;
  uint16_t m_port = 0;
};

}  // namespace kestest
