// Compiled on its own: its helpers share names with other tests of the folder.
// The platform-service script functions that follow session cvars: the speech
// volume decides whether Speak checks its volume argument, and the stop-ship
// setting is the cvar itself.
#include "client/screens/platformscriptfunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "client/base/sessioncvars.h"
#include "lua/luastate.h"
#include "tests/lua/callresults.h"

namespace {

using luatest::CallResults;

struct Expected {
  const char* call;
  const char* results;
};

class PlatformScriptFunctions : public testing::Test {
 protected:
  void SetUp() override {
    g_cvars = SessionCVarValues{};
    L = InitLua();
    RegisterPlatformScriptFunctions(L);
  }
  void TearDown() override {
    ShutdownLua(L);
    g_cvars = SessionCVarValues{};
  }
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }

  lua_State* L = nullptr;
};

TEST_F(PlatformScriptFunctions, SpeechVolumeDecidesTheArgumentCheck) {
  g_cvars.tts_volume = 1.0f;
  Expect({
      {"TextToSpeech.Speak('a', 'x')", "error: call:1: bad argument #2 to 'Speak' (number expected, got string)"},
      {"TextToSpeech.SpeakAppend('a', {})",
       "error: call:1: bad argument #2 to 'SpeakAppend' (number expected, got table)"},
      {"TextToSpeech.Speak('a', 0.25)", "-1"},
      {"TextToSpeech.Speak('a')", "-1"},
      {"TextToSpeech.SpeakAppend(nil, nil, {})", "-1"},
  });
  g_cvars.tts_volume = 0.0f;
  Expect({
      {"TextToSpeech.Speak('a', 'x')", "-1"},
      {"TextToSpeech.SpeakAppend('a', {})", "-1"},
      {"TextToSpeech.Speak(string.rep('z', 2^20), gvector(1, 2, 3))", "-1"},
  });
}

TEST_F(PlatformScriptFunctions, StopShipSettingIsTheCVar) {
  const struct {
    const char* args;
    int cvar;
    const char* getter;
  } cases[] = {
      {"(nil)", 0, "false"}, {"('x')", 1, "true"},         {"(false)", 0, "false"},
      {"()", 0, "false"},    {"(0)", 1, "true"},           {"(false, true)", 0, "false"},
      {"(0/0)", 1, "true"},  {"({}, 'extra')", 1, "true"}, {"(nil, 1)", 0, "false"},
  };
  for (const auto& c : cases) {
    g_cvars.stopshipinuimode = 7;
    EXPECT_EQ(CallResults(L, std::string("OVR.SetStopShipInUIMode") + c.args), "(none)") << c.args;
    EXPECT_EQ(g_cvars.stopshipinuimode, c.cvar) << c.args;
    EXPECT_EQ(CallResults(L, "OVR.GetStopShipInUIMode({}, 1/0)"), c.getter) << c.args;
  }
  // The getter reads whatever else set the cvar.
  g_cvars.stopshipinuimode = 0;
  Expect({{"OVR.GetStopShipInUIMode()", "false"}});
  g_cvars.stopshipinuimode = -3;
  Expect({{"OVR.GetStopShipInUIMode()", "true"}});
}

}  // namespace
