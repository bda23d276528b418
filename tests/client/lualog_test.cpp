// The scripts' log: while the session has its Lua state, log lines go to
// the scripts, at the next safe point and in order, and to standard output
// only while they cannot take them.
#include "client/base/lualog.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/client/sessionfixture.h"

namespace {

using sessiontest::SessionTest;

class ScriptsLog : public SessionTest {};

TEST_F(ScriptsLog, EveryLineGoesToGameLogAndTheChatEventAtTheSafePointAndNothingToStandardOutput) {
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "%d ships\n", 3);
  LogMessage(g_game_log, 12345);  // past the table: "(null)"
  // Logged from whatever code was running: nothing reaches the scripts yet.
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  DeliverScriptLogLines();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GameLog 3 ships\n", "ProcessEvent CHAT_MSG_PRINT {msg=3 ships\n}",
                                               "GameLog (null)", "ProcessEvent CHAT_MSG_PRINT {msg=(null)}"}));
  // Each line once.
  DeliverScriptLogLines();
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// However many lines one frame logs, none is lost: past the queue's bound
// they go to standard output at once, with one word why, and the queued ones
// still reach the scripts in their order.
TEST_F(ScriptsLog, PastItsBoundTheQueueSendsLinesToStandardOutputAndLosesNone) {
  ASSERT_EQ(sessiontest::RunChunk(L(), "n = 0 last = nil function GameLog(t) n = n + 1 last = t end ProcessEvent = nil"),
            "");
  testing::internal::CaptureStdout();
  for (size_t i = 0; i < LuaLog::kMaxPending + 2; ++i) LogPrintf(g_game_log, "line %zu\n", i);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("too many lines wait for the scripts"), std::string::npos) << out;
  EXPECT_NE(out.find("] line " + std::to_string(LuaLog::kMaxPending) + "\n"), std::string::npos);
  EXPECT_NE(out.find("] line " + std::to_string(LuaLog::kMaxPending + 1) + "\n"), std::string::npos);
  DeliverScriptLogLines();
  lua_getglobal(L(), "n");
  EXPECT_EQ(lua_tointeger(L(), -1), static_cast<lua_Integer>(LuaLog::kMaxPending));
  lua_getglobal(L(), "last");
  EXPECT_STREQ(lua_tostring(L(), -1), ("line " + std::to_string(LuaLog::kMaxPending - 1) + "\n").c_str());
  lua_pop(L(), 2);
}

// Lines logged before the scripts define GameLog (the sound table's, read
// at start) are not lost: they go to standard output, the errors log.
TEST_F(ScriptsLog, WithoutAGameLogFunctionTheLineGoesToStandardOutput) {
  ASSERT_EQ(sessiontest::RunChunk(L(), "GameLog = nil ProcessEvent = 5"), "");
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "early\n");
  DeliverScriptLogLines();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] early\n"), std::string::npos) << out;
  EXPECT_EQ(lua_gettop(L()), 0);

  // The chat event still hears it.
  ASSERT_EQ(sessiontest::RunChunk(L(), "ProcessEvent = function(name, t) record('ProcessEvent', name, t) end"), "");
  testing::internal::CaptureStdout();
  LogPrintf(g_game_log, "later\n");
  DeliverScriptLogLines();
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
  DeliverScriptLogLines();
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

TEST_F(ScriptsLog, TheSessionsEndDeliversWhatWaitsAndPutsThePreviousSinkBack) {
  GameLog* scripts = g_game_log;
  EXPECT_NE(dynamic_cast<LuaLog*>(scripts), nullptr);
  ASSERT_EQ(sessiontest::RunChunk(L(), "function GameLog(t) io.write('scripts got ' .. t) io.flush() end"), "");
  LogPrintf(g_game_log, "last words\n");
  testing::internal::CaptureStdout();
  engine.reset();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("scripts got last words\n"), std::string::npos) << out;
  EXPECT_EQ(g_game_log, nullptr);
  EXPECT_EQ(LuaState, nullptr);
}

}  // namespace
