// The test peer's protocol checks: every one must fire on its fault and stay
// quiet on what the client legitimately sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/udppeer/peerwire.h"

namespace {

using kestest::peerwire::Check;
using kestest::peerwire::CheckContext;
using Bytes = std::vector<uint8_t>;

// One datagram and what Check should say of it. A null expected asks for no violation; otherwise
// the text must occur in the single one returned.
struct CheckCase {
  const char* name;
  Bytes datagram;
  const char* expected;  // a part of the one violation, or null for none
};

TEST(TransportPeerChecks, FlagEachViolationAndPassGoodDatagrams) {
  // The peer is taken to have sent 0, 1 and 2, so an acknowledgement of 77 must be flagged while 0
  // to 2 pass. The nonce 0x1234 travels low byte first, as 0x34, 0x12.
  bool sent[256] = {};
  sent[0] = sent[1] = sent[2] = true;
  CheckContext context;
  context.sentByPeer = sent;
  context.peerNonce = 0x1234;

  // A sequenced probe with zero padding breaks no other rule, so its length is the one thing to
  // report.
  Bytes oversize(2048, 0);
  oversize[0] = 0x10;
  oversize[1] = 250;
  // The low three bits of the first byte count acknowledgements and 0x10 adds a sequence number:
  // 0x17 needs 2 + 1 + 7 = 10 header bytes, though the "header past the end" datagram has 4.
  const CheckCase cases[] = {
      {"hello", {0x10, 253, 0, 1, 2, 3, 4, 0, 0, 0, 0}, nullptr},
      {"confirm", {0x11, 255, 1, 0, 0x34, 0x12, 0, 0}, nullptr},
      {"data with acks, clock and hint", {0x3A, 5, 9, 1, 2, 1, 2, 3, 4, 100, 0xEE}, nullptr},
      {"acknowledgements only", {0x03, 251, 0, 1, 2}, nullptr},
      {"probe", {0x10, 250, 4, 0, 0, 0}, nullptr},
      {"reserved bits", {0x50, 5, 3}, "reserved flag bits"},
      {"sequence 255", {0x10, 5, 255}, "sequence number 255"},
      {"oversize", oversize, "oversize datagram of 2048"},
      {"header past the end", {0x17, 5, 1, 0}, "header of 10 bytes in a datagram of 4"},
      {"runt", {0x00}, "has no header"},
      {"ack never sent", {0x01, 251, 77}, "acknowledgement of 77, which the peer never sent"},
      {"ack twice", {0x02, 251, 1, 1}, "acknowledgement of 1 twice"},
      {"ack of 255", {0x01, 251, 255}, "acknowledgement of 255"},
      {"wrong confirm", {0x10, 255, 1, 0x35, 0x12, 0, 0}, "hello confirm of nonce"},
      {"short hello", {0x10, 253, 0, 1, 2, 3}, "hello with 3 payload bytes"},
      {"hello reply", {0x10, 254, 0, 1, 2, 3, 4, 5, 6, 7, 8}, "hello reply from the client"},
      {"unsequenced data", {0x00, 5, 1, 2}, "unsequenced packet of type 5"},
      {"sequenced ack-only", {0x11, 251, 4, 0}, "sequenced acknowledgement-only"},
      {"empty ack-only", {0x00, 251}, "without acknowledgements"},
      {"padded probe", {0x10, 250, 4, 0, 1}, "non-zero padding"},
  };
  for (const CheckCase& c : cases) {
    std::vector<std::string> found = Check(c.datagram.data(), c.datagram.size(), context);
    if (!c.expected) {
      EXPECT_TRUE(found.empty()) << c.name << ": " << (found.empty() ? "" : found[0]);
      continue;
    }
    // Exactly one: a fault that also trips a second check fails here, and found[0] below is sure
    // to exist.
    ASSERT_EQ(found.size(), 1u) << c.name << (found.empty() ? "" : ": " + found[0]);
    EXPECT_NE(found[0].find(c.expected), std::string::npos) << c.name << ": " << found[0];
  }
}

// The context gets no nonce and the confirm carries 0, so a zero nonce must not pass as a match
// when no reply went out.
TEST(TransportPeerChecks, ConfirmBeforeAnyReplyIsAViolation) {
  CheckContext context;
  Bytes confirm = {0x10, 255, 1, 0, 0, 0, 0};
  std::vector<std::string> found = Check(confirm.data(), confirm.size(), context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("before any hello reply"), std::string::npos);
}

}  // namespace
