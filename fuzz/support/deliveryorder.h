#pragma once
// The rig's own check that the game-protocol client hands every data packet
// to the session once, in the order the packets arrived, and never while
// the delivery of another is under way. Each packet the rig hands over
// while the client is logged in starts with a marker message: a game event
// of a sender id of the rig's, whose body holds a key drawn when the
// process starts and the packet's number. The sink reports each marker it
// hears, and whether it heard it from inside a handler that is running
// frames, a modal call or a disconnect of its own.
//
// A packet may go unheard only when the connection it came on has ended
// since it was handed over: what was held for a connection goes with it.
// Once no handler runs (the rig is between its own steps), every packet
// handed over has been heard or has lost its connection so.
//
// A connection ends over the held deliveries' budget only while it holds
// more than the budget: else a healthy session would lose its connection.
// The rig tells the check of everything it hands to the client or sends to
// its socket, and the check bounds from above what the client can hold:
// whenever no delivery is under way nothing is held, so what can be held
// then is what has come since, and what the socket still held then. A
// close over the budget is failed when even that bound is within it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>

#include "fuzz/support/fault.h"
#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace kesfuzz {

// The marker's sender id.
constexpr uint16_t kMarkerSender = 0xFACE;
// The key and the number: eight bytes and four.
constexpr int kMarkerBodyBytes = 12;

// What the rig sees of the client at one of its steps.
struct ClientView {
  bool delivering = false;      // a delivery to the session is under way
  uint32_t connectionEnds = 0;  // the client's count
  uint32_t budgetCloses = 0;    // of them, closes over the held budget
  bool socketEmpty = false;     // its socket holds nothing unread (false: not known)

  static ClientView Of(const WGAFClientInst& client, bool socketEmpty) {
    return {client.Delivering(), client.ConnectionEnds(), client.HeldBudgetCloses(), socketEmpty};
  }
};

class DeliveryOrder {
 public:
  DeliveryOrder() {
    std::random_device random;
    m_key = static_cast<uint64_t>(random()) << 32 | random();
  }

  // The marker message of packet n: a whole number of bytes, so the bytes
  // behind it are read as the start of a packet would be.
  std::string Marker(uint32_t n) const {
    for (int pad = 0; pad < 16; ++pad) {
      EventBuf body;
      for (int i = 0; i < 8; ++i) body.PutByte(static_cast<uint8_t>(m_key >> (8 * i)), 0);
      for (int i = 0; i < 4; ++i) body.PutByte(static_cast<uint8_t>(n >> (8 * i)), 0);
      for (int i = 0; i < pad; ++i) body.PutBit(0);
      body.FinishWrite();
      EventBuf m;
      m.PutByte(MSG_GAME_EVENT, 1);
      m.PutShort(kMarkerSender, 7);
      m.PutPacket(body, 13);
      m.FinishWrite();
      if (m.BitLength() % 8 != 0) continue;
      return std::string(reinterpret_cast<const char*>(m.m_buf), static_cast<size_t>(m.m_len));
    }
    Fault("no marker message fills whole bytes");
  }

  // A new input: the numbers go on, so that a packet of an earlier input
  // heard now is told apart. The client may be a new one, whose counts
  // start again.
  void Begin(const ClientView& client = {}) {
    m_handed.clear();
    m_firstOfInput = m_next;
    m_lastHeard = m_next - 1;
    m_closes = client.budgetCloses;
    m_connection = client.connectionEnds;
    m_heldSinceQuiet = 0;
  }

