/*
 * Remembers which window wants to hear of which socket events, and polls those sockets without
 * waiting to see what has come about. An event is armed, told once and thereby disarmed; the Note
 * functions, called from the socket layer's own connect, accept, send and receive calls, arm it
 * again. The registry and the hand-over queue have a lock each, and no function here holds both.
 */
#include "platform/socketnotify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

struct Registration {
  uintptr_t window = 0;
  uint32_t message = 0;
  uint32_t mask = 0;
  // Events still to be told, a subset of mask: the Note functions add only bits that mask
  // contains.
  uint32_t armed = 0;
  bool stream = false;
  bool connected = false;       // a stream socket known to have a peer
  bool connectPending = false;  // a connect was started and not yet told
};

std::mutex g_registryLock;
std::unordered_map<SocketHandle, Registration> g_registry;
// Lets the socket layer's hooks skip the lock while nothing is registered.
std::atomic<size_t> g_registered{0};

std::mutex g_queueLock;
std::deque<SocketNotification> g_queue;

// Runs fn under the registry lock, so fn must not call anything that takes this lock again. For an
// unregistered socket fn is not run.
template <typename Fn>
void WithRegistration(SocketHandle socket, Fn fn) {
  if (g_registered.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> guard(g_registryLock);
  auto it = g_registry.find(socket);
  if (it != g_registry.end()) fn(it->second);
}

// The caller holds g_registryLock. The count follows the map here, since the checks made without
// the lock rely on it.
void EraseLocked(SocketHandle socket) {
  if (g_registry.erase(socket) != 0) g_registered.store(g_registry.size(), std::memory_order_release);
}

constexpr short kGone = POLLRDHUP | POLLHUP | POLLERR;

bool HasPeer(SocketHandle socket) {
  sockaddr_storage peer{};
  socklen_t len = sizeof(peer);
  return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

bool IsListening(SocketHandle socket) {
  int on = 0;
  socklen_t len = sizeof(on);
  return ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on != 0;
}

}  // namespace

int RequestSocketNotifications(SocketHandle socket, uintptr_t window, uint32_t message, uint32_t mask) {
  // F_GETFD is a cheap test for an open descriptor. It comes before the cancel branch, so
  // cancelling on a closed handle fails too.
  if (socket < 0 || ::fcntl(socket, F_GETFD) < 0) {
    SetLastSocketError(kSockErrNotSocket);
    return -1;
  }
  std::lock_guard<std::mutex> guard(g_registryLock);
  if (mask == 0 || message == 0) {
    EraseLocked(socket);
    return 0;
  }
  int type = 0;
  socklen_t len = sizeof(type);
  if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    return -1;
  }
  // Done before the registry is touched, so a failure leaves an earlier request as it was.
  // SetNonBlocking has already set the last error.
  if (SetNonBlocking(socket, true) != 0) return -1;
  Registration& r = g_registry[socket];
  // A connect under way outlives the replacement of the request; otherwise its end would never be
  // told. Whether there is a peer is found out afresh when collecting.
  bool pending = r.connectPending;
  r = Registration{};
  r.window = window;
  r.message = message;
  r.mask = mask;
  r.armed = mask;
  r.stream = type == SOCK_STREAM;
  r.connectPending = pending;
  g_registered.store(g_registry.size(), std::memory_order_release);
  return 0;
}

