// The calls from the engine into the scripts' agreed functions, and the ship
// skin and palette tables read from the scripts.
#include "lua/clientqueries.h"

#include <gtest/gtest.h>

#include <string>

#include "gk/colorconv.h"
#include "gk/runcontrol.h"
#include "lua/base/luapcall.h"
#include "lua/inventoryitem.h"
#include "objects/genericinventoryitem.h"
#include "objects/parametermap.h"
#include "platform/msgbox.h"
#include "tests/lua/luatest.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;

// Every wrapper once, for the checks of the missing-function answers.
void ExpectMissingAnswers() {
  // The answers for a function that cannot be called are an empty handle, false or 0. The two
  // touch calls return nothing, so for them the check is only that the call comes back.
  EXPECT_FALSE(CallFindInventoryItem(5));
  EXPECT_FALSE(CallGetFirstInventoryItem(0));
  EXPECT_FALSE(CallGetFirstInventoryItem(5));
  EXPECT_FALSE(CallGetNextInventoryItem());
  CallOnTouchPress(1, 0.5f, 0.5f);
  CallOnTouchRelease(1, 0.5f, 0.5f);
  EXPECT_FALSE(CallIsInMyGroup(0xFFFF));
  EXPECT_FALSE(CallIsCharInMyGroup(9));
  EXPECT_FALSE(CallIsTeammate(1, 2));
  EXPECT_FALSE(CallIsCharTeammate(9, 2));
  EXPECT_EQ(CallGetFriendlyStatus(3), 0);
}

