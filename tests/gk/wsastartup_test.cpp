/*
 * Checks how the socket library is started and how its errors reach the log and the message boxes.
 * Startup faults are injected through the platform layer, boxes are recorded instead of shown, and
 * the log is written under a relative name, so every test works in a temporary directory of its
 * own.
 */
#include "gk/wsastartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/sockets.h"
#include "tests/gk/stampedlines.h"
#include "tests/support/tempdir.h"

namespace {

class WinsockTest : public ::testing::Test {
 protected:
  // The fault and the start count outlive a test, so both are put back; a leftover start would
  // spoil the exact counts expected elsewhere.
  void TearDown() override {
    plat::ClearSocketStartupFault();
    while (plat::SocketsStartCount() > 0) plat::StopSockets();
  }
  using Lines = std::vector<std::string>;
  Lines Log() { return kestest::UnstampedLines("winsock.log"); }

  kestest::TempDir m_dir;
  // Declared after the directory it enters, so it is destroyed first and the directory is left
  // before it is removed.
  kestest::ScopedChdir m_cd{m_dir.path()};
  plat::MessageBoxRecorder m_boxes;
};

TEST_F(WinsockTest, LogLinesForKnownAndUnknownCodes) {
  // The third argument leads the line and the second stands in the brackets; a code without a text
  // is logged by its number.
  LogWinsockError(10035, 134, "event");
  LogWinsockError(12345, 558, "udpx");
  EXPECT_EQ(Log(), (Lines{"event:(134): WSAEWOULDBLOCK: Uh yeah. this operation would block.",
                          "udpx:(558): unknown error 12345"}));
  EXPECT_EQ(plat::ReadWholeFile("winsock.log")->back(), '\n');
}

TEST_F(WinsockTest, ErrorTexts) {
  const int known[] = {10013, 10014, 10022, 10024, 10035, 10036, 10038, 10040, 10041, 10043, 10044,
                       10047, 10050, 10054, 10055, 10060, 10061, 10067, 10091, 10092, 10093};
  for (int code : known) EXPECT_NE(WinsockErrorText(code), nullptr) << code;
  EXPECT_STREQ(WinsockErrorText(10061), "Connection refused.");
  EXPECT_STREQ(WinsockErrorText(10054), "WSAECONNRESET: The connection was reset by the remote side.");
  for (int code : {0, 10037, 10048, 10062, 20002}) EXPECT_EQ(WinsockErrorText(code), nullptr) << code;
}

TEST_F(WinsockTest, StartDeletesTheOldLogAndCounts) {
  m_dir.write("winsock.log", "old line\n");
  EXPECT_EQ(StartWinsock(), 1);
  EXPECT_FALSE(plat::FileExists("winsock.log"));
  EXPECT_EQ(plat::SocketsStartCount(), 1);
  EXPECT_TRUE(m_boxes.Records().empty());
}

TEST_F(WinsockTest, FailuresShowTheirBoxes) {
  plat::SetSocketStartupFault(10091, {2, 0});
  EXPECT_EQ(StartWinsock(), 0);
  EXPECT_EQ(Log(), Lines{std::string("wsastartup:(36): ") + WinsockErrorText(10091)});

  // With code 0 the startup itself succeeds but reports version 1.1, so the refusal comes from the
  // version check.
  plat::SetSocketStartupFault(0, {1, 1});
  EXPECT_EQ(StartWinsock(), 0);
  EXPECT_EQ(plat::SocketsStartCount(), 0);  // the start that was made is undone

  auto boxes = m_boxes.Records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "WinSock Error");
  EXPECT_EQ(boxes[0].text, "Can't start Windows Sockets");
  EXPECT_EQ(boxes[1].caption, "WinSock Error");
  EXPECT_EQ(boxes[1].text, "Looking for version 2.0 but found 1.1");
}

}  // namespace
