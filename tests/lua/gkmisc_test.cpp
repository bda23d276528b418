/*
 * Checks the gkmisc functions for game time, dates and natural string order by evaluating Lua
 * expressions and comparing their text. Most expectations are fixed values; those for the current
 * date come from the machine's clock. The second test installs its own game clock in globals and
 * takes it out again, since the first expects a game time of 0 without one.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "gk/gameclock.h"
#include "tests/lua/luatest.h"

namespace {

TEST(GkMisc, TimesDatesAndNaturalOrder) {
  luatest::ScriptState state;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, and game years run 2428 ahead of real ones, so 1970 becomes 4398.
  // Local time is used because the format '*t' has no '!' to ask for UTC.
  const std::string gameYear = std::to_string(local.tm_year + 1900 + 2428);
  // DiffTime gives second minus first in 32 bits, read as signed, so a wrapped counter still
  // works: from 2^32 - 6 to 5 is 11. 1e300 is held at 2^32 - 1, which reads as -1. Negative times
  // mean now. 86400 * 32 + 3723 seconds is 32 days, 1 hour, 2 minutes and 3 seconds after January
  // 1, hence February 2, 01:02:03, day 33 of the year.
  luatest::ExpectEvals(state.get(), {
                                        {"gkmisc.GetGameTime()", "0"},
                                        {"gkmisc.DiffTime(2^32 - 6, 5)", "11"},
                                        {"gkmisc.DiffTime(5, 2^32 - 6)", "-11"},
                                        {"gkmisc.DiffTime('10', 'x')", "-10"},
                                        {"gkmisc.DiffTime(nil, 3.9)", "3"},
                                        {"gkmisc.DiffTime(0, 1e300)", "-1"},
                                        {"gkmisc.date('!%Y', 0)", "4398"},
                                        {"gkmisc.date('!%Y-%m-%d %H:%M:%S', 1e9)", "4429-09-09 01:46:40"},
                                        {"gkmisc.date('!%c', 0)", "Thu Jan  1 00:00:00 4398"},
                                        {"gkmisc.date('%Y', -1) == gkmisc.date('%Y')", "true"},
                                        {"#gkmisc.date() > 20", "true"},
                                        {"gkmisc.date('%Y', -1.5) == gkmisc.date('%Y')", "true"},
                                        {"gkmisc.date('*t').year", gameYear.c_str()},
                                        {"gkmisc.date('!*t', 0).year", "4398"},
                                        {"gkmisc.date('!*t', 86400 * 32 + 3723).month", "2"},
                                        {"gkmisc.date('!*t', 86400 * 32 + 3723).day", "2"},
                                        {"gkmisc.date('!*t', 86400 * 32 + 3723).hour", "1"},
                                        {"gkmisc.date('!*t', 86400 * 32 + 3723).min", "2"},
                                        {"gkmisc.date('!*t', 86400 * 32 + 3723).sec", "3"},
                                        {"gkmisc.date('!*t', 0).wday", "5"},
                                        {"gkmisc.date('!*t', 86400 * 32).yday", "33"},
                                        {"gkmisc.date('!*t', 0).isdst", "false"},
                                        {"gkmisc.date('!%Y', 1e300)", "nil"},
                                        {"gkmisc.date('!*t', 2^62)", "nil"},
                                        {"gkmisc.date(5)", "5"},
                                        {"type(gkmisc.GKGetHostName())", "string"},
                                        {"#gkmisc.GKGetHostName() > 0", "true"},
                                        {"gkmisc.strnatcmp('file2', 'file10')", "-1"},
                                        {"gkmisc.strnatcmp('file10', 'file2')", "1"},
                                        {"gkmisc.strnatcmp('abc', 'ABC') ~= 0", "true"},
                                        {"gkmisc.strnatcasecmp('File10', 'file10')", "0"},
                                        {"gkmisc.strnatcasecmp(12, '12')", "0"},
                                    });
  // An empty format gets the same message as one whose output does not fit.
  luatest::ExpectErrors(state.get(), {
                                         {"gkmisc.date('')", "`date' format too long"},
                                         {"gkmisc.date(string.rep('%c', 100))", "`date' format too long"},
                                         {"gkmisc.date({})", "bad argument #1 to 'date' (string expected, got table)"},
                                         {"gkmisc.date('%c', 'x')", "bad argument #2 to 'date' (number expected"},
                                         {"gkmisc.strnatcmp('a')", "bad argument #2 to 'strnatcmp' (string expected"},
                                     });
}

TEST(GkMisc, GameTimeIsTheSessionClockUnsigned) {
  luatest::ScriptState state;
  GameClock clock;
  const int64_t oldStep = g_fixed_timestep, oldTime = g_fixed_time;
  // Holding the time source at 5000 keeps the clock from moving between Reset and the two reads,
  // which need an exact value.
  g_fixed_timestep = -1;
  g_fixed_time = 5000;
  clock.Reset(-5);
  g_game_clock = &clock;
  EXPECT_EQ(luatest::Eval(state.get(), "gkmisc.GetGameTime()"), std::to_string(static_cast<uint32_t>(GetGameTimeMs())));
  // The clock stands at -5, and the script sees it as unsigned: 2^32 - 5 = 4294967291.
  EXPECT_EQ(luatest::Eval(state.get(), "gkmisc.GetGameTime()"), "4294967291");
  // The clock is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  g_game_clock = nullptr;
  g_fixed_timestep = oldStep;
  g_fixed_time = oldTime;
}

}  // namespace
