// The run's log under its ceiling written from two threads at once, as a
// run writes it: the game's lines on one thread, the audio thread's log
// lines (an underrun) on another. Each line arrives whole, each writer's in
// its order, and the ceiling's counts are shared under a lock every checker
// sees (the thread sanitizer reports the writers otherwise, whatever the
// machine's load).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "client/standardoutput.h"
#include "gk/gamelog.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kLines = 400;

TEST(LogCeilingThreads, TwoThreadsWriteWholeLinesInTheirOrderUnderOneCeiling) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  {
    StandardOutput output(false);
    ASSERT_TRUE(output.ToFile());
    GameLog log;
    std::thread audio([&log] {
      for (int i = 0; i < kLines; ++i) LogPrintf(&log, "audio %04d: an underrun of the device\n", i);
    });
    for (int i = 0; i < kLines; ++i) {
      std::printf("game %04d: a frame\n", i);
      std::fflush(stdout);
    }
    audio.join();
  }
  const std::string text = plat::ReadWholeFile("errors.log").value_or("");
  int next[2] = {0, 0};
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line cut short at its end";
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t game = line.find("game ");
    const size_t audio = line.find("audio ");
    ASSERT_TRUE(game != std::string::npos || audio != std::string::npos) << line;
    const int writer = game != std::string::npos ? 0 : 1;
    char expected[64];
    if (writer == 0)
      std::snprintf(expected, sizeof expected, "game %04d: a frame", next[0]);
    else
      std::snprintf(expected, sizeof expected, "audio %04d: an underrun of the device", next[1]);
    EXPECT_NE(line.find(expected), std::string::npos) << "expected \"" << expected << "\", read \"" << line << "\"";
    ++next[writer];
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

}  // namespace
