/*
 * Wraps the Linux socket calls in an interface with Windows error numbers. Most functions return
 * -1 on failure and leave the number in a per-thread last error; StartSockets, StopSockets and
 * TakePendingError return the number itself. Sockets can be opened only while the start count is
 * above zero. Connect, accept, send and receive calls also tell the notification registry what
 * happened, so that it arms its events again, and CloseSocket removes the socket from it.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/socketnotify.h"

namespace plat {
namespace {

struct ErrnoMapping {
  int err;
  int code;
};

// The one translation from errno to the Windows numbers. Where Windows reports
// one condition under one number, the errno values of that condition share it
// (a non-blocking connect under way is "would block" there).
constexpr ErrnoMapping kErrnoTable[] = {
    {EINTR, kSockErrInterrupted},
    {EACCES, kSockErrAccess},
    {EPERM, kSockErrAccess},
    {EFAULT, kSockErrFault},
    {EINVAL, kSockErrInvalid},
    {EMFILE, kSockErrTooManyOpen},
    {ENFILE, kSockErrTooManyOpen},
    {EWOULDBLOCK, kSockErrWouldBlock},
    {EAGAIN, kSockErrWouldBlock},
    {EINPROGRESS, kSockErrWouldBlock},
    {EALREADY, kSockErrAlready},
    {ENOTSOCK, kSockErrNotSocket},
    {EBADF, kSockErrNotSocket},
    {EDESTADDRREQ, kSockErrDestAddrRequired},
    {EMSGSIZE, kSockErrMessageSize},
    {EPROTOTYPE, kSockErrProtoType},
    {ENOPROTOOPT, kSockErrNoProtoOpt},
    {EPROTONOSUPPORT, kSockErrProtoNoSupport},
    {ESOCKTNOSUPPORT, kSockErrSockTypeNoSupport},
    {EOPNOTSUPP, kSockErrOpNotSupported},
    {EAFNOSUPPORT, kSockErrAfNoSupport},
    {EADDRINUSE, kSockErrAddrInUse},
    {EADDRNOTAVAIL, kSockErrAddrNotAvailable},
    {ENETDOWN, kSockErrNetDown},
    {ENETUNREACH, kSockErrNetUnreachable},
    {ENETRESET, kSockErrNetReset},
    {ECONNABORTED, kSockErrConnAborted},
    {ECONNRESET, kSockErrConnReset},
    {EPIPE, kSockErrConnReset},
    {ENOBUFS, kSockErrNoBuffers},
    {ENOMEM, kSockErrNoBuffers},
    {EISCONN, kSockErrIsConnected},
    {ENOTCONN, kSockErrNotConnected},
    {ESHUTDOWN, kSockErrShutdown},
    {ETIMEDOUT, kSockErrTimedOut},
    {ECONNREFUSED, kSockErrConnRefused},
    {EHOSTDOWN, kSockErrHostDown},
    {EHOSTUNREACH, kSockErrHostUnreachable},
};

// Each thread has its own, so a failure on one thread can't hide another's. Successful calls don't
// reset it: it means something only right after a failure.
thread_local int t_lastError = 0;

// Guards the fault settings and makes checking and changing the count one step. The count is
// atomic as well, so that Started and SocketsStartCount can read it without the lock.
std::mutex g_startLock;
std::atomic<int> g_startCount{0};
int g_faultError = 0;
// Reported by StartSockets as the version even when no fault is set.
SocketsVersion g_faultVersion{2, 0};

int FailWithErrno() {
  t_lastError = SocketErrorFromErrno(errno);
  return -1;
}

// For failures that no errno describes. The -1 also serves as the failed handle of OpenSocket and
// Accept.
int Fail(int code) {
  t_lastError = code;
  return -1;
}

bool Started() { return g_startCount.load(std::memory_order_acquire) > 0; }

int SetIntOption(SocketHandle socket, int level, int name, int value) {
  if (::setsockopt(socket, level, name, &value, sizeof(value)) != 0) return FailWithErrno();
  return 0;
}

}  // namespace

// Zero stays zero, so "no error" survives the translation. EPIPE becomes kSockErrConnReset through
// the table; EIO (5) is not in it and becomes kSockErrUnmappedBase + 5, from which ErrorText can
// get the errno back.
int SocketErrorFromErrno(int err) {
  if (err == 0) return 0;
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m.code;
  }
  return kSockErrUnmappedBase + err;
}

int LastSocketError() { return t_lastError; }
void SetLastSocketError(int code) { t_lastError = code; }

int StartSockets(SocketsVersion requested, SocketsInfo* info) {
  std::lock_guard<std::mutex> guard(g_startLock);
  // A set fault comes before the version check. Either refusal leaves info and the count
  // untouched.
  if (g_faultError != 0) return g_faultError;
  // Only the major number counts: a request for 1.1 is refused, one for 2.2 accepted.
  if (requested.major < 2) return kSockErrInvalid;
  if (info) {
    info->version = g_faultVersion;
    info->highVersion = g_faultVersion;
  }
  g_startCount.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

// Undoes one StartSockets, so three starts need three stops. Sockets still open are not closed.
// Because the lock covers both the check and the subtraction, two threads stopping at once can't
// take the count below zero.
int StopSockets() {
  std::lock_guard<std::mutex> guard(g_startLock);
  if (g_startCount.load(std::memory_order_acquire) <= 0) {
    t_lastError = kSockErrNotInitialised;
    return kSockErrNotInitialised;
  }
  g_startCount.fetch_sub(1, std::memory_order_acq_rel);
  return 0;
}

int SocketsStartCount() { return g_startCount.load(std::memory_order_acquire); }

// Both values change under one lock, so StartSockets can't see a new error with an old version. An
// error of 0 lets starts succeed again.
void SetSocketStartupFault(int error, SocketsVersion highVersion) {
  std::lock_guard<std::mutex> guard(g_startLock);
  g_faultError = error;
  g_faultVersion = highVersion;
}

void ClearSocketStartupFault() { SetSocketStartupFault(0, SocketsVersion{2, 0}); }

int NativeAddressFamily(AddressFamily family) {
  switch (family) {
    case AddressFamily::kIPv4:
      return AF_INET;
    case AddressFamily::kIPv6:
      return AF_INET6;
    default:
      // AF_UNSPEC lets getaddrinfo answer with both families when ResolveHost passes it on.
      return AF_UNSPEC;
  }
}

AddressFamily AddressFamilyFromNative(int family) {
  if (family == AF_INET) return AddressFamily::kIPv4;
  if (family == AF_INET6) return AddressFamily::kIPv6;
  return AddressFamily::kUnspecified;
}

int NativeSocketType(SocketType type) { return type == SocketType::kStream ? SOCK_STREAM : SOCK_DGRAM; }

SocketAddress SocketAddress::IPv4(uint32_t hostOrderAddress, uint16_t port) {
  SocketAddress a;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(hostOrderAddress);
  std::memcpy(a.storage, &sin, sizeof(sin));
  a.length = sizeof(sin);
  return a;
}

SocketAddress SocketAddress::IPv4Loopback(uint16_t port) { return IPv4(INADDR_LOOPBACK, port); }
SocketAddress SocketAddress::IPv4Any(uint16_t port) { return IPv4(INADDR_ANY, port); }

// Flow information and scope stay zero from the initialiser, which matters because SameEndpoint
// compares both.
SocketAddress SocketAddress::IPv6Loopback(uint16_t port) {
  SocketAddress a;
  sockaddr_in6 sin6{};
  sin6.sin6_family = AF_INET6;
  sin6.sin6_port = htons(port);
  sin6.sin6_addr = in6addr_loopback;
  std::memcpy(a.storage, &sin6, sizeof(sin6));
  a.length = sizeof(sin6);
  return a;
}

SocketAddress SocketAddress::FromNative(const void* address, uint32_t length) {
  SocketAddress a;
  // An address that is null, empty or too long for storage gives a default SocketAddress, never a
  // cut-off one.
  if (!address || length == 0 || length > sizeof(a.storage)) return a;
  std::memcpy(a.storage, address, length);
  a.length = length;
  return a;
}

AddressFamily SocketAddress::Family() const {
  // Too short to hold even the family field, so the field must not be read.
  if (length < sizeof(sa_family_t)) return AddressFamily::kUnspecified;
  return AddressFamilyFromNative(reinterpret_cast<const sockaddr*>(storage)->sa_family);
}

uint16_t SocketAddress::Port() const {
  switch (Family()) {
    case AddressFamily::kIPv4:
      return ntohs(reinterpret_cast<const sockaddr_in*>(storage)->sin_port);
    case AddressFamily::kIPv6:
      return ntohs(reinterpret_cast<const sockaddr_in6*>(storage)->sin6_port);
    default:
      return 0;
  }
}

// IPv4 and IPv6 are compared field by field, so padding such as sin_zero can't make equal
// endpoints differ. Values stay in network order, which is enough for equality.
bool SocketAddress::SameEndpoint(const SocketAddress& other) const {
  AddressFamily f = Family();
  if (f != other.Family()) return false;
  if (f == AddressFamily::kIPv4) {
    auto* a = reinterpret_cast<const sockaddr_in*>(storage);
    auto* b = reinterpret_cast<const sockaddr_in*>(other.storage);
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
  }
  if (f == AddressFamily::kIPv6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(storage);
    auto* b = reinterpret_cast<const sockaddr_in6*>(other.storage);
    // The scope counts: the same link-local address on two interfaces is two endpoints.
    return a->sin6_port == b->sin6_port && a->sin6_flowinfo == b->sin6_flowinfo &&
           a->sin6_scope_id == b->sin6_scope_id && std::memcmp(&a->sin6_addr, &b->sin6_addr, 16) == 0;
  }
  // Neither IPv4 nor IPv6: equal only when length and all bytes agree.
  return length == other.length && std::memcmp(storage, other.storage, length) == 0;
}

std::string SocketAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  std::string out;
  switch (Family()) {
    case AddressFamily::kIPv4:
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage)->sin_addr, text, sizeof(text));
      out.append(text);
      break;
    case AddressFamily::kIPv6:
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage)->sin6_addr, text, sizeof(text));
      out.append("[").append(text).append("]");
      break;
    default:
      return out;
  }
  out.append(":").append(std::to_string(Port()));
  return out;
}

SocketHandle OpenSocket(AddressFamily family, SocketType type, int protocol) {
  if (!Started()) return Fail(kSockErrNotInitialised);
  // SOCK_CLOEXEC marks the descriptor in the same step that creates it, so a program started from
  // another thread, such as the xdg-open of OpenWithShell, can't inherit it in between.
  int s = ::socket(NativeAddressFamily(family), NativeSocketType(type) | SOCK_CLOEXEC, protocol);
  if (s < 0) return FailWithErrno();
  return s;
}

int OpenSocketPair(SocketHandle out[2]) {
  if (!out) return Fail(kSockErrFault);
  // Set before anything else can fail, so on failure the caller never finds stale handles in the
  // array.
  out[0] = out[1] = kInvalidSocket;
  if (!Started()) return Fail(kSockErrNotInitialised);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return FailWithErrno();
  out[0] = fds[0];
  out[1] = fds[1];
  return 0;
}

int CloseSocket(SocketHandle socket) {
  if (socket < 0) return Fail(kSockErrNotSocket);
  // The registration goes first: once the descriptor is closed its number
  // may be handed to another socket at once.
  CancelSocketNotifications(socket);
  if (::close(socket) != 0) return FailWithErrno();
  return 0;
}

int SetNonBlocking(SocketHandle socket, bool on) {
  // The flags are read first so that only O_NONBLOCK changes and the others are kept.
  int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) return FailWithErrno();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(socket, F_SETFL, flags) != 0) return FailWithErrno();
  return 0;
}

int SetReuseAddress(SocketHandle socket, bool on) { return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, on); }
int SetKeepAlive(SocketHandle socket, bool on) { return SetIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, on); }

// Linux takes these times in whole seconds, so milliseconds are rounded up and held within 1 to
// 32767: 1500 gives 2, 0 gives 1, 40000000 gives 32767. They have an effect only while
// SetKeepAlive is on.
int SetKeepAliveTiming(SocketHandle socket, uint32_t idleMs, uint32_t intervalMs) {
  auto seconds = [](uint32_t ms) {
    // Adding the remainder after the division can't overflow, as ms + 999 could near the top of
    // the range.
    uint32_t s = ms / 1000 + (ms % 1000 != 0);
    return static_cast<int>(s < 1 ? 1 : (s > 32767 ? 32767 : s));
  };
  // If the interval below then fails, the idle time has already been changed.
  if (SetIntOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, seconds(idleMs)) != 0) return -1;
  return SetIntOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, seconds(intervalMs));
}

int Bind(SocketHandle socket, const SocketAddress& address) {
  if (::bind(socket, reinterpret_cast<const sockaddr*>(address.storage), address.length) != 0) return FailWithErrno();
  return 0;
}

int Listen(SocketHandle socket, int backlog) {
  if (::listen(socket, backlog) != 0) return FailWithErrno();
  return 0;
}

int Connect(SocketHandle socket, const SocketAddress& address) {
  // Noted before the call, so that a thread collecting notifications can't meet the finished
  // connect before it is marked as pending.
  NoteSocketConnecting(socket);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(address.storage), address.length) != 0) {
    // On a non-blocking socket a connect under way also ends here, with kSockErrWouldBlock. That
    // is no refusal: the outcome comes later, as kFdConnect or through TakePendingError.
    return FailWithErrno();
  }
  return 0;
}

SocketHandle Accept(SocketHandle socket, SocketAddress* peer) {
  sockaddr_storage from{};
  socklen_t len = sizeof(from);
  // On Linux the accepted socket doesn't inherit O_NONBLOCK: it starts out blocking even when the
  // listener is not.
  int s = ::accept4(socket, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
  // Noted whether or not a connection came, so that a listener found empty is told of the next
  // one.
  NoteSocketAccepted(socket);
  if (s < 0) return FailWithErrno();
  if (peer) *peer = SocketAddress::FromNative(&from, len);
  return s;
}

namespace {

// getsockname or getpeername into a SocketAddress.
int QueryAddress(int (*query)(int, sockaddr*, socklen_t*), SocketHandle socket, SocketAddress* out) {
  sockaddr_storage address{};
  socklen_t len = sizeof(address);
  if (query(socket, reinterpret_cast<sockaddr*>(&address), &len) != 0) return FailWithErrno();
  if (out) *out = SocketAddress::FromNative(&address, len);
  return 0;
}

}  // namespace

int LocalAddress(SocketHandle socket, SocketAddress* out) { return QueryAddress(::getsockname, socket, out); }

int PeerAddress(SocketHandle socket, SocketAddress* out) { return QueryAddress(::getpeername, socket, out); }

// Reading SO_ERROR also clears it, so a second call normally gives 0. When the query itself fails,
// its own error is the result, and the last socket error is not touched.
int TakePendingError(SocketHandle socket) {
  int err = 0;
  socklen_t len = sizeof(err);
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return SocketErrorFromErrno(errno);
  return SocketErrorFromErrno(err);
}

int Send(SocketHandle socket, const void* data, size_t length) {
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, hence kSockErrConnReset, instead
  // of SIGPIPE. A stream may take less than asked: when 400 of 1000 bytes are reported, the caller
  // must send the other 600.
  ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL);
  if (n < 0) {
    // Errno is translated before the registry is called, so nothing done there can change the
    // error reported.
    int code = SocketErrorFromErrno(errno);
    // Only a refusal for lack of room arms the write event again; after other errors, waiting for
    // room would not help.
    if (code == kSockErrWouldBlock) NoteSocketSendBlocked(socket);
    return Fail(code);
  }
  return static_cast<int>(n);
}

int Recv(SocketHandle socket, void* buffer, size_t length) {
  // Arms the read event whatever recv answers. Since poll looks at what is waiting, bytes left
  // behind are told again: with 100 waiting and 40 read, the next round tells of the remaining 60.
  NoteSocketReceived(socket);
  ssize_t n = ::recv(socket, buffer, length, 0);
  if (n < 0) return FailWithErrno();
  // On a stream, 0 means that the peer has finished sending, provided length was not 0.
  return static_cast<int>(n);
}

int SendTo(SocketHandle socket, const void* data, size_t length, const SocketAddress& to) {
  ssize_t n = ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to.storage), to.length);
  if (n < 0) {
    int code = SocketErrorFromErrno(errno);
    if (code == kSockErrWouldBlock) NoteSocketSendBlocked(socket);
    return Fail(code);
  }
  return static_cast<int>(n);
}

int RecvFrom(SocketHandle socket, void* buffer, size_t length, SocketAddress* from) {
  NoteSocketReceived(socket);
  sockaddr_storage source{};
  socklen_t len = sizeof(source);
  // With MSG_TRUNC a datagram's full size is returned even when it doesn't fit: 1500 bytes into a
  // buffer of 512 give n = 1500, which the check below turns into kSockErrMessageSize. The first
  // 512 bytes are in the buffer all the same.
  ssize_t n = ::recvfrom(socket, buffer, length, MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &len);
  if (n < 0) return FailWithErrno();
  // Filled in before the size check, so the sender is known for a datagram that was too long as
  // well.
  if (from) *from = SocketAddress::FromNative(&source, len);
  if (static_cast<size_t>(n) > length) return Fail(kSockErrMessageSize);
  return static_cast<int>(n);
}

// The result counts conditions, not sockets, as select does: one socket ready for both reading and
// writing adds 2. Without items it only waits out the timeout.
int PollSockets(PollItem* items, size_t count, int timeoutMs) {
  if (count > 0 && !items) return Fail(kSockErrFault);
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    items[i].ready = 0;
    // A handle that is no descriptor at all fails the whole call, as select
    // does with a set entry that is not a socket.
    if (items[i].socket < 0) return Fail(kSockErrNotSocket);
    fds[i].fd = items[i].socket;
    fds[i].events =
        static_cast<short>(((items[i].want & kPollRead) ? POLLIN : 0) | ((items[i].want & kPollWrite) ? POLLOUT : 0));
  }
  int n;
  do {
    // Any negative timeout waits without limit. An interrupted call is repeated only when the
    // timeout is 0, because starting a longer wait afresh would stretch it; otherwise the caller
    // gets kSockErrInterrupted.
    n = ::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
  } while (n < 0 && errno == EINTR && timeoutMs == 0);
  if (n < 0) return FailWithErrno();
  int ready = 0;
  for (size_t i = 0; i < count; ++i) {
    short r = fds[i].revents;
    // A descriptor that is no longer open fails the whole call, like the negative handle above.
    if (r & POLLNVAL) return Fail(kSockErrNotSocket);
    // A hang-up or error counts as readable because a receive would then return at once with the
    // end or the error.
    if ((items[i].want & kPollRead) && (r & (POLLIN | POLLHUP | POLLERR))) {
      items[i].ready |= kPollRead;
      ++ready;
    }
    // An error counts as writable too, so that a failed connect wakes a caller waiting to write. A
    // hang-up alone does not.
    if ((items[i].want & kPollWrite) && (r & (POLLOUT | POLLERR))) {
      items[i].ready |= kPollWrite;
      ++ready;
    }
  }
  return ready;
}

}  // namespace plat
