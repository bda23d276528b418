// The session rigs' check of deliveries: every packet handed over is heard
// once, in order, never inside the handler of another's delivery, unless its
// connection ended before it could be; a connection closes over the held
// budget only when the client can have held more; and a marker is known
// only by the process that wrote it.
#include "fuzz/support/deliveryorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One event of a case: hand a packet over (on the connection count given),
// hear packet n (from inside a delivery's handler or not), or settle (no
// handler runs) on the connection count given.
struct Event {
  enum Kind { kHand, kHear, kHearNested, kSettle } kind;
  uint32_t value;  // kHand, kSettle: the connections ended; else the packet
  uint32_t ends = 0;
};

struct Case {
  const char* name;
  std::vector<Event> events;
  const char* verdict;  // null: passes
};

void Play(const std::vector<Event>& events) {
  kesfuzz::DeliveryOrder order;
  order.Begin();
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::kHand:
        order.Hand(e.value);
        break;
      case Event::kHear:
      case Event::kHearNested:
        order.Heard(e.value, e.kind == Event::kHearNested, e.ends);
        break;
      case Event::kSettle:
        order.Settled(kesfuzz::ClientView{false, e.value});
        break;
    }
  }
}

using E = Event;
const Case kCases[] = {
    {"in order", {{E::kHand, 0}, {E::kHand, 0}, {E::kHear, 1}, {E::kHear, 2}, {E::kSettle, 0}}, nullptr},
    {"held, then in order", {{E::kHand, 0}, {E::kHear, 1}, {E::kHand, 0}, {E::kHear, 2}, {E::kSettle, 0}}, nullptr},
    {"inside a delivery", {{E::kHand, 0}, {E::kHand, 0}, {E::kHear, 1}, {E::kHearNested, 2}}, "under way"},
    {"twice", {{E::kHand, 0}, {E::kHear, 1}, {E::kHear, 1}}, "twice"},
    {"a later one first", {{E::kHand, 0}, {E::kHand, 0}, {E::kHear, 2}}, "skipped while its connection stood"},
    {"an earlier one late", {{E::kHand, 1}, {E::kHand, 1}, {E::kHear, 2, 2}, {E::kHear, 1, 2}}, "after a later"},
    {"never handed", {{E::kHand, 0}, {E::kHear, 2}}, "never handed"},
    {"lost while its connection stood", {{E::kHand, 0}, {E::kSettle, 0}}, "never delivered"},
    {"lost with its connection", {{E::kHand, 0}, {E::kHand, 0}, {E::kHear, 1}, {E::kSettle, 1}}, nullptr},
    {"skipped with its connection", {{E::kHand, 0}, {E::kHand, 1}, {E::kHear, 2, 1}, {E::kSettle, 1}}, nullptr},
};

TEST(DeliveryOrder, EachCaseFailsOrPassesAsTheOrderSays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.verdict) {
      EXPECT_DEATH(Play(c.events), std::string("fuzz: deliveries: packet [0-9]+ .*") + c.verdict);
    } else {
      Play(c.events);
    }
  }
}

// One step of a budget case: the rig hands bytes to the client, sends them
// to its socket, or looks at it; the client is as given then.
struct BudgetStep {
  enum Kind { kHand, kSend, kLook } kind;
  size_t bytes;
  kesfuzz::ClientView client;
};

struct BudgetCase {
  const char* name;
  std::vector<BudgetStep> steps;
  bool fails;
};

constexpr size_t kBudget = 1000;

void PlayBudget(const std::vector<BudgetStep>& steps) {
  kesfuzz::DeliveryOrder order;
  order.SetHeldBudget(kBudget);
  order.Begin();
  for (const BudgetStep& s : steps) {
    switch (s.kind) {
      case BudgetStep::kHand:
        order.Handing(s.bytes, s.client);
        break;
      case BudgetStep::kSend:
        order.Sending(s.bytes, s.client);
        break;
      case BudgetStep::kLook:
        order.Look(s.client);
        break;
    }
  }
}

