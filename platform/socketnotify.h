#pragma once
// Asynchronous socket notifications.
//
// A socket can ask that a window be told, by a message, when chosen network
// events (kFdRead, kFdWrite, kFdAccept, kFdConnect, kFdClose) happen on it.
// The registry remembers who asked for what; the thread that pumps the
// windows' messages calls CollectSocketNotifications and turns each result
// into a message for its window. The rules for telling again follow the
// system the program was written for: after a read notification nothing more
// is said until the socket has been read, after an accept notification until
// a connection has been accepted, after a write notification until a send
// has been refused for lack of room; connect and close are said once.
//
// Because the handlers of these sockets must run on the thread that owns the
// reactor, a notification that reaches another thread is handed over through
// a process-wide queue (PostSocketNotification / TakeSocketNotifications).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sockets.h"

namespace plat {

struct SocketNotification {
  uintptr_t window = 0;
  uint32_t message = 0;
  SocketHandle socket = kInvalidSocket;
  uint32_t event = 0;  // one kFd* bit
};

// Registers or replaces the socket's request, makes the socket non-blocking
// and arms every event of the mask. A mask or message of 0 cancels the
// request. 0, or -1 with the last socket error (10038 for a closed handle).
int RequestSocketNotifications(SocketHandle socket, uintptr_t window, uint32_t message, uint32_t mask);
void CancelSocketNotifications(SocketHandle socket);
// The registered mask, 0 when the socket has none.
uint32_t SocketNotificationMask(SocketHandle socket);
// True while any socket has a request registered.
bool HasSocketNotificationRequests();

// Looks at every registered socket without waiting and appends one
// notification per armed event that has come about. Gives the number added.
size_t CollectSocketNotifications(std::vector<SocketNotification>& out);

// Called by the socket layer so that the events are told again.
void NoteSocketReceived(SocketHandle socket);
void NoteSocketAccepted(SocketHandle socket);
void NoteSocketSendBlocked(SocketHandle socket);
void NoteSocketConnecting(SocketHandle socket);

// The hand-over queue. Posting is safe from any thread; false when the queue
// already holds kSocketNotificationQueueLimit entries (the entry is dropped).
constexpr size_t kSocketNotificationQueueLimit = 10000;
bool PostSocketNotification(const SocketNotification& notification);
// Moves every queued notification, oldest first, to out; gives the count.
size_t TakeSocketNotifications(std::vector<SocketNotification>& out);
void ClearSocketNotificationQueue();

}  // namespace plat
