#include "gk/event.h"

#include <thread>

#include "gk/gameclock.h"
#include "gk/gkassert.h"
#include "gk/mainwindow.h"
#include "gk/wsastartup.h"

std::atomic<EventManager*> g_event_manager{nullptr};

namespace {

// The thread that owns the published reactor; socket notifications that
// arrive on any other thread are handed over to it.
std::atomic<std::thread::id> g_reactor_thread{std::thread::id()};

constexpr int32_t kTimerBudgetMs = 2000;
constexpr const char* kModule = "event";

plat::PollItem* FindItem(std::vector<plat::PollItem>& items, plat::SocketHandle socket) {
  for (plat::PollItem& item : items) {
    if (item.socket == socket) return &item;
  }
  return nullptr;
}

// Enters a socket in one direction's set unless it is there already or the
// set is full.
void AddToSet(std::vector<plat::PollItem>& items, plat::SocketHandle socket, uint16_t direction, size_t& inSet) {
  if (inSet >= kMaxSocketsPerRound) return;
  plat::PollItem* item = FindItem(items, socket);
  if (!item) item = &items.emplace_back(plat::PollItem{socket, 0, 0});
  if (item->want & direction) return;
  item->want |= direction;
  ++inSet;
}

// True once for a socket found ready in that direction.
bool TakeReady(std::vector<plat::PollItem>& items, plat::SocketHandle socket, uint16_t direction) {
  plat::PollItem* item = FindItem(items, socket);
  if (!item || !(item->ready & direction)) return false;
  item->ready &= static_cast<uint16_t>(~direction);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- IO_Event

IO_Event::~IO_Event() {
  if (m_reactor) m_reactor->RemoveIOEvent(this);
}

void IO_Event::SetFlags(uint32_t flags) {
  if (flags == wantFlags) return;
  wantFlags = flags;
  if (!asyncSelect || socket == plat::kInvalidSocket) return;
  uint32_t mask = ((flags & kWantWrite) ? kAsyncWriteEvents : 0) | ((flags & kWantRead) ? kAsyncReadEvents : 0);
  uintptr_t window = g_main_window.load(std::memory_order_acquire);
  if (plat::RequestSocketNotifications(socket, window, mask ? kSocketMessage : 0, mask) != 0) {
    LogWinsockError(plat::LastSocketError(), 134, kModule);
  }
}

// ------------------------------------------------------------- Timer_Event

Timer_Event::Timer_Event() : reactor(g_event_manager.load(std::memory_order_acquire)) {
  if (!reactor) return;
  m_boundNext = reactor->m_boundTimers;
  if (m_boundNext) m_boundNext->m_boundPrev = this;
  reactor->m_boundTimers = this;
}

Timer_Event::~Timer_Event() {
  Cancel();
  if (!reactor) return;
  if (m_boundPrev) {
    m_boundPrev->m_boundNext = m_boundNext;
  } else {
    reactor->m_boundTimers = m_boundNext;
  }
  if (m_boundNext) m_boundNext->m_boundPrev = m_boundPrev;
}

void Timer_Event::Schedule(int32_t delayMs) {
  if (!GK_ASSERT(reactor)) return;
  Cancel();
  uint32_t due = static_cast<uint32_t>(GetGameTimeMs()) + static_cast<uint32_t>(delayMs);
  // A multimap puts a new entry after the entries of the same key, so timers
  // due at the same time fire in the order they were scheduled.
  timerPosition = reactor->m_timers.insert(std::make_pair(due, this));
  scheduled = true;
}

void Timer_Event::Cancel() {
  if (!scheduled) return;
  if (reactor) reactor->m_timers.erase(timerPosition);
  scheduled = false;
}

// -------------------------------------------------------------- Poll_Event

Poll_Event::~Poll_Event() {
  if (m_reactor) m_reactor->RemovePollEvent(this);
}

// ------------------------------------------------------------ EventManager

// Lists a handler as under way for the length of its call.
class EventManager::ServingScope {
 public:
  ServingScope(EventManager& reactor, const void* object, uint32_t what) : m_reactor(reactor) {
    m_reactor.m_serving.push_back(Serving{object, what});
  }
  ~ServingScope() { m_reactor.m_serving.pop_back(); }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  EventManager& m_reactor;
};

EventManager::EventManager() {
  g_reactor_thread.store(std::this_thread::get_id(), std::memory_order_release);
  g_event_manager.store(this, std::memory_order_release);
  plat::ClearSocketNotificationQueue();
  m_socketsStarted = StartWinsock() != 0;
}

EventManager::~EventManager() {
  // Only a start that succeeded is matched, so a failed one cannot end the
  // socket layer that the program's entry started.
  if (m_socketsStarted) plat::StopSockets();
  EventManager* self = this;
  if (g_event_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel)) {
    g_reactor_thread.store(std::thread::id(), std::memory_order_release);
    plat::ClearSocketNotificationQueue();
  }

  // Objects may outlive the reactor; none may keep a way back into it.
  std::vector<IO_Event*> doomed;
  for (IO_Event* ev : m_sockets) {
    ev->m_reactor = nullptr;
    // A marked event was handed to the reactor to delete.
    if (ev->deletePending) doomed.push_back(ev);
  }
  m_sockets.clear();
  for (Poll_Event* p : m_polls) p->m_reactor = nullptr;
  m_polls.clear();
  for (auto& entry : m_timers) entry.second->scheduled = false;
  m_timers.clear();
  for (Timer_Event* t = m_boundTimers; t;) {
    Timer_Event* next = t->m_boundNext;
    t->reactor = nullptr;
    t->m_boundPrev = t->m_boundNext = nullptr;
    t = next;
  }
  m_boundTimers = nullptr;
  for (IO_Event* ev : doomed) delete ev;
}

void EventManager::AddIOEvent(IO_Event* event) {
  if (!GK_ASSERT(event && !event->m_reactor)) return;
  event->m_listPos = m_sockets.insert(m_sockets.end(), event);
  event->m_reactor = this;
  MarkListChanged();
}

void EventManager::RemoveIOEvent(IO_Event* event) {
  if (!event || event->m_reactor != this) return;
  m_sockets.erase(event->m_listPos);
  event->m_reactor = nullptr;
  StopServing(event);
  MarkListChanged();
}

void EventManager::AddPollEvent(Poll_Event* event) {
  if (!GK_ASSERT(event && !event->m_reactor)) return;
  event->m_listPos = m_polls.insert(m_polls.end(), event);
  event->m_reactor = this;
}

void EventManager::RemovePollEvent(Poll_Event* event) {
  if (!event || event->m_reactor != this) return;
  for (std::list<Poll_Event*>::iterator* cursor : m_pollCursors)
    if (*cursor == event->m_listPos) ++*cursor;
  m_polls.erase(event->m_listPos);
  event->m_reactor = nullptr;
  StopServing(event);
}

bool EventManager::IsServing(const void* object, uint32_t what) const {
  for (const Serving& s : m_serving)
    if (s.object == object && (s.what & what)) return true;
  return false;
}

void EventManager::StopServing(const void* object) {
  for (Serving& s : m_serving)
    if (s.object == object) s.object = nullptr;
}

bool EventManager::MayServe(const IO_Event* ev, uint32_t direction) const {
  if (!(ev->wantFlags & direction)) return false;
  if (direction == kWantRead && ev->readsWhileReading) return true;
  return !IsServing(ev, direction);
}

void EventManager::PollAll() {
  // Each pass has a cursor of its own: a nested pass run from a Poll must
  // not move the outer pass's.
  std::list<Poll_Event*>::iterator cursor = m_polls.begin();
  m_pollCursors.push_back(&cursor);
  struct Unlist {
    std::vector<std::list<Poll_Event*>::iterator*>& cursors;
    ~Unlist() { cursors.pop_back(); }
  } unlist{m_pollCursors};
  while (cursor != m_polls.end()) {
    Poll_Event* p = *cursor;
    ++cursor;
    if (IsServing(p, kServingPoll)) continue;
    const ServingScope serving(*this, p, kServingPoll);
    p->Poll();
  }
}

void EventManager::ProcessEvents() {
  PollAll();

  std::vector<plat::PollItem> items;
  for (int round = 1;; ++round) {
    RunDueTimers();
    TakeHandedOverNotifications();
    DeletePendingEvents();

    items.clear();
    size_t writers = 0, readers = 0;
    for (IO_Event* ev : m_sockets) {
      if (MayServe(ev, kWantWrite)) AddToSet(items, ev->socket, plat::kPollWrite, writers);
      if (MayServe(ev, kWantRead)) AddToSet(items, ev->socket, plat::kPollRead, readers);
    }
    if (items.empty()) return;

    int ready = plat::PollSockets(items.data(), items.size(), 0);
    if (ready < 0) {
      LogWinsockError(plat::LastSocketError(), 500, kModule);
      return;
    }
    ServeReady(items);
    if (ready == 0 || round >= kMaxRoundsPerPass) return;
  }
}

void EventManager::ServeReady(std::vector<plat::PollItem>& items) {
  // Each ready direction is taken out of its set before its handler runs,
  // so no socket is served twice for one direction in a round, even when a
  // change of the list makes the walk start again.
  uint64_t seen = m_listChanged;
  auto listChanged = [&] {
    if (m_listChanged == seen) return false;
    seen = m_listChanged;
    return true;
  };
  auto it = m_sockets.begin();
  while (it != m_sockets.end()) {
    IO_Event* ev = *it;
    if (MayServe(ev, kWantWrite) && TakeReady(items, ev->socket, plat::kPollWrite)) {
      {
        const ServingScope serving(*this, ev, kWantWrite);
        ev->OnWritable();
      }
      if (listChanged()) {
        it = m_sockets.begin();
        continue;
      }
    }
    if (MayServe(ev, kWantRead) && TakeReady(items, ev->socket, plat::kPollRead)) {
      {
        const ServingScope serving(*this, ev, kWantRead);
        ev->OnReadable();
      }
      if (listChanged()) {
        it = m_sockets.begin();
        continue;
      }
    }
    ++it;
  }
}

void EventManager::RunDueTimers() {
  const int32_t start = GetGameTimeMs();
  int32_t now = start;
  while (!m_timers.empty()) {
    // The most overdue timer is the one with the smallest signed distance
    // from now: first any due time in the upper half-circle ahead of now
    // (those have wrapped), else the smallest due time.
    auto it = m_timers.upper_bound(static_cast<uint32_t>(now) + 0x80000000u);
    if (it == m_timers.end()) it = m_timers.begin();
    if (static_cast<int32_t>(it->first - static_cast<uint32_t>(now)) > 0) return;
    Timer_Event* timer = it->second;
    m_timers.erase(it);
    timer->scheduled = false;
    timer->OnTimer(now);
    now = GetGameTimeMs();
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start)) > kTimerBudgetMs) return;
  }
}

