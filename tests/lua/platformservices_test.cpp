// The platform services this client does not have: every function answers
// the same fixed result (type and count) whatever it is given, and raises an
// argument error only where its interface requires an argument.
#include "lua/platformservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lua/callresults.h"
#include "tests/lua/luatest.h"

namespace {

using luatest::CallResults;
using luatest::ScriptState;

// Used in two ways: the table of fixed answers stores a bare function name, to which an argument
// list is added, while the later tables store a whole call.
struct Expected {
  const char* call;  // a function, called with each argument list below
  // The results as CallResults writes them: "(none)" for no result at all, strings in quotes, and
  // "error: " followed by the message when the call raised.
  const char* results;
};

// The order matters for the OVR rows. All rows run in one Lua state, and the setters there stand
// before their getters, so "32" for GetRenderDepth also shows that the earlier SetRenderDepth
// calls changed nothing. GKIsHapticEnabled answers no value rather than false, a difference a
// script can notice through select('#', ...).
const Expected kFixedAnswers[] = {
    {"gkrender.DrawTriangle", "(none)"},
    {"gkrender.DrawBox", "(none)"},
    {"gkrender.DrawLine", "(none)"},
    {"gkrender.Draw3DLine", "(none)"},
    {"gkrender.SetColor", "(none)"},
    {"gksound.GKPlayHaptic", "(none)"},
    {"gksound.GKEnableHaptic", "(none)"},
    {"gksound.GKIsHapticEnabled", "(none)"},
    {"SharedPreferences.putBoolean", "(none)"},
    {"OVR.IsInStereoMode", "false"},
    {"OVR.SetMSAAMode", "(none)"},
    {"OVR.SetRenderDepth", "(none)"},
    {"OVR.SetMirrorMode", "(none)"},
    {"OVR.SetHQCompositorFlag", "(none)"},
    {"OVR.ResetOrientation", "(none)"},
    {"OVR.GetMSAAMode", "false"},
    {"OVR.GetMirrorMode", "false"},
    {"OVR.GetHQCompositorFlag", "false"},
    {"OVR.HasController", "false"},
    {"OVR.GetRenderDepth", "32"},
    {"OVR.SetDynamicScalingPercentage", "(none)"},
    {"OVR.GetDynamicScalingPercentage", "1"},
    {"TextToSpeech.Init", "(none)"},
    {"TextToSpeech.Shutdown", "(none)"},
    {"TextToSpeech.IsSpeaking", "false"},
    {"TextToSpeech.StopSpeaking", "-1"},
    {"TextToSpeech.PlaySilence", "-1"},
    {"TextToSpeech.PlaySilenceAppend", "-1"},
    {"SpeechToText.Start", "false"},
    {"SpeechToText.IsSupported", "false"},
    {"SpeechToText.Cancel", "(none)"},
    {"SpeechToText.Stop", "(none)"},
    {"SpeechToText.GetResults", "(none)"},
    {"SpeechToText.GetState", "0"},
    {"gkinterface.GetScreenOrientation", "0"},
    {"gkinterface.SetScreenOrientation", "(none)"},
    {"gkinterface.HasMouse", "true"},
    {"gkinterface.HasKeyboard", "true"},
    {"gkinterface.HasTouchScreen", "false"},
    {"gkinterface.HasAccelerometer", "false"},
    {"gkinterface.HasDigitalPen", "false"},
    {"gkinterface.IsOnscreenPenEnabled", "false"},
    {"gkinterface.IsOffscreenPenEnabled", "false"},
    {"gkinterface.HasForcepad", "false"},
    {"gkinterface.GetPenAxisInvert", "0"},
    {"gkinterface.GetDigitalPenValues", "(none)"},
    {"gkinterface.SetPenAxisInvert", "(none)"},
    {"gkinterface.EnableOnscreenPen", "(none)"},
    {"gkinterface.EnableOffscreenPen", "(none)"},
    {"gkinterface.HasSystemFeature", "false"},
    {"gkinterface.HasLibrary", "false"},
    {"gkinterface.GetUsernameAndPassword", "false"},
    {"gkinterface.GetUsernameAndPasswordExistence", "false"},
    {"gkinterface.GSType", "'none'"},
    {"gkinterface.GSOpenOverlay", "(none)"},
    {"gkinterface.GSIsEnabled", "false"},
    {"gkinterface.GSIsLoggedIn", "false"},
    {"gkinterface.GSIdentity", "''"},
    {"gkinterface.GSName", "''"},
    {"Game.GetScreenSize", "5"},
    {"Game.GetPrefString", "''"},
    {"Game.ContainsPrefString", "false"},
    {"VoiceChat.Load", "1"},
    {"VoiceChat.Initialize", "1"},
};

// Argument lists no fixed answer depends on: none, nil, NaN, the infinities,
// huge numbers, a 1 MB string, a string with a zero byte, tables (one whose
// every metamethod fails), the value types, functions and surplus arguments.
const char* const kArgumentLists[] = {
    "",
    "nil",
    "0/0",
    "1/0",
    "-1/0",
    "1e300, -1e300",
    "MEGABYTE",
    "'a\\0b', '\\0'",
    "{}",
    "TRAP",
    "gvector(1, 2, 3), quaternion(0, 0, 0, 1)",
    "print, coroutine.create(function() end)",
    "'k', 'v', true, false, nil, 'extra', 5, {}, 6, 7, 8, 9, 10, 11, 12, 13, 14",
};

// Provides a fresh Lua state per test, with the two globals that the argument lists name, MEGABYTE
// and TRAP.
class PlatformServices : public testing::Test {
 protected:
  // ASSERT needs a function returning void, which a constructor is not. A fatal failure here also
  // keeps the test body from running without its globals.
  void SetUp() override {
    // The long string is built once, 2^20 = 1048576 bytes, so the source of a call stays short.
    // TRAP raises an error when a function indexes it, writes to it or converts it with its
    // metamethods, so a fixed answer for it means the argument was left alone.
    ASSERT_EQ(luatest::RunChunk(L, R"(
      MEGABYTE = string.rep('x', 2^20)
      local fail = function() error('hostile metamethod') end
      TRAP = setmetatable({}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,
                               __call = fail, __eq = fail, __lt = fail, __concat = fail})
    )"),
              "");
  }

