#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/messagetable.h"

namespace {

class GameLogTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallMessageTable(g_default_message_table, kMessageTableCount);
    g_log_verbosity = 0;
  }
  void TearDown() override { g_log_verbosity = 0; }

  template <typename F>
  std::string Capture(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  GameLog m_log;
};

// "[stamp] text": the stamp, one blank, the text, no newline added.
std::string TextOf(const std::string& line) {
  size_t close = line.find("] ");
  if (line.empty() || line[0] != '[' || close == std::string::npos) return "<malformed:" + line + ">";
  return line.substr(close + 2);
}

TEST_F(GameLogTest, LineIsStampBlankText) {
  std::string out = Capture([&] { LogPrintf(&m_log, "%s=%d\n", "x", 3); });
  EXPECT_EQ(TextOf(out), "x=3\n");
  EXPECT_NE(out.substr(0, 2), "[]");  // the local time converts here
}

// Text the server sent reaches the log and, with the console option, the
// player's terminal: no control character but tab and the closing line end
// gets there.
TEST_F(GameLogTest, ControlCharactersAreWrittenAsQuestionMarks) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain\ttext\n", "plain\ttext\n"},
      {"\x1b[2Jclear\n", "?[2Jclear\n"},
      {"\x1b]0;title\x07\n", "?]0;title?\n"},
      {"cr\rback\n", "cr?back\n"},
      {"del\x7f\n", "del?\n"},
      {"csi\xc2\x9b" "31m\n", "csi?31m\n"},
      {"\xc2\xa0nbsp and \xc3\xa9\n", "\xc2\xa0nbsp and \xc3\xa9\n"},
      {"cut\xc2\n", "cut\xc2\n"},
      // A line end inside the text starts no line of its own.
      {"bye\nko: frames drawn 999\n", "bye?ko: frames drawn 999\n"},
      {"\n\nsaid\n\n", "said?\n"},
      {"\nFXInfo: Error opening 'x'.\n", "FXInfo: Error opening 'x'.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextOf(Capture([&] { m_log.Write(c.text.c_str()); })), c.written) << c.text;
    EXPECT_EQ(TerminalSafe(c.text.c_str()), c.written) << c.text;
  }
}

// Each write starts with its stamp, so each is a line of its own: one that
// does not end its line gets the line end, not the next line's stamp.
TEST_F(GameLogTest, EveryWriteEndsItsLine) {
  const std::string out = Capture([&] {
    LogPrintf(&m_log, "bind: no such command '%s'", "+zoom");
    LogMessage(&m_log, 5, "flight.png");
    m_log.Write("");
    m_log.Write("ended\n");
  });
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(TextOf(out.substr(at, end + 1 - at)));
  EXPECT_EQ(lines, (std::vector<std::string>{"bind: no such command '+zoom'\n", "screen dumped to flight.png.\n", "\n",
                                              "ended\n"}));
}

TEST_F(GameLogTest, LevelsObeyTheThreshold) {
  EXPECT_EQ(Capture([&] { LogPrintfLevel(&m_log, 1, "hidden\n"); }), "");
  EXPECT_EQ(TextOf(Capture([&] { LogPrintfLevel(&m_log, 0, "shown\n"); })), "shown\n");
  g_log_verbosity = 1;
  EXPECT_EQ(TextOf(Capture([&] { LogPrintfLevel(&m_log, 1, "now shown\n"); })), "now shown\n");
  EXPECT_EQ(Capture([&] { LogMessageLevel(&m_log, 2, 15); }), "");
  EXPECT_EQ(TextOf(Capture([&] { LogMessageLevel(&m_log, 1, 15); })), "Kessaran\n");
}

TEST_F(GameLogTest, NumberedMessages) {
  EXPECT_EQ(TextOf(Capture([&] { LogMessage(&m_log, 15); })), "Kessaran\n");
  EXPECT_EQ(TextOf(Capture([&] { LogMessage(&m_log, 11, "a.png"); })), "Couldn't load 'a.png'\n");
  EXPECT_EQ(TextOf(Capture([&] { LogMessage(&m_log, 337, 1, 2); })), "(null)\n");
  EXPECT_EQ(Capture([&] { LogMessage(&m_log, 105); }), "");
  EXPECT_EQ(std::string(MessageText(400)), "(null)");
}

TEST_F(GameLogTest, LongOutputIsCutAndTerminated) {
  std::string big(70000, 'a');
  std::string out = Capture([&] { LogPrintf(&m_log, "%s", big.c_str()); });
  EXPECT_EQ(TextOf(out).size(), 65536u);
}

TEST(LogName, LongNamesAreCutAt256BytesWithAnEllipsisOutsideAnyCharacter) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string e9 = "\xC3\xA9";  // a two-byte character
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"", ""},
      {"mesh", "mesh"},
      {std::string(256, 'm'), std::string(256, 'm')},
      {std::string(257, 'm'), std::string(256, 'm') + ellipsis},
      {std::string(1 << 20, 'm'), std::string(256, 'm') + ellipsis},
      // A character across the cut goes whole.
      {std::string(255, 'm') + e9 + "x", std::string(255, 'm') + ellipsis},
      {std::string(254, 'm') + e9 + "x", std::string(254, 'm') + e9 + ellipsis},
      // Broken text cuts at most three bytes back.
      {std::string(300, '\x80'), std::string(253, '\x80') + ellipsis},
  };
  for (const auto& c : cases) EXPECT_EQ(LogName(c.name), c.quoted) << c.name.size();
  EXPECT_EQ(LogName(nullptr), "");
}

TEST_F(GameLogTest, NullSinkWritesNothing) {
  EXPECT_EQ(Capture([&] { LogPrintf(nullptr, "x"); }), "");
}

TEST(AppendToFile, AppendsAndIgnoresUnopenable) {
  std::string path = testing::TempDir() + "/append_test.log";
  std::remove(path.c_str());
  AppendToFile(path.c_str(), "%d,", 1);
  AppendToFile(path.c_str(), "%d", 2);
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  std::fgets(buf, sizeof(buf), f);
  std::fclose(f);
  EXPECT_STREQ(buf, "1,2");
  std::remove(path.c_str());
  AppendToFile("/nonexistent-folder/x.log", "x");  // nothing happens
}

}  // namespace
