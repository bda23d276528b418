// Game.Quit and Game.SetPlayerCharId as the scripts reach them.
#include "lua/gamerun.h"

#include <gtest/gtest.h>

#include "gk/runcontrol.h"
#include "tests/lua/luatest.h"

namespace {

// Both globals outlive the Lua state, so the destructor resets them for the next test.
class GameRunFunctions : public testing::Test {
 protected:
  ~GameRunFunctions() override {
    g_stop_requested.store(0);
    g_player_char_id = 0;
  }
  luatest::ScriptState state;
};

TEST_F(GameRunFunctions, SetPlayerCharIdTakesNumbersAndNumericStringsTruncatedAndAnythingElseAsZero) {
  struct Case {
    const char* argument;
    int32_t stored;
  };
  // Fractions are cut toward zero (-3.7 gives -3), values beyond 32 bits stop at the nearest limit
  // and NaN gives 0. Text may carry blanks or be hexadecimal, but '12a' counts as no number at
  // all.
  const Case cases[] = {{"'12'", 12}, {"12.9", 12}, {"-3.7", -3},        {"' 0x10 '", 16},     {"true", 0}, {"nil", 0},
                        {"{}", 0},    {"'12a'", 0}, {"1e20", INT32_MAX}, {"-1e20", INT32_MIN}, {"0/0", 0}};
  for (const Case& c : cases) {
    // Starting from 99 shows that an expected 0 was really stored and not just left over.
    g_player_char_id = 99;
    EXPECT_EQ(luatest::RunChunk(state.get(), std::string("Game.SetPlayerCharId(") + c.argument + ")"), "")
        << c.argument;
    EXPECT_EQ(g_player_char_id, c.stored) << c.argument;
  }
  g_player_char_id = 99;
  EXPECT_EQ(luatest::RunChunk(state.get(), "Game.SetPlayerCharId()"), "");
  EXPECT_EQ(g_player_char_id, 0);
}

TEST_F(GameRunFunctions, QuitAsksTheMainLoopsToStopAndRefusesACodeThatIsNoNumber) {
  for (const char* call : {"Game.Quit()", "Game.Quit(nil)", "Game.Quit(3)", "Game.Quit('4')"}) {
    // Cleared before each call, so that a call cannot pass on the flag its predecessor set.
    g_stop_requested.store(0);
    EXPECT_EQ(luatest::RunChunk(state.get(), call), "") << call;
    EXPECT_EQ(g_stop_requested.load(), 1) << call;
  }
  g_stop_requested.store(0);
  luatest::ExpectErrors(state.get(), {{"Game.Quit('soon')", "bad argument #1 to 'Quit' (number expected, got string)"},
                                      {"Game.Quit({})", "number expected, got table"}});
  // A refused code must raise before the stop flag is touched.
  EXPECT_EQ(g_stop_requested.load(), 0);
}

}  // namespace
