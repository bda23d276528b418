// The session's Init and end: what it makes, publishes, overrules and
// withdraws, its progress checks, and the fog blobs' and glow's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/consolecommands.h"
#include "client/base/cvars.h"
#include "client/base/eventbaseclient.h"
#include "client/base/networkclient.h"
#include "client/input/inputdispatch.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/progressticker.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/radarhud.h"
#include "tests/client/sessionsettingsfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

using sessiontest::SessionTest;

// Keeps "file line" of every tick; answers 0 at the line to stop at.
class RecordingTicker : public ProgressTickerBase {
 public:
  int Tick(const char* file, int line) override {
    ticks.push_back(std::string(file) + " " + std::to_string(line));
    return line == stopAt ? 0 : 1;
  }
  std::vector<std::string> ticks;
  int stopAt = -1;
};

// The session with its settings and a progress screen.
class SessionInit : public sessiontest::SessionWithSettings {
 protected:
  SessionInit() { g_current_ticker = &ticker; }
  ~SessionInit() override {
    engine.reset();
    g_current_ticker = nullptr;
  }

  RecordingTicker ticker;
};

TEST_F(SessionInit, InitMakesAndPublishesTheSessionsPartsAndItsEndWithdrawsThem) {
  dir.write("ko/ko.lua", "uiLoaded = true");
  g_background_settings.rHiRezBK = 1;
  g_fx_settings.rDoEffects = 0;
  g_cvars.rRenderStationInMenu = 0;
  g_fx_settings.rDoSpaceJunk = 1;

  ASSERT_EQ(engine->Init(), 1);

  // The HUD's two images load first, on the loading screen.
  EXPECT_EQ(ticker.ticks, (std::vector<std::string>{"supermat 243", "supermat 243", "clientengine 242",
                                                    "clientengine 244", "clientengine 255", "clientengine 309"}));
  EXPECT_EQ(engine->m_objects.m_StepMs, 64);
  EXPECT_FLOAT_EQ(engine->m_objects.m_StepSeconds, 0.064f);
  ASSERT_NE(engine->m_network, nullptr);
  EXPECT_EQ(TheNetworkClient, engine->m_network.get());
  EXPECT_EQ(engine->m_objects.m_Network, engine->m_network.get());
  EXPECT_EQ(TheEventClient, engine.get());
  EXPECT_EQ(g_session_events, engine.get());
  EXPECT_EQ(g_radar_hud, engine->m_hud.get());
  EXPECT_EQ(engine->m_clock.time, 0);
  EXPECT_TRUE(ConfigLoaded);
  // The user interface script ran; nothing it left stays on the stack.
  lua_getglobal(L(), "uiLoaded");
  EXPECT_TRUE(lua_toboolean(L(), -1));
  lua_pop(L(), 1);
  EXPECT_EQ(lua_gettop(L()), 0);
  // Overruled whatever was set.
  EXPECT_EQ(g_background_settings.rHiRezBK, 6);
  EXPECT_EQ(g_fx_settings.rDoEffects, 3);
  EXPECT_EQ(g_fx_settings.rDoSpaceJunk, 3);
  EXPECT_EQ(g_cvars.rRenderStationInMenu, 1);
  EXPECT_EQ(g_distance_lod_index, 6);
  // The input callbacks reach the driver with the session as their user.
  EXPECT_EQ(driver.m_keyCallback, &SessionKeyCallback);
  EXPECT_EQ(driver.m_keyUser, engine.get());
  EXPECT_EQ(driver.m_charUser, engine.get());
  EXPECT_EQ(driver.m_motionUser, engine.get());
  EXPECT_EQ(driver.m_mouseUser, engine.get());

  engine.reset();
  EXPECT_EQ(TheNetworkClient, nullptr);
  EXPECT_EQ(TheEventClient, nullptr);
  EXPECT_EQ(g_session_events, nullptr);
  EXPECT_EQ(g_radar_hud, nullptr);
  EXPECT_EQ(g_object_engine, nullptr);
  EXPECT_EQ(g_game_clock, nullptr);
  EXPECT_EQ(LuaState, nullptr);
  EXPECT_EQ(driver.m_keyCallback, nullptr);
  EXPECT_EQ(driver.m_charCallback, nullptr);
  EXPECT_EQ(driver.m_motionCallback, nullptr);
  EXPECT_EQ(driver.m_mouseCallback, nullptr);
  // A session that loaded its bindings writes them at its end.
  EXPECT_TRUE(std::filesystem::exists(dir.file("wgaf.cfg")));
}

// The detail the scripts set is overruled; what the player saved of it in
// "wgaf.cfg" (the options screen's rows) comes back as saved, as do the
// shadow settings it saved.
TEST_F(SessionInit, TheDetailThePlayerSavedHoldsOverTheForcedValues) {
  dir.write("ko/ko.lua", "uiLoaded = true");
  dir.write("wgaf.cfg",
            "set rHiRezBK \"3\"\nset rDoSpaceJunk \"1\"\nset rDistanceLODBias \"0.8\"\nset rshadowbias0 \"0.0123\"\n"
            "set rpoissonblur1 \"1234.5\"\n");
  g_fx_settings.rDoEffects = 1;
  ASSERT_EQ(engine->Init(), 1);
  EXPECT_EQ(g_background_settings.rHiRezBK, 3);
  EXPECT_EQ(g_fx_settings.rDoSpaceJunk, 1);
  EXPECT_EQ(g_distance_lod_index, 13);
  EXPECT_EQ(g_fx_settings.rDoEffects, 3);
  // The shadow settings it saved come back too.
  EXPECT_FLOAT_EQ(g_shadow_variables.shadowBias[0], 0.0123f);
  EXPECT_FLOAT_EQ(g_shadow_variables.poissonBlur[1], 1234.5f);
}