void EventManager::TakeHandedOverNotifications() {
  std::vector<plat::SocketNotification> pending;
  if (plat::TakeSocketNotifications(pending) == 0) return;
  for (const plat::SocketNotification& n : pending) DispatchSocketEvent(n.window, n.socket, n.event);
}

void EventManager::DeletePendingEvents() {
  for (;;) {
    std::vector<IO_Event*> doomed;
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
      IO_Event* ev = *it;
      // One whose handler is under way (this is a nested pass) goes in a
      // round of a later pass, once the handler has returned.
      if (!ev->deletePending || IsServing(ev, kWantRead | kWantWrite)) {
        ++it;
        continue;
      }
      it = m_sockets.erase(it);
      ev->m_reactor = nullptr;
      doomed.push_back(ev);
    }
    if (doomed.empty()) return;
    MarkListChanged();
    // Deleted outside the walk: a destructor may change the list itself.
    for (IO_Event* ev : doomed) delete ev;
  }
}

void EventManager::DispatchSocketEvent(uintptr_t window, plat::SocketHandle socket, uint32_t event) {
  uintptr_t mainWindow = g_main_window.load(std::memory_order_acquire);
  if (mainWindow == 0 || window != mainWindow) return;
  bool read = event == plat::kFdRead || event == plat::kFdAccept || event == plat::kFdClose;
  bool write = event == plat::kFdWrite || event == plat::kFdConnect;
  if (!read && !write) return;
  for (IO_Event* ev : m_sockets) {
    if (ev->socket != socket) continue;
    if (read && (ev->wantFlags & kWantRead)) {
      if (!MayServe(ev, kWantRead)) return;
      const ServingScope serving(*this, ev, kWantRead);
      ev->OnReadable();
    } else if (write && (ev->wantFlags & kWantWrite)) {
      if (!MayServe(ev, kWantWrite)) return;
      const ServingScope serving(*this, ev, kWantWrite);
      ev->OnWritable();
    }
    return;
  }
}

void DispatchSocketMessage(uintptr_t window, plat::SocketHandle socket, uint32_t event) {
  if (!g_event_manager.load(std::memory_order_acquire)) return;
  if (std::this_thread::get_id() != g_reactor_thread.load(std::memory_order_acquire)) {
    plat::PostSocketNotification(plat::SocketNotification{window, kSocketMessage, socket, event});
    return;
  }
  // On the reactor's own thread the reactor cannot go away under us.
  if (EventManager* em = g_event_manager.load(std::memory_order_acquire))
    em->DispatchSocketEvent(window, socket, event);
}