using B = BudgetStep;
using V = kesfuzz::ClientView;
// The client: between steps, or inside a delivery (on the connection
// count given); closed over the budget once, after the connection's end.
constexpr V kQuiet{false, 0, 0, false};
constexpr V kQuietEmptySocket{false, 0, 0, true};
constexpr V kDelivering{true, 0, 0, false};
constexpr V kClosedDelivering{true, 1, 1, false};
constexpr V kClosedQuiet{false, 1, 1, false};
const BudgetCase kBudgetCases[] = {
    {"closed holding more than the budget",
     {{B::kHand, 100, kQuiet},
      {B::kHand, 400, kDelivering},
      {B::kHand, 400, kDelivering},
      {B::kHand, 400, kDelivering},
      {B::kLook, 0, kClosedDelivering}},
     false},
    {"closed holding little",
     {{B::kHand, 100, kQuiet}, {B::kHand, 100, kDelivering}, {B::kLook, 0, kClosedDelivering}},
     true},
    {"closed with nothing under way", {{B::kHand, 500, kQuiet}, {B::kLook, 0, kClosedQuiet}}, true},
    {"closed on one packet past the budget", {{B::kHand, 2000, kQuiet}, {B::kLook, 0, kClosedQuiet}}, false},
    {"what came before the last delivery is not held",
     {{B::kHand, 300, kDelivering},
      {B::kHand, 300, kDelivering},
      {B::kLook, 0, kQuiet},
      {B::kHand, 300, kDelivering},
      {B::kLook, 0, kClosedDelivering}},
     true},
    {"what came within one delivery is",
     {{B::kHand, 300, kDelivering},
      {B::kHand, 300, kDelivering},
      {B::kHand, 300, kDelivering},
      {B::kLook, 0, kClosedDelivering}},
     false},
    {"what the socket held may still be read",
     {{B::kSend, 400, kQuiet},
      {B::kSend, 400, kQuiet},
      {B::kLook, 0, kQuiet},
      {B::kHand, 100, kDelivering},
      {B::kLook, 0, kClosedDelivering}},
     false},
    {"what the socket held was read once it is empty",
     {{B::kSend, 400, kQuiet},
      {B::kSend, 400, kQuiet},
      {B::kLook, 0, kQuietEmptySocket},
      {B::kHand, 100, kDelivering},
      {B::kLook, 0, kClosedDelivering}},
     true},
    {"a new connection holds nothing of the last",
     {{B::kHand, 400, kDelivering},
      {B::kHand, 400, kDelivering},
      {B::kHand, 100, V{true, 1, 0, false}},
      {B::kLook, 0, V{true, 2, 1, false}}},
     true},
    {"a new client's counts start again",
     {{B::kHand, 2000, kQuiet}, {B::kLook, 0, V{false, 2, 2, false}}, {B::kHand, 100, kQuiet}, {B::kLook, 0, kQuiet}},
     false},
};

TEST(DeliveryOrder, AConnectionClosesOverTheHeldBudgetOnlyWhenItCanHaveHeldMore) {
  for (const BudgetCase& c : kBudgetCases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      EXPECT_DEATH(PlayBudget(c.steps), "fuzz: deliveries: a connection was closed over the held budget of 1000 bytes");
    } else {
      PlayBudget(c.steps);
    }
  }
}

// A marker written by this process is read back with its number; one of
// another process (another key), another sender or a short body is not a
// marker.
TEST(DeliveryOrder, AMarkerIsReadOnlyByTheProcessThatWroteIt) {
  kesfuzz::DeliveryOrder mine, other;
  std::string marker = mine.Marker(77);
  auto read = [&](const kesfuzz::DeliveryOrder& reader, std::string& bytes, uint32_t* n) {
    // The message as the client parses it: type, sender, the body.
    EncodeBuffer packet;
    packet.m_buf = reinterpret_cast<uint8_t*>(bytes.data());
    packet.m_size = packet.m_len = static_cast<int32_t>(bytes.size());
    packet.StartRead();
    uint8_t type = 0;
    uint16_t sender = 0;
    EXPECT_TRUE(packet.GetByte(type, 1));
    EXPECT_EQ(type, MSG_GAME_EVENT);
    EXPECT_TRUE(packet.GetShort(sender, 7));
    EventBuf body;
    EXPECT_TRUE(packet.GetPacketInto(body, 13));
    EXPECT_FALSE(packet.HasUnreadBits());
    body.StartRead();
    return reader.Read(sender, &body, n);
  };
  uint32_t n = 0;
  EXPECT_TRUE(read(mine, marker, &n));
  EXPECT_EQ(n, 77u);
  EXPECT_FALSE(read(other, marker, &n));
  EventBuf shortBody;
  shortBody.PutByte(1, 0);
  shortBody.FinishWrite();
  shortBody.StartRead();
  EXPECT_FALSE(mine.Read(kesfuzz::kMarkerSender, &shortBody, &n));
  EventBuf empty;
  empty.FinishWrite();
  empty.StartRead();
  EXPECT_FALSE(mine.Read(kesfuzz::kMarkerSender + 1, &empty, &n));
}

}  // namespace
