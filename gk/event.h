#pragma once
// The event reactor. Once per frame, on the game thread, the session's
// EventManager asks its polled objects to work, fires the timers that are
// due, and serves every socket that is ready to read or write; timers and
// sockets repeat until no socket is ready any more, for a bounded number of
// rounds. Sockets can also be told
// about by the main window's socket message; their handlers still run only
// on the reactor's own thread.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "platform/socketnotify.h"
#include "platform/sockets.h"

class EventManager;

// The private window message that carries a socket notification.
constexpr uint32_t kSocketMessage = 0x1412;

// IO_Event::wantFlags bits.
constexpr uint32_t kWantWrite = 1;
constexpr uint32_t kWantRead = 2;
// The network events asked for each direction (0x32 and 0x29).
constexpr uint32_t kAsyncWriteEvents = plat::kFdWrite | plat::kFdConnect | plat::kFdClose;
constexpr uint32_t kAsyncReadEvents = plat::kFdRead | plat::kFdAccept | plat::kFdClose;

// At most this many sockets per direction take part in one readiness round.
constexpr size_t kMaxSocketsPerRound = 64;
// At most this many readiness rounds make one pass, so a handler that leaves
// its socket ready costs a bounded number of calls per frame; what is still
// ready is served by the next pass.
constexpr int kMaxRoundsPerPass = 16;

// A socket handler. Subclasses set the socket and the flags and do the I/O.
class IO_Event {
 public:
  IO_Event() = default;
  IO_Event(const IO_Event&) = delete;
  IO_Event& operator=(const IO_Event&) = delete;
  // Leaves the reactor's socket list when still listed.
  virtual ~IO_Event();
  virtual void OnReadable() {}
  virtual void OnWritable() {}

  // Stores changed flags and, for a socket that also uses the window's
  // notifications, registers the matching events again (none for 0).
  void SetFlags(uint32_t flags);
  EventManager* Reactor() const { return m_reactor; }

  uint32_t wantFlags = 0;      // kWantWrite | kWantRead
  uint32_t deletePending = 0;  // the reactor deletes the object at its next round
  uint32_t asyncSelect = 0;    // also registered for the window's notifications
  plat::SocketHandle socket = plat::kInvalidSocket;
  // A handler may run a nested pass (a modal dialog runs the frame loop).
  // That pass does not call a handler of this object for a direction whose
  // handler is still under way, so what the socket delivers is heard in
  // order; an object that keeps reading meanwhile sets this and holds back
  // what it reads itself until the outer handler returns.
  bool readsWhileReading = false;

 private:
  friend class EventManager;
  EventManager* m_reactor = nullptr;
  std::list<IO_Event*>::iterator m_listPos;
};

// A timer. It takes the published reactor when it is constructed.
class Timer_Event {
 public:
  Timer_Event();
  Timer_Event(const Timer_Event&) = delete;
  Timer_Event& operator=(const Timer_Event&) = delete;
  virtual ~Timer_Event();
  // Called with the game time at which the reactor fired the timer; the
  // timer is no longer scheduled then and may schedule itself again.
  virtual void OnTimer(int32_t now) = 0;

  // (Re)schedules the timer to fire delayMs after the game clock's now.
  void Schedule(int32_t delayMs);
  void Cancel();
  bool IsScheduled() const { return scheduled; }
  EventManager* Reactor() const { return reactor; }

 private:
  friend class EventManager;
  std::multimap<uint32_t, Timer_Event*>::iterator timerPosition;
  EventManager* reactor = nullptr;
  bool scheduled = false;
  // Every timer bound to a reactor, so the reactor can let go of them all.
  Timer_Event* m_boundPrev = nullptr;
  Timer_Event* m_boundNext = nullptr;
};

// An object asked to do its work at the start of every reactor pass. A
// nested pass (run from inside a handler) skips an object whose Poll is
// under way.
class Poll_Event {
 public:
  Poll_Event() = default;
  Poll_Event(const Poll_Event&) = delete;
  Poll_Event& operator=(const Poll_Event&) = delete;
  // Leaves the poll list when still listed.
  virtual ~Poll_Event();
  virtual void Poll() = 0;

 private:
  friend class EventManager;
  EventManager* m_reactor = nullptr;
  std::list<Poll_Event*>::iterator m_listPos;
};

class EventManager {
 public:
  // Publishes itself and starts the socket layer.
  EventManager();
  // Stops the socket layer and lets go of every object still listed; objects
  // marked for deletion are deleted, the others are not owned.
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // One pass: polled objects, then due timers and ready sockets until no
  // socket is ready or kMaxRoundsPerPass rounds have run. Runs on the thread
  // that constructed the reactor. A handler may run a pass of its own (a
  // nested pass); the handlers under way are not called again by it (see
  // IO_Event and Poll_Event), and the outer pass goes on where it was.
  void ProcessEvents();

  // The socket list. Removing unlinks the event; the caller deletes it, or
  // instead sets its flags to 0 and deletePending and leaves it to the reactor.
  void AddIOEvent(IO_Event* event);
  void RemoveIOEvent(IO_Event* event);
  // The poll list. Removing the object a pass under way will visit next
  // moves that pass on to the one after it.
  void AddPollEvent(Poll_Event* event);
  void RemovePollEvent(Poll_Event* event);

  // A socket notification on the reactor's thread: ignored unless the window
  // is the main window; read, accept and close events serve the first listed
  // event of the socket when it wants to read, write and connect events when
  // it wants to write.
  void DispatchSocketEvent(uintptr_t window, plat::SocketHandle socket, uint32_t event);

  size_t SocketCount() const { return m_sockets.size(); }
  size_t TimerCount() const { return m_timers.size(); }
  size_t PollCount() const { return m_polls.size(); }

 private:
  friend class Timer_Event;

  // A handler under way: the object and what it was called for (kWantRead,
  // kWantWrite or kServingPoll). Listed for the call's length, so that a
  // nested pass can tell; an object that leaves the reactor meanwhile is
  // struck out (object null).
  struct Serving {
    const void* object;
    uint32_t what;
  };
  static constexpr uint32_t kServingPoll = 4;
  class ServingScope;

  bool IsServing(const void* object, uint32_t what) const;
  void StopServing(const void* object);
  // True when a handler of ev may be called for the direction now.
  bool MayServe(const IO_Event* ev, uint32_t direction) const;
  void PollAll();
  void RunDueTimers();
  void ServeReady(std::vector<plat::PollItem>& items);
  void TakeHandedOverNotifications();
  void DeletePendingEvents();
  void MarkListChanged() { ++m_listChanged; }

  std::list<IO_Event*> m_sockets;
  std::multimap<uint32_t, Timer_Event*> m_timers;
  std::list<Poll_Event*> m_polls;
  // The poll cursors of the passes under way, innermost last: each is the
  // next poll list node its pass visits.
  std::vector<std::list<Poll_Event*>::iterator*> m_pollCursors;
  std::vector<Serving> m_serving;
  // Counts every change of the socket list, so that a walk over it (also one
  // interrupted by a nested pass) sees any change made while a handler ran.
  uint64_t m_listChanged = 0;
  Timer_Event* m_boundTimers = nullptr;
  bool m_socketsStarted = false;
  std::vector<plat::SocketNotification> m_handedOver;
};

// The session's reactor, published while it lives.
extern std::atomic<EventManager*> g_event_manager;

// The main window procedure's entry for the socket message: served at once
// on the reactor's thread, handed over to it from any other thread.
void DispatchSocketMessage(uintptr_t window, plat::SocketHandle socket, uint32_t event);
