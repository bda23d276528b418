#pragma once
// A TCP listener on the loopback address on which a target plays the peer of
// its script's connection: one for the whole run. Every accepted connection
// ends with a reset, so no closed connection stays behind in TIME_WAIT on
// either side: a listener per input, closed in order, left one per input and
// ran the machine out of loopback ports within a minute, for this run and for
// every other program on the machine.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "fuzz/support/socketshortage.h"
#include "tests/support/loopbacksocket.h"

namespace kesfuzz {

// An accepted connection; reset when it goes.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(int socket = -1) : m_socket(socket) {}
  ~LoopbackPeer() { Reset(); }
  LoopbackPeer(LoopbackPeer&& other) noexcept : m_socket(other.m_socket) { other.m_socket = -1; }
  LoopbackPeer& operator=(LoopbackPeer&&) = delete;
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  bool Connected() const { return m_socket >= 0; }
  // What does not fit the connection's buffers at once is dropped: the peer
  // never waits on its script.
  void Send(std::string_view bytes) const {
    if (Connected() && !bytes.empty()) (void)::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // The end of what the peer sends, in order: the script reads the end of
  // the stream as it would from any peer.
  void EndSending() const {
    if (Connected()) ::shutdown(m_socket, SHUT_WR);
  }
  // Closes with a reset: nothing of the connection outlives it.
  void Reset() {
    if (m_socket < 0) return;
    AbortiveClose(m_socket);
    m_socket = -1;
  }

  static void AbortiveClose(int socket) {
    const linger now{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(socket);
  }

 private:
  int m_socket;
};

class LoopbackListener {
 public:
  LoopbackListener() = default;
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Opens the listener unless it is open; false while the machine has no
  // loopback port or open file to give (other programs hold them). Ends the
  // run at the process's own descriptor limit (socketshortage.h).
  bool Open() {
    if (m_socket >= 0) return true;
    m_socket = kestest::BindLoopback(SOCK_STREAM | SOCK_NONBLOCK, &m_port, true);
    if (m_socket >= 0 && ::listen(m_socket, kBacklog) == 0) return true;
    const int error = errno;
    Close();
    CheckShortage(error, "the peer's listener");
    return false;
  }
  uint16_t Port() const { return m_port; }

  // The next connection, waiting at most timeoutMs for it; an unconnected
  // peer when none came.
  LoopbackPeer Accept(int timeoutMs) {
    pollfd waiting{m_socket, POLLIN, 0};
    if (m_socket < 0 || ::poll(&waiting, 1, timeoutMs) != 1) return LoopbackPeer();
    return LoopbackPeer(TakeWaiting());
  }

  // Resets every connection still waiting to be accepted: one an input left
  // behind (or another program's) never becomes the next input's peer.
  void DropWaiting() {
    for (int i = 0; i < kBacklog * 4 && m_socket >= 0; ++i) {
      const int waiting = TakeWaiting();
      if (waiting < 0) return;
      LoopbackPeer::AbortiveClose(waiting);
    }
  }

  // Whether a new connection to the listener can be had now: false when the
  // machine is out of loopback ports or open files, which is no fault of a
  // script whose connection failed at once. Ends the run when the process
  // is at its own descriptor limit: the script's connection failed for
  // descriptors the process holds.
  bool CanConnect() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
      CheckShortage(errno, "a connection to the peer's listener");
      return false;
    }
    sockaddr_in a = LoopbackAddress(m_port);
    const bool started = ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS;
    const int error = errno;
    LoopbackPeer::AbortiveClose(probe);
    DropWaiting();
    if (!started) CheckShortage(error, "a connection to the peer's listener");
    return started;
  }

 private:
  static constexpr int kBacklog = 4;

  static sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  // A waiting connection, or -1 when none waits. A connection the process
  // has no descriptor left for would wait on, to become a later input's.
  int TakeWaiting() {
    const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0 && errno == EMFILE) DescriptorLimitReached("accepting a connection to the peer's listener");
    return connection;
  }
  void Close() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_port = 0;
  }

  int m_socket = -1;
  uint16_t m_port = 0;
};

}  // namespace kesfuzz
