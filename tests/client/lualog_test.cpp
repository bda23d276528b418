// The scripts' log: while the session has its Lua state, log lines go to
// the scripts, and to standard output only while they cannot take them.
#include "client/session/lualog.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/client/sessionfixture.h"

namespace {

using sessiontest::SessionTest;

class ScriptsLog : public SessionTest {};

TEST_F(ScriptsLog, EveryLineGoesToGameLogAndTheChatEventAndNothingToStandardOutput) {
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "%d ships\n", 3);
  LogMessage(g_game_log, 12345);  // past the table: "(null)"
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GameLog 3 ships\n", "ProcessEvent CHAT_MSG_PRINT {msg=3 ships\n}",
                                               "GameLog (null)", "ProcessEvent CHAT_MSG_PRINT {msg=(null)}"}));
}

// Lines logged before the scripts define GameLog (the sound table's, read
// at start) are not lost: they go to standard output, the errors log.
TEST_F(ScriptsLog, WithoutAGameLogFunctionTheLineGoesToStandardOutput) {
  ASSERT_EQ(sessiontest::RunChunk(L(), "GameLog = nil ProcessEvent = 5"), "");
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "early\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] early\n"), std::string::npos) << out;
  EXPECT_EQ(lua_gettop(L()), 0);

  // The chat event still hears it.
  ASSERT_EQ(sessiontest::RunChunk(L(), "ProcessEvent = function(name, t) record('ProcessEvent', name, t) end"), "");
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "later\n");
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] later\n"), std::string::npos) << out;
  EXPECT_EQ(Calls(), std::vector<std::string>{"ProcessEvent CHAT_MSG_PRINT {msg=later\n}"});
}

// A script's GameLog that logs, or fails (its error report goes to logerror,
// which logs too), does not come back into the scripts: those lines go to
// standard output.
TEST_F(ScriptsLog, LinesLoggedWhileTheScriptsHandleOneGoToStandardOutput) {
  ASSERT_EQ(sessiontest::RunChunk(L(), R"(
    function GameLog(text)
      record('GameLog', text)
      gkinterface.GKProcessCommand('nosuchcommand')
      error('GameLog failed')
    end
    function logerror(message) record('logerror') end
  )"),
            "");
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "first\n");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"GameLog first\n", "logerror", "ProcessEvent CHAT_MSG_PRINT {msg=first\n}"}));
  EXPECT_NE(out.find("nosuchcommand"), std::string::npos) << out;
  EXPECT_NE(out.find("GameLog failed"), std::string::npos) << out;
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptsLog, LinesOfOtherThreadsGoToStandardOutput) {
  testing::internal::CaptureStdout();
  std::thread other([] { LogPrintf(g_game_log, "from a worker\n"); });
  other.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] from a worker\n"), std::string::npos) << out;
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ScriptsLog, TheSessionsEndPutsThePreviousSinkBack) {
  GameLog* scripts = g_game_log;
  EXPECT_NE(dynamic_cast<LuaLog*>(scripts), nullptr);
  engine.reset();
  EXPECT_EQ(g_game_log, nullptr);
  EXPECT_EQ(LuaState, nullptr);
}

}  // namespace
