// The window input queues and their delivery on the game thread.
#include "gk/supervisor/gkgl_proxyinput.h"

#include <atomic>
#include <cstdio>

#include "gk/supervisor/gkgl_proxy.h"

namespace {

constexpr uint32_t kQueueEntries = 256;
constexpr uint32_t kQueueMask = kQueueEntries - 1;

// The order of arrival over both queues: a key typed after a click must
// reach what the click focused, so the two are delivered interleaved as
// they came, not one kind after the other. Only the window thread writes.
std::atomic<uint32_t>& ArrivalCounter() {
  static std::atomic<uint32_t> counter{0};
  return counter;
}

// True when arrival a came before arrival b (the counter wraps).
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// A ring of one writer and one reader. Each entry carries its arrival
// beside it, so the entries keep their layout.
template <class Entry>
class InputQueue {
 public:
  // False when full (255 entries wait).
  bool Append(const Entry& entry) {
    const uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t next = (write + 1) & kQueueMask;
    if (next == m_read.load(std::memory_order_acquire)) return false;
    m_entries[write] = entry;
    m_arrivals[write] = ArrivalCounter().fetch_add(1, std::memory_order_relaxed);
    m_write.store(next, std::memory_order_release);
    return true;
  }
  // The arrival of the oldest entry; false when the queue is empty.
  bool PeekArrival(uint32_t* arrival) const {
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire)) return false;
    *arrival = m_arrivals[read];
    return true;
  }
  bool Take(Entry* out) {
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire)) return false;
    *out = m_entries[read];
    m_read.store((read + 1) & kQueueMask, std::memory_order_release);
    return true;
  }
  void Reset() {
    m_write.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
  }

 private:
  Entry m_entries[kQueueEntries] = {};
  uint32_t m_arrivals[kQueueEntries] = {};
  std::atomic<uint32_t> m_write{0};
  std::atomic<uint32_t> m_read{0};
};

// The two queues of the process: one window thread writes them, the main
// proxy's game thread reads them.
InputQueue<KeyQueueEntry>& KeyQueue() {
  static InputQueue<KeyQueueEntry> queue;
  return queue;
}

InputQueue<MouseQueueEntry>& MouseQueue() {
  static InputQueue<MouseQueueEntry> queue;
  return queue;
}

}  // namespace

void QueueCharEvent(int32_t code, void*) {
  const int32_t character = code & 0xFF;
  if (!KeyQueue().Append(KeyQueueEntry{0, character, 2, 0})) {
    std::printf("key event queue is full: charevent(%d)\n", character);
    std::fflush(stdout);
  }
}

void QueueKeyEvent(int32_t key, int32_t pressed, int32_t modifiers, void*) {
  if (!KeyQueue().Append(KeyQueueEntry{key, 0, pressed ? 1 : 0, modifiers})) {
    std::printf("key event queue is full: keyevent(%d,%08x)\n", key, static_cast<unsigned>(modifiers));
    std::fflush(stdout);
  }
}

void QueueMotionEvent(float x, float y, float third, float fourth, int32_t flags, void*) {
  MouseQueue().Append(MouseQueueEntry{0, static_cast<uint32_t>(flags), x, y, third, fourth});
}

void QueueMouseEvent(int32_t code, float x, float y, float third, float fourth, int32_t modifiers, void*) {
  MouseQueue().Append(
      MouseQueueEntry{static_cast<uint32_t>(code), static_cast<uint32_t>(modifiers), x, y, third, fourth});
}

void ResetInputQueues() {
  KeyQueue().Reset();
  MouseQueue().Reset();
}

bool TakeKeyEvent(KeyQueueEntry* out) { return KeyQueue().Take(out); }
bool TakeMouseEvent(MouseQueueEntry* out) { return MouseQueue().Take(out); }

// Delivered in the order they arrived, keys and the mouse interleaved:
// what waited when the drain began is what is delivered (at most a full
// queue of each); entries that arrive meanwhile wait for the next frame.
// A quit taken on the way ends the drain.
void GKGL_Proxy::DeliverQueuedInput() {
  const uint32_t drainStart = ArrivalCounter().load(std::memory_order_relaxed);
  uint32_t keys = 0, mice = 0;
  while (!QuitRequested()) {
    uint32_t keyArrival = 0, mouseArrival = 0;
    const bool key = keys < kQueueMask && KeyQueue().PeekArrival(&keyArrival) && Before(keyArrival, drainStart);
    const bool mouse = mice < kQueueMask && MouseQueue().PeekArrival(&mouseArrival) && Before(mouseArrival, drainStart);
    if (key && (!mouse || Before(keyArrival, mouseArrival))) {
      ++keys;
      DeliverKeyEntry();
    } else if (mouse) {
      ++mice;
      DeliverMouseEntry();
    } else {
      return;
    }
  }
}

void GKGL_Proxy::DeliverKeyEntry() {
  KeyQueueEntry e;
  if (!TakeKeyEvent(&e)) return;
  if (e.kind == 2) {
    if (m_charCallback && m_charDelivery) m_charCallback(e.character, m_charUser);
  } else if (m_keyCallback) {
    m_keyCallback(e.key, e.kind, e.modifiers, m_keyUser);
  }
}

void GKGL_Proxy::DeliverMouseEntry() {
  MouseQueueEntry e;
  if (!TakeMouseEvent(&e)) return;
  if (e.code != 0) {
    if (m_mouseCallback)
      m_mouseCallback(static_cast<int32_t>(e.code), e.x, e.y, e.third, e.fourth, static_cast<int32_t>(e.modifiers),
                      m_mouseUser);
  } else if (m_motionCallback &&
             (e.modifiers & static_cast<uint32_t>(kMotionRelative)) == static_cast<uint32_t>(m_captureFlag)) {
    // Relative motion only while captured, absolute motion only while not.
    m_motionCallback(e.x, e.y, e.third, e.fourth, static_cast<int32_t>(e.modifiers), m_motionUser);
  }
}
