#include "platform/message.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/keystate.h"
#include "platform/socketnotify.h"
#include "platform/windowregistry.h"

namespace plat {
namespace {

// While sockets are watched, a thread waiting for its messages looks at them
// this often, since their readiness does not wake the queue.
constexpr uint32_t kSocketPollMs = 10;

struct QuitState {
  bool pending = false;
  int exitCode = 0;
};
thread_local QuitState t_quit;

bool InRange(uint32_t number, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return number >= first && number <= last;
}

// A send waiting for the owner thread of its window.
class SendCall : public QueuedCall {
 public:
  SendCall(const Message& message, std::thread::id sender) : m_message(message), m_sender(sender) {}
  void Run() override {
    m_result = detail::CallProcedure(m_message.window, m_message.message, m_message.wParam, m_message.lParam);
    Finish();
  }
  void Abandon() override {
    m_result = 0;
    Finish();
  }
  bool Done() const { return m_done.load(std::memory_order_acquire); }
  intptr_t Result() const { return m_result; }

 private:
  void Finish() {
    m_done.store(true, std::memory_order_release);
    WakeThread(m_sender);
  }
  Message m_message;
  std::thread::id m_sender;
  intptr_t m_result = 0;
  std::atomic<bool> m_done{false};
};

// Hands the notifications of ready sockets to the windows they name.
void PostSocketNotifications() {
  if (!HasSocketNotificationRequests()) return;
  std::vector<SocketNotification> ready;
  if (CollectSocketNotifications(ready) == 0) return;
  for (const SocketNotification& n : ready) {
    PostWindowMessage(n.window, n.message, static_cast<uintptr_t>(n.socket),
                      MakeLParam(static_cast<int32_t>(n.event), 0));
  }
}

// Everything that may add messages for the calling thread before it looks:
// sends from other threads, the back end's events, ready sockets.
void GatherIncoming() {
  RunQueuedCalls();
  if (detail::OwnedWindowCount() == 0) return;
  detail::Backend().ProcessEvents();
  PostSocketNotifications();
}

// Waits for anything that may give the calling thread a message: a message
// arriving after messagesSeen was taken, a send, a wake, a native event.
void WaitForIncoming(uint32_t timeoutMs, uint64_t messagesSeen) {
  uint32_t slice = timeoutMs;
  const bool owner = detail::OwnedWindowCount() != 0;
  if (owner && HasSocketNotificationRequests()) slice = std::min(slice, kSocketPollMs);
  if (owner && detail::Backend().WaitForEvents(slice)) return;
  WaitThreadQueue(slice, &messagesSeen, nullptr);
}

}  // namespace

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Message m{window, message, wParam, lParam, 0};
  if (window == 0) {
    OpenMessageQueue();
    return PostToThread(std::this_thread::get_id(), m);
  }
  std::thread::id owner = WindowOwnerThread(window);
  if (owner == std::thread::id()) return false;
  return PostToThread(owner, m);
}

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::thread::id owner = WindowOwnerThread(window);
  if (owner == std::thread::id()) return 0;
  if (owner == std::this_thread::get_id()) return detail::CallProcedure(window, message, wParam, lParam);
  OpenMessageQueue();
  auto call = std::make_shared<SendCall>(Message{window, message, wParam, lParam, 0}, std::this_thread::get_id());
  if (!QueueCallToThread(owner, call)) return 0;  // the owner has ended
  for (;;) {
    // Serve sends to this thread meanwhile, so two threads sending to each
    // other both get through.
    RunQueuedCalls();
    if (call->Done()) return call->Result();
    WaitThreadQueue(kInfinite, nullptr, [&call] { return call->Done(); });
  }
}

bool PeekWindowMessage(Message& out, WindowHandle window, uint32_t first, uint32_t last, bool remove) {
  GatherIncoming();
  auto match = [window, first, last](const Message& m) {
    return (window == 0 || m.window == window) && InRange(m.message, first, last);
  };
  if (FindThreadMessage(out, match, remove)) {
    if (remove) detail::NoteMessageTaken(out);
    return true;
  }
  if (window == 0 && t_quit.pending && InRange(WM_QUIT, first, last)) {
    out = Message{0, WM_QUIT, static_cast<uintptr_t>(static_cast<intptr_t>(t_quit.exitCode)), 0, 0};
    if (remove) t_quit.pending = false;
    return true;
  }
  if (InRange(WM_PAINT, first, last)) {
    if (WindowHandle w = detail::WindowNeedingPaint(window)) {
      out = Message{w, WM_PAINT, 0, 0, 0};
      return true;
    }
  }
  return false;
}

int GetWindowMessage(Message& out, WindowHandle window, uint32_t first, uint32_t last) {
  if (window != 0 && !IsWindow(window)) return -1;
  for (;;) {
    const uint64_t seen = ThreadQueueArrivals();
    if (PeekWindowMessage(out, window, first, last, true)) return out.message == WM_QUIT ? 0 : 1;
    if (window != 0 && !IsWindow(window)) return -1;
    WaitForIncoming(kInfinite, seen);
  }
}

bool WaitForWindowMessage(uint32_t timeoutMs) {
  Message ignored;
  const uint64_t seen = ThreadQueueArrivals();
  if (PeekWindowMessage(ignored, 0, 0, 0, false)) return true;
  WaitForIncoming(timeoutMs, seen);
  return PeekWindowMessage(ignored, 0, 0, 0, false);
}

bool TranslateKeyMessage(const Message& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (message.character == 0 || message.character > 0xFF) return false;
  uint32_t number = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  return PushThreadMessageFront(Message{message.window, number, message.character, message.lParam, 0});
}

intptr_t DispatchWindowMessage(const Message& message) {
  if (message.window == 0 || message.message == WM_QUIT) return 0;
  intptr_t result = detail::CallProcedure(message.window, message.message, message.wParam, message.lParam);
  if (message.message == WM_PAINT) ValidateWindow(message.window);
  return result;
}

void PostQuit(int exitCode) {
  OpenMessageQueue();
  t_quit.pending = true;
  t_quit.exitCode = exitCode;
}

uint64_t RefusedPostCount() { return RefusedThreadPosts(); }

}  // namespace plat
