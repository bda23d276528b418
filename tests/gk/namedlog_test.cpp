/*
 * Exercises the named logs, which are looked up by name and keep their text in reach of
 * GetNamedLogText. The tests go from open modes and append helpers to listing by directory, then
 * to the same logs through the GKLogFuncsIF interface, and end with several threads appending at
 * once. The logs are shared by the whole process and outlive a test, so each test uses names of
 * its own or empties or deletes what it depends on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gk/enumeratefiles.h"
#include "gk/namedlog.h"
#include "tests/support/tempdir.h"

namespace {

// Takes the listing apart by callback; files must arrive as kind 2 and directories as kind 1.
struct Collector : EnumerateFilesCallbackIF {
  std::vector<std::string> files, dirs;
  void OnFile(const char* name, int kind, const char*) override {
    EXPECT_EQ(kind, 2);
    files.push_back(name);
  }
  void OnDirectory(const char* name, int kind, const char*) override {
    EXPECT_EQ(kind, 1);
    dirs.push_back(name);
  }
};

// Runs body(thread, i) for i = 0 .. lines - 1 on each of `threads` threads at once.
template <typename Body>
void OnThreads(int threads, int lines, Body body) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([t, lines, body] {
      for (int i = 0; i < lines; ++i) body(t, i);
    });
  // Once all are joined, the caller can read the log knowing that no append is still running.
  for (auto& th : running) th.join();
}

TEST(NamedLog, ModesWriteAppendRead) {
  NamedLog* log = OpenNamedLog("nl_modes.log", "w");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(NamedLogWrite(log, "abc"), 3);
  EXPECT_EQ(NamedLogPrintf(log, "%d", 42), 2);
  EXPECT_EQ(*GetNamedLogText("nl_modes.log"), "abc42");
  // Opening for append returns the same handle and keeps the text, while "w" below empties the
  // log.
  EXPECT_EQ(OpenNamedLog("nl_modes.log", "a"), log);
  EXPECT_EQ(*GetNamedLogText("nl_modes.log"), "abc42");
  OpenNamedLog("nl_modes.log", "w");
  EXPECT_EQ(*GetNamedLogText("nl_modes.log"), "");
  // An unknown name opened for reading is created, empty.
  EXPECT_FALSE(GetNamedLogText("nl_read.log").has_value());
  EXPECT_NE(OpenNamedLog("nl_read.log", "r"), nullptr);
  EXPECT_EQ(*GetNamedLogText("nl_read.log"), "");
}

TEST(NamedLog, AppendHelpersAndDeletion) {
  EXPECT_EQ(NamedLogAppendf("sysinfo.log", "%s\n", "cpu"), 4);
  NamedLogAppendStamped("nl_stamped.log", "x");
  std::string stamped = *GetNamedLogText("nl_stamped.log");
  EXPECT_EQ(stamped.front(), '[');
  EXPECT_NE(stamped.find("] x"), std::string::npos);
  EXPECT_EQ(DeleteSysinfoLog(), 0);
  // The first call removed the log, so the second finds none and returns -1.
  EXPECT_EQ(DeleteSysinfoLog(), -1);

  SetBenchmarkLogDirectory("KessaranMark/run1");
  NamedLogAppendf("KessaranMark/run1/results.txt", "1");
  NamedLogAppendf("KessaranMark/run2/results.txt", "2");
  // Clears only what lies below the directory set above: run1 goes, run2 stays.
  ClearBenchmarkLogs();
  EXPECT_FALSE(GetNamedLogText("KessaranMark/run1/results.txt"));
  EXPECT_TRUE(GetNamedLogText("KessaranMark/run2/results.txt"));
  SetBenchmarkLogDirectory("");
}

TEST(NamedLog, CopyOfTextSurvivesLaterWrites) {
  NamedLog* log = OpenNamedLog("nl_copy.log", "w");
  NamedLogWrite(log, "first");
  std::string copy = *GetNamedLogText("nl_copy.log");
  // Adds 34 characters a thousand times, so the log's text far outgrows the five characters it
  // held when copied.
  for (int i = 0; i < 1000; ++i) NamedLogWrite(log, "more text to force a reallocation ");
  EXPECT_EQ(copy, "first");
}

TEST(NamedLog, EnumerationListsLogsBelowADirectory) {
  OpenNamedLog("nlenum/results.txt", "w");
  OpenNamedLog("nlenum", "w");       // the directory text itself
  OpenNamedLog("nlenum/", "w");      // one character longer
  OpenNamedLog("nlenum/a", "w");     // two characters longer
  OpenNamedLog("sysinfo.log", "w");
  Collector c;
  // The result is not a count: it is 1 although two files are listed. Names come without the
  // directory and in sorted order, "a" first although it was opened last.
  EXPECT_EQ(EnumerateNamedLogs("nlenum", &c), 1);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a", "results.txt"}));
  DeleteSysinfoLog();
}

// A listing callback that logs, or deletes the log it was told of, neither
// deadlocks nor disturbs the walk.
TEST(NamedLog, EnumerationCallbackMayUseTheLogs) {
  // OnFile creates audit.log in the very directory being listed. By name it falls between a.log
  // and b.log, yet the walk must not report it, so the expected list holds just the two logs that
  // existed at the start.
  struct Deleter : EnumerateFilesCallbackIF {
    std::vector<std::string> files;
    void OnFile(const char* name, int, const char*) override {
      files.push_back(name);
      NamedLogAppendf("nlcb/audit.log", "%s\n", name);
      DeleteSysinfoLog();
    }
    void OnDirectory(const char*, int, const char*) override {}
  } c;
  OpenNamedLog("nlcb/a.log", "w");
  OpenNamedLog("nlcb/b.log", "w");
  OpenNamedLog("sysinfo.log", "w");
  EXPECT_EQ(EnumerateNamedLogs("nlcb", &c), 1);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a.log", "b.log"}));
  EXPECT_EQ(*GetNamedLogText("nlcb/audit.log"), "a.log\nb.log\n");
}

TEST(GKLogFuncs, EverySlotThroughTheInterface) {
  kestest::TempDir dir;
  GKLogFuncsIF* funcs = TheLogFuncs();
  std::string disk = dir.write("rastermill.log", "on disk");

  // "hr=80004005" has 11 characters; the calls return the length of what they added.
  EXPECT_EQ(funcs->Printf("rastermill.log", "hr=%x", 0x80004005u), 11);
  EXPECT_EQ(funcs->WriteString("rastermill.log", "|w"), 2);
  NamedLog* h = funcs->Open("rastermill.log", "a");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(funcs->FPrintf(h, "|%s", "f"), 2);
  EXPECT_EQ(funcs->FPuts("|p", h), 2);
  // Write takes nothing: it returns 0, and "zz" is absent from the text checked below.
  EXPECT_EQ(funcs->Write("zz", 1, 2, h), 0);
  // Closing does not discard the log, whose text is still read by name afterwards.
  EXPECT_EQ(funcs->Close(h), 0);
  EXPECT_EQ(*GetNamedLogText("rastermill.log"), "hr=80004005|w|f|p");

  // Remove only touches the disk: the named log of the same name stays.
  EXPECT_EQ(funcs->Remove(disk.c_str()), 0);
  EXPECT_EQ(funcs->Remove(disk.c_str()), -1);
  EXPECT_EQ(*GetNamedLogText("rastermill.log"), "hr=80004005|w|f|p");

  GameLog sink;
  GameLog* old = g_game_log;
  // The sink is a local object, so the old pointer has to be restored before this test returns.
  g_game_log = &sink;
  testing::internal::CaptureStdout();
  funcs->ConsolePrintf("%d apples\n", 3);
  funcs->ConsoleWrite("pears\n");
  std::string out = testing::internal::GetCapturedStdout();
  g_game_log = old;
  // The '[' right after the newline shows that the second message starts with a stamp of its own.
  EXPECT_NE(out.find("] 3 apples\n["), std::string::npos);
  EXPECT_NE(out.find("] pears\n"), std::string::npos);
  // Empties the log, since the Printf at the top appends and a repeated run would otherwise find
  // old text.
  OpenNamedLog("rastermill.log", "w");
}

TEST(NamedLog, ConcurrentAppendsKeepEveryLine) {
  OpenNamedLog("nl_threads.log", "w");
  constexpr int kThreads = 4, kLines = 500;
  OnThreads(kThreads, kLines, [](int t, int i) {
    TheLogFuncs()->Printf("nl_threads.log", "%d:%d\n", t, i);
    // The result is dropped; the call is there to make reads overlap with the other threads'
    // appends.
    GetNamedLogText("nl_threads.log");
  });
  // The leading newline lets the first line be searched like the rest, as "\n0:0\n". Newlines on
  // both sides keep "0:1" from matching inside "0:10". It also explains the + 1 in the count.
  std::string text = "\n";
  text += *GetNamedLogText("nl_threads.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines + 1);
  // Each thread's lines keep their order.
  for (int t = 0; t < kThreads; ++t) {
    size_t pos = 0;
    for (int i = 0; i < kLines; ++i) {
      char line[32];
      std::snprintf(line, sizeof(line), "\n%d:%d\n", t, i);
      size_t at = text.find(line, pos);
      ASSERT_NE(at, std::string::npos);
      // Steps past the leading newline only, because the newline that ends this line also begins
      // the next match.
      pos = at + 1;
    }
  }
}

// A stamped append is one operation: another thread's text never lands
// between a stamp and the text it belongs to.
TEST(NamedLog, StampedAppendsStayWholeAcrossThreads) {
  OpenNamedLog("nl_stamped_threads.log", "w");
  constexpr int kThreads = 4, kLines = 1000;
  OnThreads(kThreads, kLines, [](int t, int i) { NamedLogAppendStamped("nl_stamped_threads.log", "%d:%d\n", t, i); });
  std::string text = *GetNamedLogText("nl_stamped_threads.log");
  // "[stamp] t:i": one stamp, then the text.
  auto whole = [](const std::string& one) {
    size_t close = one.find("] ");
    // A second '[' would mean that two stamps ran together. The ':' is searched from the closing
    // bracket on, so one inside the stamp does not count as text.
    return one.size() > 2 && one[0] == '[' && close != std::string::npos && one.find('[', 1) == std::string::npos &&
           one.find(':', close) != std::string::npos;
  };
  size_t pos = 0;
  int lines = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // Without this stop, a last line lacking its newline would make end + 1 wrap to 0 and the loop
    // start over for good.
    ASSERT_NE(end, std::string::npos);
    std::string one = text.substr(pos, end - pos);
    ASSERT_TRUE(whole(one)) << one;
    pos = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