TEST_F(SessionInit, AProgressScreenThatStopsEndsInitAtThatCheck) {
  const std::vector<std::string> all = {"clientengine 242", "clientengine 244", "clientengine 255", "clientengine 309"};
  for (size_t stop = 0; stop < all.size(); ++stop) {
    Restart();
    ConfigLoaded = false;
    ticker.ticks.clear();
    ticker.stopAt = std::stoi(all[stop].substr(13));
    EXPECT_EQ(engine->Init(), 0) << all[stop];
    std::vector<std::string> expected = {"supermat 243", "supermat 243"};  // the HUD's images
    expected.insert(expected.end(), all.begin(), all.begin() + static_cast<long>(stop) + 1);
    EXPECT_EQ(ticker.ticks, expected);
    EXPECT_FALSE(ConfigLoaded) << all[stop];
  }
  // What Init made before it stopped goes with the session.
  engine.reset();
  EXPECT_EQ(TheNetworkClient, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.file("wgaf.cfg")));
}

// "rDoFogBlobs" set by "wgaf.cfg" stays; otherwise a driver with 256 MB of
// video memory or more draws fog blobs, and a smaller one keeps the value
// from before.
TEST_F(SessionInit, FogBlobsFollowTheSettingsElseTheVideoMemory) {
  struct Case {
    const char* file;
    int64_t videoMemory;
    int32_t before;
    int32_t expected;
  };
  const Case cases[] = {
      {"set rDoFogBlobs 0\n", 0x10000000, 1, 0},
      {"set rDoFogBlobs 5\n", 0, 1, 5},
      {nullptr, 0x10000000, 0, 1},
      {nullptr, 0x0FFFFFFF, 0, 0},
      {nullptr, 0x0FFFFFFF, 2, 2},
  };
  for (const Case& c : cases) {
    Restart();
    std::filesystem::remove(dir.file("wgaf.cfg"));
    if (c.file) dir.write("wgaf.cfg", c.file);
    driver.ClearAnswers();
    driver.Answer("GetVideoMemory", c.videoMemory);
    g_background_settings.rDoFogBlobs = c.before;
    ASSERT_EQ(engine->Init(), 1);
    EXPECT_EQ(g_background_settings.rDoFogBlobs, c.expected) << (c.file ? c.file : "no file") << " " << c.videoMemory;
  }
}

TEST_F(SessionInit, TheGlowQualityFollowsRglow) {
  const std::pair<int32_t, int32_t> cases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}};
  for (const auto& [rglow, level] : cases) {
    Restart();
    // The last session saved its cvars; this one starts from the test's.
    std::filesystem::remove(dir.file("wgaf.cfg"));
    g_glow_quality = -7;
    g_fx_settings.rglow = rglow;
    ASSERT_EQ(engine->Init(), 1);
    EXPECT_EQ(g_glow_quality, level) << rglow;
  }
}

// The saved settings load after the view defaults were first computed: a
// HUD of 540 x 540 there is computed again and the scripts are told.
TEST_F(SessionInit, AHudOf540By540TellsTheScripts) {
  dir.write("wgaf.cfg", "set rHUDxscale 540\nset rHUDyscale 540\n");
  ASSERT_EQ(engine->Init(), 1);
  const auto calls = Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ProcessEvent rHUDxscale"), calls.end());
  EXPECT_EQ(g_cvars.rHUDxscale, 900.0f);
  EXPECT_EQ(g_cvars.rHUDyscale, 675.0f);
}

// Without a Lua state Init makes one with the client shell's functions and
// the scripts' log.
TEST_F(SessionInit, InitMakesTheLuaStateWhenTheRunHasNone) {
  engine.reset();
  engine = std::make_unique<ClientEngine>();
  ASSERT_EQ(engine->Init(), 1);
  ASSERT_NE(engine->m_lua, nullptr);
  EXPECT_EQ(LuaState, engine->m_lua);
  lua_getglobal(L(), "gkinterface");
  ASSERT_TRUE(lua_istable(L(), -1));
  lua_getfield(L(), -1, "GKProcessCommand");
  EXPECT_TRUE(lua_iscfunction(L(), -1));
  lua_pop(L(), 2);
  lua_getglobal(L(), "GKProcessCommand");
  EXPECT_TRUE(lua_isnil(L(), -1));  // the command functions set no globals
  lua_pop(L(), 1);
  ASSERT_EQ(sessiontest::RunChunk(L(), sessiontest::kRecorder), "");
  // Lines Init logged before the recorder was there reach the scripts too.
  LogPrintf(g_game_log, "hello\n");
  const std::vector<std::string> calls = CallsAfterDelivery();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GameLog hello\n"), calls.end());
}

}  // namespace