  // Must stay declared before L, which is initialised from it; members are initialised in the
  // order of their declaration.
  ScriptState state;
  lua_State* L = state.get();
};

TEST_F(PlatformServices, FixedAnswersWhateverTheArguments) {
  for (const Expected& e : kFixedAnswers) {
    for (const char* args : kArgumentLists) {
      // Builds calls such as OVR.GetRenderDepth(1e300, -1e300) and expects the same "32" as for an
      // empty list. The zero bytes in the lists are written as Lua escapes, because a real one
      // would end the C string and cut the call short.
      EXPECT_EQ(CallResults(L, std::string(e.call) + "(" + args + ")"), e.results) << e.call << "(" << args << ")";
    }
  }
  // Checked once after all the calls: a single value left behind by one of them would show here.
  EXPECT_EQ(lua_gettop(L), 0);
}

// The functions that take arguments: results and argument errors, one table
// per library.
TEST_F(PlatformServices, SharedPreferencesNeedsFileAndKeyAndAnswersTheDefault) {
  // The default is judged by Lua truth, where only nil and false are false, so 0, NaN and a table
  // give true. TRAP works as a default because a truth test calls no metamethod. A nil default is
  // refused rather than read as false. Arguments are checked from left to right: a call with only
  // the file complains about argument 2, not 3. Numbers pass as strings, as usual in Lua.
  const Expected cases[] = {
      {"SharedPreferences.getBoolean('f', 'k', 0)", "true"},
      {"SharedPreferences.getBoolean('f', 'k', false)", "false"},
      {"SharedPreferences.getBoolean('f', 'k', true, 'extra')", "true"},
      {"SharedPreferences.getBoolean(1, 2, {})", "true"},
      {"SharedPreferences.getBoolean(MEGABYTE, '\\0', 0/0)", "true"},
      {"SharedPreferences.getBoolean('f', 'k', TRAP)", "true"},
      {"SharedPreferences.getBoolean(1)",
       "error: call:1: bad argument #2 to 'getBoolean' (string expected, got no value)"},
      {"SharedPreferences.getBoolean('f', 'k')",
       "error: call:1: bad argument #3 to 'getBoolean' (boolean expected, got no value)"},
      {"SharedPreferences.getBoolean('f', 'k', nil)",
       "error: call:1: bad argument #3 to 'getBoolean' (boolean expected, got nil)"},
      {"SharedPreferences.getBoolean({}, 'k', 1)",
       "error: call:1: bad argument #1 to 'getBoolean' (string expected, got table)"},
      {"SharedPreferences.getBoolean('f', gvector(1, 2, 3), 1)",
       "error: call:1: bad argument #2 to 'getBoolean' (string expected, got userdata)"},
  };
  for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
}