TEST(ClientQueries, MissingFunctionsAndAMissingStateGiveTheMissingAnswers) {
  // No ScriptState exists yet, so the first round runs with a null LuaState. The second round runs
  // with a live state whose globals are absent or hold a boolean, a table and a number.
  ASSERT_EQ(LuaState, nullptr);
  ExpectMissingAnswers();
  ScriptState state;
  lua_State* L = state.get();
  // Globals of the names that are not functions count as missing too.
  ASSERT_EQ(RunChunk(L, "IsInMyGroup = true; FindInventoryItem = {}; GetFriendlyStatus = 5"), "");
  // One value lies on the stack before the wrappers run. If it is still alone after the eleven
  // calls, none of them pushed a value it did not pop, even on the way out for a function that is
  // not there.
  lua_pushstring(L, "below");
  ExpectMissingAnswers();
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST(ClientQueries, ArgumentsArriveAsTheScriptsExpect) {
  ScriptState state;
  lua_State* L = state.get();
  // note makes a recorder that writes its name, the argument count and each argument into seen.
  // Counting with select('#') also shows a trailing nil, which the # of a table could lose, so a
  // wrapper passing one argument too many would be caught.
  ASSERT_EQ(RunChunk(L,
                     "seen = ''\n"
                     "local function note(name, answer)\n"
                     "  return function(...)\n"
                     "    local parts = {name, select('#', ...)}\n"
                     "    for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end\n"
                     "    seen = seen .. table.concat(parts, ' ') .. ';'\n"
                     "    return answer\n"
                     "  end\n"
                     "end\n"
                     "FindInventoryItem = note('find')\n"
                     "GetFirstInventoryItem = note('first')\n"
                     "GetNextInventoryItem = note('next')\n"
                     "OnTouchPress = note('press')\n"
                     "OnTouchRelease = note('release')\n"
                     "IsInMyGroup = note('group', 1)\n"
                     "IsCharInMyGroup = note('chargroup', 0)\n"
                     "IsTeammate = note('team', false)\n"
                     "IsCharTeammate = note('charteam')\n"),
            "");
  lua_pushstring(L, "below");
  EXPECT_FALSE(CallFindInventoryItem(-4));
  // An argument of 0 reaches the script as no argument at all, recorded as "first 0". The 5 in the
  // next call arrives as one argument, recorded as "first 1 5".
  EXPECT_FALSE(CallGetFirstInventoryItem(0));
  EXPECT_FALSE(CallGetFirstInventoryItem(5));
  EXPECT_FALSE(CallGetNextInventoryItem());
  // 0.5 and 0.25 are exact as float and as double, so they print unchanged. A value such as 0.1f
  // would show rounding digits after the widening to a Lua number.
  CallOnTouchPress(3, 0.5f, 0.25f);
  CallOnTouchRelease(4, 1.0f, 0.0f);
  EXPECT_TRUE(CallIsInMyGroup(0xFFFF));
  EXPECT_TRUE(CallIsCharInMyGroup(-1));  // 0 is true in Lua
  // 0xFFFE must arrive as 65534, not as a negative 16-bit number. The next call sends the largest
  // int32_t, which a Lua number holds exactly, and its recorder answers nil, which counts as
  // false.
  EXPECT_FALSE(CallIsTeammate(1, 0xFFFE));
  EXPECT_FALSE(CallIsCharTeammate(2147483647, 7));
  EXPECT_EQ(Eval(L, "seen"),
            "find 1 -4;first 0;first 1 5;next 0;press 3 3 0.5 0.25;release 3 4 1 0;group 1 65535;"
            "chargroup 1 -1;team 2 1 65534;charteam 2 2147483647 7;");
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST(ClientQueries, FriendlyStatusIsTheFirstOfThreeAnswers) {
  ScriptState state;
  lua_State* L = state.get();
  // Only the first returned value counts, and it goes through Lua's number conversion: the text
  // '12' gives 12 while 'x' gives 0. Fractions are cut, so 3.9 gives 3, and -1e300 is held at
  // INT32_MIN instead of wrapping. No value at all and a raised error both give 0.
  const struct {
    const char* body;
    int32_t status;
  } cases[] = {
      {"return nil, 4, 5", 0},
      {"return 7, 'x', {}", 7},
      {"return '12'", 12},
      {"return 'x'", 0},
      {"return 3.9", 3},
      {"return -1e300", INT32_MIN},
      {"", 0},
      {"error('status failed')", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(RunChunk(L, std::string("function GetFriendlyStatus(owner) ") + c.body + " end"), "");
    // The row that raises an error prints a report, which would clutter the test log. GoogleTest
    // allows one stdout capture at a time, so each round must end its own before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CallGetFriendlyStatus(0xFFFF), c.status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lua_gettop(L), 0);
  }
}

TEST(ClientQueries, AnErrorInAQueryIsReportedAndAnswersFalse) {
  ScriptState state;
  lua_State* L = state.get();
  // The script defines logerror itself, so the test can check that the message reaches the scripts
  // as well as stdout.
  ASSERT_EQ(RunChunk(L,
                     "logged = ''\n"
                     "function logerror(text) logged = logged .. text end\n"
                     "function IsInMyGroup(owner) error('group lookup failed') end\n"),
            "");
  lua_pushstring(L, "below");
  testing::internal::CaptureStdout();
  // An error in a group query gives false and the run goes on, unlike the inventory and touch
  // functions tested further down.
  EXPECT_FALSE(CallIsInMyGroup(3));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("group lookup failed"), std::string::npos) << printed;
  EXPECT_NE(Eval(L, "logged").find("group lookup failed"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST(ClientQueries, AReturnedItemAddsOneHandleCount) {
  ScriptState state;
  lua_State* L = state.get();
  ParameterMap params;
  InventoryItemHandle held(new GenericInventoryItem(1, params));
  InventoryItemHandle copy(held);
  // The push takes over the count that copy held. The count below is 2 with copy still in scope;
  // it would be 3 if the push had added one of its own.
  PushInventoryItemHandle(L, copy);
  lua_setglobal(L, "item");
  ASSERT_EQ(RunChunk(L, "function FindInventoryItem(id) if id == 8 then return item end end"), "");
  EXPECT_EQ(held.Count(), 2);  // the test's and the script value's
  {
    // The returned handle adds a count for as long as found lives: 3 inside the block, 2 again
    // after it. For id 9 the script function returns nothing, and that gives an empty handle and
    // not an error.
    InventoryItemHandle found = CallFindInventoryItem(8);
    EXPECT_EQ(found.Get(), held.Get());
    EXPECT_EQ(held.Count(), 3);
    EXPECT_FALSE(CallFindInventoryItem(9));
  }
  EXPECT_EQ(held.Count(), 2);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(ClientQueries, FailuresInTheInventoryAndTouchFunctionsFailTheRun) {
  // The lambdas capture nothing, so they convert to plain function pointers and each row can carry
  // its own call and expectation. The middle row raises no error in the script: the returned table
  // is refused because it is no inventory item.
  const struct {
    const char* script;
    void (*call)();
    const char* box;
  } cases[] = {
      {"function FindInventoryItem() error('lookup broke') end", [] { EXPECT_FALSE(CallFindInventoryItem(1)); },
       "test:1: lookup broke"},
      {"function FindInventoryItem() return {} end", [] { EXPECT_FALSE(CallFindInventoryItem(1)); },
       "InventoryItem expected, got table"},
      {"function OnTouchRelease() error('touch broke') end", [] { CallOnTouchRelease(1, 0, 0); },
       "test:1: touch broke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // A fresh scope and state for each row make the single expected box belong to that row's call.
    // The scope is declared first and so outlives the state.
    luatest::FailedRunScope scope;
    ScriptState state;
    RunChunk(state.get(), c.script);
    c.call();
    EXPECT_EQ(lua_gettop(state.get()), 0);
    const auto boxes = scope.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "lua ERROR");
    EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << boxes[0].text;
    EXPECT_EQ(g_run_failed.load(), 1);
  }
}

// Runs each test from a temporary directory, because the palette is found by the relative path
// lua/dat/shippalette.lua. The tables are kept for the whole process once read, so they are
// forgotten before and after each test; otherwise one test would see the colours or names of
// another.
class ShipTablesTest : public ::testing::Test {
 protected:
  ShipTablesTest() : cd(dir.path()) { ForgetShipTables(); }
  ~ShipTablesTest() override {
    ForgetShipTables();
    // The lighting mode is process-wide too, and a test that switched it on must not change the
    // palettes of later tests.
    SetLinearLighting(false);
  }
  void WritePalette(const std::string& text) { dir.write("lua/dat/shippalette.lua", text); }
  static void ExpectColour(uint32_t index, Float4 expected) {
    SCOPED_TRACE(index);
    // The null check is an ASSERT because the lines after it dereference the pointer. It leaves
    // only this helper, not the calling test.
    const Float4* c = GetShipPaletteColor(index);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->x, expected.x);
    EXPECT_FLOAT_EQ(c->y, expected.y);
    EXPECT_FLOAT_EQ(c->z, expected.z);
    EXPECT_FLOAT_EQ(c->w, expected.w);
  }

  // cd is built from dir.path(), so dir has to be declared first. Destruction runs the other way
  // round, which ends cd before the directory it points into.
  kestest::TempDir dir;
  kestest::ScopedChdir cd;
};

TEST_F(ShipTablesTest, SkinNamesComeFromShipSkinsOnce) {
  ScriptState state;
  lua_State* L = state.get();
  // The table mixes what may occur: a text, a number that becomes the text "7", a table that gives
  // no name, and entries at both ends of the range. Entry 0 is set on purpose, as index 0 must
  // still give null.
  ASSERT_EQ(RunChunk(L, "ShipSkins = {'one', [7] = 7, [8] = {}, [255] = 'last', [0] = 'zero'}"), "");
  EXPECT_STREQ(GetShipSkinName(1), "one");
  EXPECT_STREQ(GetShipSkinName(7), "7");
  EXPECT_STREQ(GetShipSkinName(255), "last");
  // Indexes wrap at 256: 257 becomes 1 and finds "one", while 256 becomes 0 and has no name.
  EXPECT_STREQ(GetShipSkinName(256 + 1), "one");
  for (uint32_t empty : {0u, 2u, 8u, 256u}) EXPECT_EQ(GetShipSkinName(empty), nullptr) << empty;
  // Read once: later changes to the table are not seen.
  ASSERT_EQ(RunChunk(L, "ShipSkins[2] = 'late'"), "");
  EXPECT_EQ(GetShipSkinName(2), nullptr);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ShipTablesTest, WithoutAPaletteFileEveryIndexIsWhite) {
  ScriptState state;
  // The capture keeps anything printed about the absent palette out of the test log.
  testing::internal::CaptureStdout();
  for (uint32_t index : {0u, 1u, 255u, 256u, 0xFFFFFFFFu}) ExpectColour(index, {1, 1, 1, 1});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lua_gettop(state.get()), 0);
}

TEST_F(ShipTablesTest, ThePaletteRepeatsPastItsLengthAndTheFileRunsOnce) {
  WritePalette(
      "runs = (runs or 0) + 1\n"
      "ShipPalette = {gvector(1, 0, 0), gvector(0, 1, 0), gvector(0, 0, 1)}\n");
  ScriptState state;
  // Palette indexes count from 0 although the Lua table starts at 1: index 0 is the first entry,
  // and 4 mod 3 is 1, the second entry, green.
  ExpectColour(4, {0, 1, 0, 1});  // 4 mod 3
  ExpectColour(2, {0, 0, 1, 1});
  ExpectColour(0, {1, 0, 0, 1});
  // The wrap at 256 comes before the wrap at the palette length. 257 becomes 1 and gives green;
  // 257 mod 3 directly would be 2 and give blue.
  ExpectColour(256 + 1, {0, 1, 0, 1});
  // The file counts its own runs in a global, so 1 after four lookups shows that the lookups share
  // one reading.
  EXPECT_EQ(Eval(state.get(), "runs"), "1");
}

TEST_F(ShipTablesTest, LongPalettesStopAt256AndBadEntriesEndThem) {
  // In the second row index 3 falls on a palette of two: 3 mod 2 is 1, the second entry, red 0.2.
  // The good fourth entry is not reached, because reading ends at the 5 before it.
  const struct {
    const char* script;
    uint32_t index;  // asked for
    float red;       // answered
  } cases[] = {
      // 300 entries of red i / 1000: index 255 is entry 256.
      {"ShipPalette = {} for i = 1, 300 do ShipPalette[i] = gvector(i / 1000, 0, 0) end", 255, 0.256f},
      // Two good entries, then a number: the palette is those two.
      {"ShipPalette = {gvector(0.1, 0, 0), gvector(0.2, 0, 0), 5, gvector(0.4, 0, 0)}", 3, 0.2f},
      // A first entry that is not a gvector leaves none: white.
      {"ShipPalette = {'red'}", 0, 1.0f},
      {"ShipPalette = 'red'", 7, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Without this the second row would be answered from the first row's palette.
    ForgetShipTables();
    WritePalette(c.script);
    ScriptState state;
    testing::internal::CaptureStdout();
    const Float4* colour = GetShipPaletteColor(c.index);
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(colour->x, c.red);
    EXPECT_EQ(lua_gettop(state.get()), 0);
  }
}

TEST_F(ShipTablesTest, LinearLightingConvertsThePalette) {
  WritePalette("ShipPalette = {gvector(0.5, 1, 0)}");
  SetLinearLighting(true);
  ScriptState state;
  float r = 0, g = 0, b = 0;
  // The expected colour comes from the converter the engine itself offers, so the test does not
  // repeat the formula. Alpha is no part of the conversion and stays 1.
  SRGBToLinear(0.5f, 1, 0, r, g, b);
  ExpectColour(0, {r, g, b, 1});
  // Guards against a converter that changes nothing, with which the check above would pass as
  // well: 0.5 in sRGB is about 0.21 in linear light.
  EXPECT_LT(r, 0.5f);
}

}  // namespace
