// What a server that repeats a fault in every packet costs the log, through
// the transport: a data packet without a sequence number is taken with no
// window, so the server alone chooses the rate. For a minute of the
// program's clock, at a low and at a high rate, the log takes the fault's
// first line and one count, the same bytes whatever the rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gk/net/udpxheader.h"
#include "tests/support/capturedlog.h"
#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

// What the console log writes for these lines: each stamped, on a line of
// its own, as errors.log gets them.
size_t LogBytes(const std::vector<std::string>& lines) {
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += kestest::StampedLineBytes(line);
  return bytes;
}

// A data packet as the server's transport sends it without a sequence
// number: the header, then the messages and their end.
std::vector<uint8_t> Unsequenced(const std::function<void(EncodeBuffer&)>& write) {
  EventBuf payload;
  write(payload);
  payload.PutByte(MSG_END, 1);
  payload.FinishWrite();
  TransportHeader header;
  header.type = PKT_DATA;
  std::vector<uint8_t> datagram(kMaxHeaderLength);
  datagram.resize(static_cast<size_t>(EncodeTransportHeader(header, datagram.data())));
  datagram.insert(datagram.end(), payload.m_buf, payload.m_buf + payload.m_len);
  return datagram;
}

struct Route {
  const char* name;
  // The fault's lines, each written once (without their line ends).
  std::vector<std::string> firsts;
  int repeats;  // each fault's lines a packet would cost, one a message
  std::function<void(EncodeBuffer&)> write;
};

const Route kRoutes[] = {
    // Thirty ends of one set in a packet: every second end of
    // set 200 ends it twice.
    {"fragment ends",
     {"weird: fragment set 200 ended twice, dropped"},
     15,
     [](EncodeBuffer& p) {
       for (int i = 0; i < 30; ++i) p.PutByte(MSG_FRAGMENT, 1), p.PutByte(200, 0), p.PutShort(0, 0), p.PutShort(1, 0);
     }},
    {"unknown types",
     {"weird: unknown type(200) inside packet"},
     30,
     [](EncodeBuffer& p) {
       for (int i = 0; i < 30; ++i) p.PutByte(200, 1);
     }},
    // An add whose state claims 7,500 bytes: the bit reader's line and the
    // parser's.
    {"truncated add",
     {"encbuf: tried to get a 938-byte packet from a 1/7-byte buffer!", "weird: truncated ObjectAdd"},
     1,
     [](EncodeBuffer& p) {
       p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(3, 7), p.PutShort(10, 8), p.PutShort(5, 10), p.PutShort(7500, 12);
     }},
};

// The most a route's minute may cost the log: its first lines and their
// counts, each a stamped line.
constexpr size_t kBytesAMinute = 400;

class LogFlood : public LoggedInTest, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(LogFlood, ARepeatedFaultCostsTheLogTheSameBytesAMinuteWhateverThePacketRate) {
  const Route& route = kRoutes[std::get<0>(GetParam())];
  const int rate = std::get<1>(GetParam());
  SCOPED_TRACE(testing::Message() << route.name << " at " << rate << " packets a second");
  const std::vector<uint8_t> datagram = Unsequenced(route.write);
  // The truncated add is cut by the datagram's end: its bit reader line
  // names what is left of it.
  nettest::LogCapture log;
  const int packets = 61 * rate;  // a minute and a second
  for (int i = 0; i < packets; ++i) {
    m_client->Xcvr()->Inject(datagram.data(), static_cast<int>(datagram.size()));
    plat::StepClock(static_cast<uint32_t>(1000 / rate));
    // Once a second both sides are served: the client's timers and what
    // it sends, the server's acknowledgements.
    if ((i + 1) % rate == 0) Settle();
  }
  ASSERT_TRUE(m_client->IsLoggedIn());
  const std::vector<std::string> minute = log.Lines();
  m_client->Disconnect(0);
  const std::vector<std::string> lines = log.Lines();

  // Each fault's first line once; within the minute one count of each; at
  // the end the count since. Every message is in a line or a count.
  for (const std::string& first : route.firsts) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), first + "\n"), 1) << first << " in " << testing::PrintToString(lines);
    const std::string head = "left out: ", tail = " more of \"" + first + "\"\n";
    long counted = 0;
    int countLines = 0, inMinute = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
          line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        continue;
      counted += std::stol(line.substr(head.size(), line.size() - head.size() - tail.size()));
      ++countLines;
      inMinute += i < minute.size();
    }
    EXPECT_EQ(inMinute, 1) << first;
    EXPECT_EQ(countLines, 2) << first;
    EXPECT_EQ(counted + 1, static_cast<long>(packets) * route.repeats) << first;
  }
  EXPECT_EQ(minute.size(), 2 * route.firsts.size());
  EXPECT_EQ(lines.size(), 3 * route.firsts.size());
  const size_t bytes = LogBytes(minute);
  EXPECT_LE(bytes, kBytesAMinute * route.firsts.size());
  RecordProperty("bytes_a_minute", std::to_string(bytes));
  std::printf("%s at %d packets a second: %zu bytes in the minute, %zu with the connection's end\n", route.name, rate,
              bytes, LogBytes(lines));
}

INSTANTIATE_TEST_SUITE_P(Routes, LogFlood, testing::Combine(testing::Range(0, 3), testing::Values(10, 500)));

}  // namespace
}  // namespace clienttest
