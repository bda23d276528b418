// Many messages both ways over a path that loses, doubles and reorders
// datagrams: each must arrive exactly once (in any order), the sender's
// in-flight limits must hold throughout, and the connection must stay up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "tests/gk/net/udpxfixture.h"

namespace udpxtest {
namespace {

constexpr int kClientMessages = 3000;
constexpr int kPeerMessages = 1000;
// Cost of the largest packet: what one packet may take beyond the window.
constexpr uint32_t kLargestCost = (2047 + 43) & ~7u;

Bytes Message(uint32_t id, size_t size) {
  Bytes m(size, static_cast<uint8_t>(id * 31));
  std::memcpy(m.data(), &id, sizeof(id));
  return m;
}

uint32_t MessageId(const Bytes& m) {
  uint32_t id = 0;
  if (m.size() >= sizeof(id)) std::memcpy(&id, m.data(), sizeof(id));
  return id;
}

uint32_t SoakSeed() {
  const char* env = std::getenv("KES_SOAK_SEED");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261212u;
}

TEST_F(TransportTest, LossyPathDeliversEveryMessageExactlyOnce) {
  const uint32_t seed = SoakSeed();
  SCOPED_TRACE("soak seed " + std::to_string(seed) + " (rerun with KES_SOAK_SEED=" + std::to_string(seed) + ")");
  RecordProperty("soak_seed", std::to_string(seed));
  m_peer->SetFaults(kestest::RandomFaults(seed, 0.20, 0.10, 3));
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 30000));

  for (uint32_t id = 0; id < kClientMessages; ++id) m_receiver.outbox.push_back(Message(id, 8 + id % 600));
  std::multiset<uint32_t> atPeer, atClient;
  uint32_t peerSent = 0;
  int32_t step = 0;
  for (int round = 0; round < 200000; ++round) {
    if (atPeer.size() >= kClientMessages && atClient.size() >= kPeerMessages) break;
    // The peer keeps a few of its own messages going.
    while (peerSent < kPeerMessages && m_peer->Outstanding() < 6) {
      m_peer->SendReliable(PKT_DATA, Message(peerSent, 4 + peerSent % 300));
      ++peerSent;
    }
    m_xcvr->PokeWrite();
    // Round trips of 2 to 9 ms.
    step = 2 + (round * 7) % 8;
    Step(step);
    for (const auto& d : m_peer->TakeInbox()) atPeer.insert(MessageId(d.payload));
    for (const auto& p : m_receiver.packets) atClient.insert(MessageId(p.payload));
    m_receiver.packets.clear();

    TransportStats s = Stats();
    ASSERT_LE(s.packetsInFlight, 3u) << "round " << round;
    ASSERT_LE(s.packetsInFlight + s.packetsQueued, 4u) << "round " << round;
    ASSERT_LE(s.bytesInFlight, 2045u + kLargestCost) << "round " << round;
    ASSERT_TRUE(m_receiver.timeouts.empty()) << "round " << round;
  }

  ASSERT_EQ(atPeer.size(), static_cast<size_t>(kClientMessages));
  ASSERT_EQ(atClient.size(), static_cast<size_t>(kPeerMessages));
  for (uint32_t id = 0; id < kClientMessages; ++id) ASSERT_EQ(atPeer.count(id), 1u) << "client message " << id;
  for (uint32_t id = 0; id < kPeerMessages; ++id) ASSERT_EQ(atClient.count(id), 1u) << "peer message " << id;
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
}

}  // namespace
}  // namespace udpxtest