void CancelSocketNotifications(SocketHandle socket) {
  if (g_registered.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> guard(g_registryLock);
  EraseLocked(socket);
}

uint32_t SocketNotificationMask(SocketHandle socket) {
  uint32_t mask = 0;
  WithRegistration(socket, [&](Registration& r) { mask = r.mask; });
  return mask;
}

bool HasSocketNotificationRequests() { return g_registered.load(std::memory_order_acquire) != 0; }

size_t CollectSocketNotifications(std::vector<SocketNotification>& out) {
  if (g_registered.load(std::memory_order_acquire) == 0) return 0;
  std::lock_guard<std::mutex> guard(g_registryLock);
  std::vector<pollfd> fds;
  fds.reserve(g_registry.size());
  for (auto& [socket, r] : g_registry) {
    fds.push_back(pollfd{socket, static_cast<short>(POLLIN | POLLOUT | POLLRDHUP), 0});
  }
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) < 0) return 0;
  size_t added = 0;
  auto tell = [&](SocketHandle socket, Registration& r, uint32_t event) {
    r.armed &= ~event;
    out.push_back(SocketNotification{r.window, r.message, socket, event});
    ++added;
  };
  for (const pollfd& p : fds) {
    // The descriptor was closed without its request being cancelled. Erasing is fine here because
    // the loop walks fds, not the map.
    if (p.revents & POLLNVAL) {
      EraseLocked(p.fd);
      continue;
    }
    Registration& r = g_registry[p.fd];
    // Only a stream with a peer gets past this block. Linux reports an unconnected stream socket
    // as writable and hung up, which would otherwise be told as a write and a close. Datagram
    // sockets skip the block.
    if (r.stream && !r.connected) {
      if (r.connectPending) {
        // A connect under way ends with room to write, or with an error.
        if (!(p.revents & (POLLOUT | kGone))) continue;
        r.connectPending = false;
        if (r.armed & kFdConnect) tell(p.fd, r, kFdConnect);
        // After a failed connect there is no peer, so the connect event is told alone. After a
        // good one the code goes on, and a write can be told in the same round.
        r.connected = HasPeer(p.fd);
        if (!r.connected) continue;
      } else if (IsListening(p.fd)) {
        if ((p.revents & POLLIN) && (r.armed & kFdAccept)) tell(p.fd, r, kFdAccept);
        continue;
      } else if (HasPeer(p.fd)) {
        r.connected = true;
      } else {
        continue;  // neither connecting, listening nor connected: nothing to tell
      }
    }
    // With read and write armed on an idle connection, the first round tells write; later rounds
    // are silent until data comes, which tells read once until NoteSocketReceived.
    if ((p.revents & POLLIN) && (r.armed & kFdRead)) tell(p.fd, r, kFdRead);
    if ((p.revents & POLLOUT) && (r.armed & kFdWrite)) tell(p.fd, r, kFdWrite);
    // Nothing re-arms a close: it is told once.
    if (r.stream && (p.revents & kGone) && (r.armed & kFdClose)) tell(p.fd, r, kFdClose);
  }
  return added;
}

void NoteSocketReceived(SocketHandle socket) {
  WithRegistration(socket, [](Registration& r) { r.armed |= r.mask & kFdRead; });
}

void NoteSocketAccepted(SocketHandle socket) {
  WithRegistration(socket, [](Registration& r) { r.armed |= r.mask & kFdAccept; });
}

void NoteSocketSendBlocked(SocketHandle socket) {
  WithRegistration(socket, [](Registration& r) { r.armed |= r.mask & kFdWrite; });
}

// Forgets an earlier peer, so that nothing but the end of this connect is told first.
void NoteSocketConnecting(SocketHandle socket) {
  WithRegistration(socket, [](Registration& r) {
    r.connectPending = true;
    r.connected = false;
    r.armed |= r.mask & (kFdConnect | kFdWrite);
  });
}

bool PostSocketNotification(const SocketNotification& notification) {
  std::lock_guard<std::mutex> guard(g_queueLock);
  if (g_queue.size() >= kSocketNotificationQueueLimit) return false;
  g_queue.push_back(notification);
  return true;
}

size_t TakeSocketNotifications(std::vector<SocketNotification>& out) {
  std::lock_guard<std::mutex> guard(g_queueLock);
  size_t n = g_queue.size();
  out.insert(out.end(), g_queue.begin(), g_queue.end());
  g_queue.clear();
  return n;
}

void ClearSocketNotificationQueue() {
  std::lock_guard<std::mutex> guard(g_queueLock);
  g_queue.clear();
}

}  // namespace plat
