// The session rigs' check of deliveries: every packet handed over is heard
// once, in order, never inside the handler of another's delivery, unless its
// connection ended before it could be; and a marker is known only by the
// process that wrote it.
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
        order.Settled(e.value);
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