  // The budget the rig gave the client's held deliveries.
  void SetHeldBudget(size_t bytes) { m_budget = bytes; }
  // The rig is about to hand bytes to the client's transport callbacks.
  void Handing(size_t bytes, const ClientView& client) {
    Look(client);
    m_heldSinceQuiet += bytes + kHeldDeliveryOverhead;
  }
  // The rig is about to send a datagram of bytes to the client's socket,
  // which a later reactor pass reads.
  void Sending(size_t bytes, const ClientView& client) {
    Look(client);
    m_inSocket += bytes + kHeldDeliveryOverhead;
  }
  // The client as the rig sees it now: a close over the budget since the
  // last look is judged by what could be held until now.
  void Look(const ClientView& client) {
    if (client.budgetCloses > m_closes) {
      // One time-out of the transport may be held besides: it ends the
      // transport, so a connection has at most one.
      const size_t bound = m_heldSinceQuiet + m_inSocket + kHeldDeliveryOverhead;
      if (bound <= m_budget)
        Fault("deliveries: a connection was closed over the held budget of %zu bytes while at most %zu were held",
              m_budget, bound);
    }
    m_closes = client.budgetCloses;
    // An ended connection let go of what it held. What was sent to the
    // socket stays counted until the socket is seen empty.
    if (client.connectionEnds != m_connection) {
      m_connection = client.connectionEnds;
      m_heldSinceQuiet = 0;
    }
    if (client.delivering) return;
    m_heldSinceQuiet = 0;
    if (client.socketEmpty) m_inSocket = 0;
  }

  // The number the next packet handed over gets.
  uint32_t Next() const { return m_next; }
  // Packet Next() is handed over now; connectionEnds is the client's count.
  uint32_t Hand(uint32_t connectionEnds) {
    m_handed.push_back(Handed{m_next, connectionEnds});
    return m_next++;
  }

  // The game event's body, when it is a marker of this process: its number.
  // The comparison with the key is kept out of the fuzzer's view, so that
  // it is not led to write markers of its own.
  __attribute__((no_sanitize("coverage"))) bool Read(uint16_t sender, EncodeBuffer* event, uint32_t* n) const {
    if (sender != kMarkerSender || !event) return false;
    uint8_t b[kMarkerBodyBytes];
    for (uint8_t& byte : b)
      if (!event->GetByte(byte, 0)) return false;
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key |= static_cast<uint64_t>(b[i]) << (8 * i);
    if (key != m_key) return false;
    *n = static_cast<uint32_t>(b[8]) | b[9] << 8 | b[10] << 16 | static_cast<uint32_t>(b[11]) << 24;
    return true;
  }

  // Packet n is heard; nested says the handler of a delivery is running
  // steps of its own.
  void Heard(uint32_t n, bool nested, uint32_t connectionEnds) {
    if (n < m_firstOfInput) return;  // an earlier input's, read late
    if (nested) Fail(n, "was delivered while the delivery of another was under way");
    if (n <= m_lastHeard) Fail(n, n == m_lastHeard ? "was delivered twice" : "was delivered after a later one");
    if (n >= m_next) Fail(n, "was never handed over");
    while (!m_handed.empty() && m_handed.front().n < n) {
      if (m_handed.front().connectionEnds == connectionEnds)
        Fail(m_handed.front().n, "was skipped while its connection stood");
      m_handed.pop_front();
    }
    if (!m_handed.empty() && m_handed.front().n == n) m_handed.pop_front();
    m_lastHeard = n;
  }

  // No handler runs: nothing is held any more.
  void Settled(const ClientView& client) {
    Look(client);
    for (const Handed& h : m_handed)
      if (h.connectionEnds == client.connectionEnds) Fail(h.n, "was never delivered while its connection stood");
    m_handed.clear();
  }

 private:
  struct Handed {
    uint32_t n;
    uint32_t connectionEnds;
  };

  [[noreturn]] static void Fail(uint32_t n, const char* what) {
    Fault("deliveries: packet %u %s", n, what);
  }

  uint64_t m_key = 0;
  uint32_t m_next = 1;
  uint32_t m_firstOfInput = 1;
  uint32_t m_lastHeard = 0;
  std::deque<Handed> m_handed;
  // The held budget's part: the client's counts when last seen, and what
  // it may hold (what the rig handed it, and what it sent to the socket)
  // since it was last seen with nothing held and, for the socket, empty.
  size_t m_budget = kHeldDeliveryBudget;
  uint32_t m_closes = 0;
  uint32_t m_connection = 0;
  size_t m_heldSinceQuiet = 0;
  size_t m_inSocket = 0;
};

}  // namespace kesfuzz