TEST_F(PlatformServices, AnalyticsChecksItsTextsAndAnswersNothing) {
  // The first text is required. The later ones may be nil or left out, but a table or a boolean in
  // their place is an error, while surplus arguments are ignored. For TRAP the message is the
  // plain type error, which shows that __tostring is not consulted.
  const Expected cases[] = {
      {"Analytics.setUserID('pilot')", "(none)"},
      {"Analytics.setUserID(7, {}, {})", "(none)"},
      {"Analytics.setUserID(MEGABYTE)", "(none)"},
      {"Analytics.setUserID({})", "error: call:1: bad argument #1 to 'setUserID' (string expected, got table)"},
      {"Analytics.setUserID()", "error: call:1: bad argument #1 to 'setUserID' (string expected, got no value)"},
      {"Analytics.logEvent('e')", "(none)"},
      {"Analytics.logEvent('e', nil, 'b')", "(none)"},
      {"Analytics.logEvent('e', 'a', 5, {})", "(none)"},
      {"Analytics.logEvent('e', {})", "error: call:1: bad argument #2 to 'logEvent' (string expected, got table)"},
      {"Analytics.logEvent(nil)", "error: call:1: bad argument #1 to 'logEvent' (string expected, got nil)"},
      {"Analytics.logTimedEvent('e', 'a', true)",
       "error: call:1: bad argument #3 to 'logTimedEvent' (string expected, got boolean)"},
      {"Analytics.logTimedEvent('e', 'a', '\\0')", "(none)"},
      {"Analytics.endTimedEvent(0/0, 1/0, -1/0)", "(none)"},
      {"Analytics.endTimedEvent(TRAP)",
       "error: call:1: bad argument #1 to 'endTimedEvent' (string expected, got table)"},
  };
  for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
}

// What Speak and SpeakAppend do at a speech volume: speak nothing, answer
// -1, and check the volume argument only while the volume is not 0.
int SpeakAtHalfVolume(lua_State* L) { return SpeakWithVolume(L, 0.5f); }
int SpeakMuted(lua_State* L) { return SpeakWithVolume(L, 0.0f); }

TEST_F(PlatformServices, SpeechSpeaksNothingAndChecksItsVolumeUnlessMuted) {
  // Error messages name the function as the script called it, so the expected text for "Speak"
  // depends on the name registered here.
  lua_register(L, "Speak", SpeakAtHalfVolume);
  lua_register(L, "SpeakMuted", SpeakMuted);
  // The text is not checked: a table or no argument at all still gives -1. A volume may be
  // missing, nil, a number or a numeric string such as '0.5', but 'x' raises an error. When muted,
  // the same 'x' goes unnoticed because the function answers before looking at it.
  const Expected cases[] = {
      {"Speak('a')", "-1"},
      {"Speak('a', 0.5)", "-1"},
      {"Speak('a', '0.5')", "-1"},
      {"Speak('a', nil)", "-1"},
      {"Speak()", "-1"},
      {"Speak(MEGABYTE, 0/0, {})", "-1"},
      {"Speak({}, 1/0)", "-1"},
      {"Speak('a', 'x')", "error: call:1: bad argument #2 to 'Speak' (number expected, got string)"},
      {"Speak('a', {})", "error: call:1: bad argument #2 to 'Speak' (number expected, got table)"},
      {"SpeakMuted('a', 'x')", "-1"},
      {"SpeakMuted('a', TRAP)", "-1"},
  };
  for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
}

TEST_F(PlatformServices, GameServiceAchievementNeedsAnId) {
  // The number 3 is accepted because Lua converts numbers to strings; it does not convert
  // booleans, so false is an error. The surplus table is ignored.
  const Expected cases[] = {
      {"gkinterface.GSGiveAchievement('first_kill')", "(none)"},
      {"gkinterface.GSGiveAchievement(3, {})", "(none)"},
      {"gkinterface.GSGiveAchievement()",
       "error: call:1: bad argument #1 to 'GSGiveAchievement' (string expected, got no value)"},
      {"gkinterface.GSGiveAchievement(false)",
       "error: call:1: bad argument #1 to 'GSGiveAchievement' (string expected, got boolean)"},
  };
  for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
}

}  // namespace
