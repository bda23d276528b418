// The scripts' table VoiceChat with no voice library loaded: each
// function's answer and its argument checks.
#include <gtest/gtest.h>

#include <string>

#include "tests/lua/luatest.h"

namespace {

// Every function of the table: a call and its results as "type:value"
// joined by commas ("" for none).
struct VoiceCase {
  // Lua source that is appended to "VoiceChat.", so it starts with the function's name and brings
  // its own parentheses.
  const char* call;
  // An empty string means no results at all; a returned nil would read "nil:nil".
  const char* results;
};
// The rows run in this order in one script state, so IsInitialized is asked after Load, Initialize
// and Uninitialize. Functions with optional arguments appear once with and once without them, as
// Connect does with its port.
const VoiceCase kCalls[] = {
    {"Load()", "number:1"},
    {"Initialize()", "number:1"},
    {"Uninitialize()", ""},
    {"IsInitialized()", "boolean:false"},
    {"Connect('host', 'chan', 'pw', 'chanpw', 'nick')", "number:1796"},
    {"Connect('host', 'chan', 'pw', 'chanpw', 'nick', 4000)", "number:1796"},
    {"Disconnect()", ""},
    {"IsConnected()", "boolean:false"},
    {"ChangeChannel('lobby', 1, 2)", ""},
    {"GetClientID()", ""},
    {"SetPreProcessorConfigValue('agc', 'true')", ""},
    {"GetPreProcessorConfigValue('agc')", ""},
    {"GetPreProcessorInfoValueFloat('decibel_last_period')", ""},
    {"SetEncodeConfigValue()", ""},
    {"GetEncodeConfigValue('bitrate')", ""},
    {"SetPlaybackConfigValue('volume_modifier', '0')", ""},
    {"GetPlaybackConfigValueAsFloat('volume_modifier')", ""},
    {"GetPlayerNameByID(3)", ""},
    {"IsPlayerTalking(3)", ""},
    {"IsPlayerListening(3)", ""},
    {"SetLocalTestMode(true)", ""},
    {"GetErrorMessageFromErrorCode(7)", "string:LIBRARY NOT LOADED"},
    {"PushToTalk(false)", ""},
    {"IsPushedToTalk()", ""},
    {"MutePlayer(3)", ""},
    {"MutePlayer(3, true)", ""},
    {"IsPlayerMuted(3)", ""},
    {"SetInputMuteStatus(true)", ""},
    {"SetOutputMuteStatus(false)", ""},
    {"GetPlaybackDevices()", "table:0"},
    {"GetCaptureDevices()", "table:0"},
    {"SetPlaybackDevice()", ""},
    {"SetPlaybackDevice(2, 'speakers')", ""},
    {"SetCaptureDevice('Windows Audio')", ""},
    {"GetDefaultPlaybackModeAndDevice()", ""},
    {"GetDefaultCaptureModeAndDevice()", ""},
    {"GetDefaultCaptureDeviceOfMode('Windows Audio')", ""},
    {"GetDefaultPlaybackDeviceOfMode('Windows Audio')", ""},
    {"GetCurrentPlaybackModeAndDevice()", ""},
    {"GetCurrentCaptureModeAndDevice()", ""},
};

// Going by select('#', ...) keeps nil results, even trailing ones: describe(1, nil) gives
// "number:1,nil:nil". A table is shown by its entry count, taken with pairs so that keys of any
// kind count, because tostring would print an address that changes between runs.
constexpr const char* kDescribe = R"(
  function describe(...)
    local out = {}
    for i = 1, select('#', ...) do
      local v = select(i, ...)
      if type(v) == 'table' then
        local n = 0
        for _ in pairs(v) do n = n + 1 end
        out[#out + 1] = 'table:' .. n
      else
        out[#out + 1] = type(v) .. ':' .. tostring(v)
      end
    end
    return table.concat(out, ',')
  end)";

// Calls every listed function in a single state, then asks IsInitialized once more after all of
// them have run.
TEST(VoiceChat, EveryFunctionAnswersAsWithoutALibrary) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(luatest::RunChunk(L, kDescribe), "");
  // The call is the last argument of describe, so Lua passes on all its results and not just the
  // first.
  for (const VoiceCase& c : kCalls)
    EXPECT_EQ(luatest::Eval(L, std::string("describe(VoiceChat.") + c.call + ")"), c.results) << c.call;
  // Initializing loads nothing.
  EXPECT_EQ(luatest::Eval(L, "describe(VoiceChat.IsInitialized())"), "boolean:false");
}

// Arguments are checked although no library is loaded, so a bad call raises instead of quietly
// returning nothing.
TEST(VoiceChat, WrongArgumentsRaiseLuaArgumentErrors) {
  luatest::ScriptState state;
  lua_State* L = state.get();
  // Optional does not mean unchecked: Connect may omit its sixth argument but rejects 'port'
  // there, and SetPlaybackDevice accepts no argument but not a table. SetCaptureDevice, in
  // contrast, requires its first.
  luatest::ExpectErrors(L, {
                               {"VoiceChat.Connect('a', 'b', 'c', 'd')", "bad argument #5 to 'Connect'"},
                               {"VoiceChat.Connect('a', 'b', 'c', 'd', 'e', 'port')", "bad argument #6 to 'Connect'"},
                               {"VoiceChat.ChangeChannel('a', 1)", "bad argument #3 to 'ChangeChannel'"},
                               {"VoiceChat.SetPreProcessorConfigValue('a', {})", "bad argument #2"},
                               {"VoiceChat.GetPlayerNameByID('x')", "bad argument #1 to 'GetPlayerNameByID'"},
                               {"VoiceChat.GetErrorMessageFromErrorCode()", "bad argument #1"},
                               {"VoiceChat.PushToTalk()", "bad argument #1 to 'PushToTalk'"},
                               {"VoiceChat.SetCaptureDevice()", "bad argument #1 to 'SetCaptureDevice'"},
                               {"VoiceChat.SetPlaybackDevice({})", "bad argument #1 to 'SetPlaybackDevice'"},
                           });
}

}  // namespace

