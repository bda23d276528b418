// gkinterface's level graphics, scene switch, frames a script drives, the
// clock step, the configuration flag and the effects definitions, on a
// render core over the recording driver.
#include "client/screens/levelgfxlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/frame/levelgfx.h"
#include "client/session/scriptfunctions.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/gktrailline.h"
#include "gk/gameclock.h"
#include "gk/scene/background.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/skybox.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/soundchannels.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundtable.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gmouse.h"
#include "lua/backdropicon.h"
#include "lua/luastate.h"
#include "platform/clock.h"
#include "tests/client/frametrace.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/lua/callresults.h"
#include "tests/support/postedquit.h"
#include "tests/support/capturedlog.h"
#include "tests/support/commalocale.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

struct Case {
  const char* call;
  const char* results;
};

class LevelGfxLib : public testing::Test {
 protected:
  void SetUp() override {
    // No sky-box cube: its targets are records of the render core, and an
    // earlier test's core is gone.
    g_background_settings.rHiRezBK = 0;
    g_cubetargets = CubeTargets{};
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    g_game_clock = &clock;
    g_fxinfo = &fxinfo;
    L = InitLua();
    RegisterClientScriptFunctions(L);
    ResetLevelGfxSector();
    driver.ClearCalls();
    frameTrace.emplace(driver);
    g_trail_line_registry = &trails;
    PlantTrail();
  }
  void TearDown() override {
    frameTrace.reset();
    ReleaseScriptLights();
    UnloadLevelGfx();
    GKTrailLine::DestroyAll();
    g_trail_line_registry = nullptr;
    ResetLevelGfxSector();
    delete g_backdrop_icon;
    g_backdrop_icon = nullptr;
    ShutdownLua(L);
    g_sensor_ranges = SensorRanges{};
    g_background_settings.rHiRezBK = savedHiRez;
    g_cubetargets = CubeTargets{};
    g_tiled_benchmark = 0;
    g_tile_pass_complete = 0;
    g_fixed_timestep = savedStep;
    g_fixed_time = savedTime;
    ConfigDirty = false;
    g_fxinfo = nullptr;
    g_game_clock = nullptr;
    supervisor.SetGraphicsDriver(nullptr);
    g_supervisor = nullptr;
  }
  // The trace since the last call, driver slots of no interest left out.
  std::vector<std::string> Trace() {
    std::vector<std::string> kept = frameTrace->Kept();
    frameTrace->Clear();
    return kept;
  }
  void Run(const char* chunk) { ASSERT_EQ(CallResults(L, std::string("(function() ") + chunk + " end)()"), "(none)"); }
  void Expect(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }
  size_t OnOverlay(const GKObject* object) {
    return static_cast<size_t>(std::count(supervisor.m_overlaylist.begin(), supervisor.m_overlaylist.end(), object));
  }
  void PlantTrail() { trails.m_lines[new GKTrailLine(nullptr, 2, 1, 1, 1, 0.5f, 1)] = nullptr; }
  // Whether the trails were freed since the last call; then one is planted
  // again.
  size_t TrailsFreed() {
    Trace();
    const size_t freed = trails.m_lines.empty() ? 1u : 0u;
    GKTrailLine::DestroyAll();
    PlantTrail();
    return freed;
  }
  size_t Count(const std::string& name) {
    const std::vector<std::string> t = Trace();
    return static_cast<size_t>(std::count(t.begin(), t.end(), name));
  }

  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  TrailLineRegistry trails;
  GameClock clock;
  FXInfo fxinfo;
  lua_State* L = nullptr;
  std::optional<FrameTrace> frameTrace;
  const int32_t savedHiRez = g_background_settings.rHiRezBK;
  const int64_t savedStep = g_fixed_timestep;
  const int64_t savedTime = g_fixed_time;
};

TEST_F(LevelGfxLib, OneBackgroundAtATimeAndTheSectorDecidesWhatIsFreed) {
  Run("gkinterface.InitializeLevelGfx(5)");
  Background* first = g_background;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_post, 4);  // shown at the front of the background list
  EXPECT_EQ(TrailsFreed(), 1u);
  // A second load keeps the first background and frees nothing.
  Run("gkinterface.InitializeLevelGfx(6, 1)");
  EXPECT_EQ(g_background, first);
  EXPECT_EQ(PreviousLevelGfxSector(), 5);
  EXPECT_EQ(TrailsFreed(), 0u);

  // The unload hides and frees it and the trails; the sector is remembered.
  Run("gkinterface.UninitializeLevelGfx()");
  EXPECT_EQ(g_background, nullptr);
  EXPECT_TRUE(supervisor.m_backgroundlist.empty());
  EXPECT_EQ(TrailsFreed(), 1u);
  // Back in the same sector the trails stay, unless the flag asks.
  Run("gkinterface.InitializeLevelGfx('5')");
  EXPECT_EQ(TrailsFreed(), 0u);
  Run("gkinterface.UninitializeLevelGfx()");
  TrailsFreed();
  Run("gkinterface.InitializeLevelGfx(5, 1)");
  EXPECT_EQ(TrailsFreed(), 1u);
  // With the effects database loaded the particles go too; it never is yet.
  EXPECT_EQ(fxinfo.IsLoaded(), false);
}

TEST_F(LevelGfxLib, SectorGroupsOf256DecideTheSkyBoxCache) {
  const struct {
    int32_t from, to;
    bool cacheResources, frees;
  } cases[] = {
      {256, 257, false, true},
      {257, 300, false, false},
      {256, 257, true, false},
      {0, 1, false, true},
      {1, 256, false, false},
      {512, 513, false, true},
      {INT32_MIN, INT32_MAX, false, false},
      {INT32_MIN, 1, false, true},
      {-5, -6, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SectorChangeFreesSkyBoxCache(c.from, c.to, c.cacheResources), c.frees)
        << c.from << " -> " << c.to << " cache " << c.cacheResources;
}

TEST_F(LevelGfxLib, TheStormFlagStartsTheStormAndBackgroundFunctionsNeedABackground) {
  // No background: nothing happens and nothing fails.
  Run("gkinterface.StartStormFX(true); gkinterface.StopStormFX(true); "
      "gkinterface.SetFogInfo(1, 2, gvector(1, 1, 1))");
  Run("Game.Storm(true)");
  Run("gkinterface.InitializeLevelGfx(7)");
  ASSERT_NE(g_background, nullptr);
  EXPECT_EQ(g_background->m_stormactive, 1);
  EXPECT_EQ(g_background->m_stormstate, 0);  // at once
  Run("gkinterface.StopStormFX(true)");
  EXPECT_EQ(g_background->m_stormactive, 0);
  Run("gkinterface.StartStormFX(false)");
  EXPECT_EQ(g_background->m_stormstate, 1);  // fading in
  Run("gkinterface.SetFogInfo('10', 20, gvector(0.5, 0.25, 1))");
  EXPECT_EQ(g_background->m_fogstart, 10.0f);
  EXPECT_EQ(g_background->m_fogend, 20.0f);
  EXPECT_EQ(g_background->m_fogcolor.y, 0.25f);
}

// The loading picture's file: a DDS header of that size is all the reader
// looks at before the driver gets it.
void WriteLoadingPicture(const kestest::TempDir& folder, int width, int height) {
  std::string header(128, '\0');
  header.replace(0, 4, "DDS ");
  header[12] = static_cast<char>(height & 0xFF);
  header[13] = static_cast<char>(height >> 8);
  header[16] = static_cast<char>(width & 0xFF);
  header[17] = static_cast<char>(width >> 8);
  folder.write("images/background.no3d.dds", header);
}

TEST_F(LevelGfxLib, Draw3DSceneSwitchesBetweenTheSceneAndTheLoadingPicture) {
  kestest::TempDir folder;
  kestest::ScopedChdir inFolder(folder.path());
  WriteLoadingPicture(folder, 64, 36);
  Run("gkinterface.Draw3DScene(false)");
  EXPECT_EQ(supervisor.m_sceneEnabled, 0);
  EXPECT_EQ(g_backdrop_icon, nullptr);  // false never brings the picture up

  Run("gkinterface.Draw3DScene(0); gkinterface.Draw3DScene(0)");
  GKIcon* icon = g_backdrop_icon;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(supervisor.m_sceneEnabled, 0);
  EXPECT_EQ(icon->m_post, -2);
  EXPECT_EQ(OnOverlay(icon), 1u);
  EXPECT_EQ(supervisor.m_overlaylist.front(), icon);
  // A 16:9 picture covers the virtual screen exactly.
  EXPECT_EQ(icon->width, 1920.0f);
  EXPECT_EQ(icon->height, 1080.0f);
  // Sampled with clamped addresses, as every picture on the screen.
  ASSERT_NE(icon->Texture(), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(icon->Texture()->flags) & 0xE0000000u, 0xE0000000u);

  Run("gkinterface.Draw3DScene(2)");
  EXPECT_EQ(supervisor.m_sceneEnabled, 2);
  EXPECT_EQ(icon->m_post, -1);
  EXPECT_EQ(OnOverlay(icon), 0u);
  Run("gkinterface.Draw3DScene(0); gkinterface.Draw3DScene(true)");
  EXPECT_EQ(g_backdrop_icon, icon);  // made once for the run
  EXPECT_EQ(supervisor.m_sceneEnabled, 1);
  EXPECT_EQ(OnOverlay(icon), 0u);
  Run("gkinterface.Draw3DScene('x')");  // not a number: 0
  EXPECT_EQ(OnOverlay(icon), 1u);
}

// In the driver's surround mode the frame spans three monitors and the
// driver draws 2-D pictures from the middle one's left edge: the loading
// picture, placed a monitor further left, still covers the whole frame.
TEST_F(LevelGfxLib, InSurroundModeTheLoadingPictureCoversAllThreeMonitors) {
  kestest::TempDir folder;
  kestest::ScopedChdir inFolder(folder.path());
  WriteLoadingPicture(folder, 64, 36);
  driver.Answer("GetOption(7)", int64_t{1});
  Run("gkinterface.Draw3DScene(0)");
  ASSERT_NE(g_backdrop_icon, nullptr);
  EXPECT_EQ(g_backdrop_icon->x, -640.0f);
  EXPECT_EQ(g_backdrop_icon->y, 0.0f);
  EXPECT_EQ(g_backdrop_icon->width, 1920.0f);
  EXPECT_EQ(g_backdrop_icon->height, 1080.0f);
}

// A loading picture that cannot be read, or that the driver refuses, is
// not put on the screen at all (the frame stays as it is, rather than
// blank), and its name is logged once however often it is asked for: as an
// image that did not load, and as a picture not shown.
TEST_F(LevelGfxLib, AnUnreadableLoadingPictureIsNotShownAndLoggedOnce) {
  struct Case {
    const char* name;
    bool file;
    bool refused;
  };
  for (const Case& c : {Case{"no file", false, false}, Case{"refused by the driver", true, true}}) {
    SCOPED_TRACE(c.name);
    kestest::TempDir folder;
    kestest::ScopedChdir inFolder(folder.path());
    // Each case its own picture name: a name is logged once for the run.
    const std::string picture = std::string("images/unreadable ") + c.name + ".dds";
    FXInfoList* list = fxinfo.AddList("IntroLoaderTextures");
    for (int row = 0; row < 7; ++row) list->AppendRow({picture});
    if (c.file) folder.write(picture, std::string("DDS ") + std::string(124, '\0'));
    if (c.refused) driver.Answer("CreateTexture", static_cast<void*>(nullptr));
    kestest::CapturedLog log;
    Run("gkinterface.Draw3DScene(0); gkinterface.Draw3DScene(0)");
    ASSERT_NE(g_backdrop_icon, nullptr);
    EXPECT_EQ(OnOverlay(g_backdrop_icon), 0u);
    EXPECT_EQ(log.text, "Image \"" + picture +
                            "\" could not be loaded: what shows it is drawn in plain colour.\n"
                            "Picture \"" +
                            picture + "\" is not shown: it cannot be read, or the graphics driver refused it\n");
    delete g_backdrop_icon;
    g_backdrop_icon = nullptr;
    fxinfo.Clear();
    driver.ClearAnswers();
  }
}

TEST_F(LevelGfxLib, TheLoadingPictureCoversTheScreen) {
  const struct {
    float aspect;
    CoverFitRect rect;
  } cases[] = {
      {2.0f, {-120, 0, 2160, 1080}},
      {1.0f, {0, -420, 1920, 1920}},
      {16.0f / 9.0f, {0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    const CoverFitRect r = CoverFit(c.aspect, 1920, 1080);
    EXPECT_FLOAT_EQ(r.x, c.rect.x) << c.aspect;
    EXPECT_FLOAT_EQ(r.y, c.rect.y) << c.aspect;
    EXPECT_FLOAT_EQ(r.width, c.rect.width) << c.aspect;
    EXPECT_FLOAT_EQ(r.height, c.rect.height) << c.aspect;
  }
}

TEST_F(LevelGfxLib, TheLoadingPictureImageComesFromTheSeventhRow) {
  EXPECT_STREQ(LoadingPictureImage(), "images/background.no3d.dds");
  FXInfoList* list = fxinfo.AddList("IntroLoaderTextures");
  list->AppendRow({"a.dds"});
  EXPECT_EQ(LoadingPictureImage(), nullptr);  // missing rows are added empty
  EXPECT_EQ(list->Count(), 7);
  list->GetRow(6)->m_words = {"seventh.dds", "x"};
  EXPECT_STREQ(LoadingPictureImage(), "seventh.dds");
  EXPECT_EQ(list->Count(), 7);
}

TEST_F(LevelGfxLib, ARenderedFrameRunsItsStepsInOrder) {
  TracedDialog dialog;
  Trace();
  Run("gkinterface.GKRenderFrame(0.016)");
  const std::vector<std::string> t = Trace();
  const std::vector<std::string> order = {"BeginScene", "Clear", "SetViewport", "SetViewport", "EndScene", "Present"};
  // The named steps in order, the scene's own driver calls between them.
  auto at = t.begin();
  for (const std::string& step : order) {
    at = std::find(at, t.end(), step);
    ASSERT_NE(at, t.end()) << step << " missing or out of order";
  }
  EXPECT_EQ(driver.CallsNamed("Clear").front(), "Clear(7)");
  EXPECT_EQ(std::count(t.begin(), t.end(), "Present"), 1);
  EXPECT_EQ(t.back(), "Present");
}

TEST_F(LevelGfxLib, AnUpdatedFrameRunsTheSoundAndDrawsNothing) {
  // A stopped sound on its channel: the frame's sound update drops it.
  soundtest::FakeSoundDriver sound;
  DriverDescriptor described{"fake", kSoundDriverVersion, 0, kDriverTypeSound, 0, nullptr, nullptr, nullptr};
  supervisor.SetSoundDriver(&sound, &described);
  ASSERT_EQ(InitSound(), 1);
  const std::string wave = soundtest::ConstantWave(1, {100}, 10);
  VfsAddMemoryFile("frame.wav", wave.data(), wave.size());
  AddSoundDefinition("frame", "frame.wav", 0.0f, 1, 0, 3000.0f, 0);
  SoundHandle stopped = PlaySound("frame");
  SoundStop(stopped);
  EXPECT_EQ(EffectChannelCount(), 1u);

  Trace();
  Run("gkinterface.GKUpdateFrame(0.5); gkinterface.GKUpdateFrame()");
  const std::vector<std::string> t = Trace();
  EXPECT_EQ(EffectChannelCount(), 0u);
  EXPECT_EQ(std::count(t.begin(), t.end(), "BeginScene"), 0);

  stopped.Release();
  ShutdownSound();
  supervisor.SetSoundDriver(nullptr);
  FreeSampleCache();
  VfsRemoveFile("frame.wav");
}

TEST_F(LevelGfxLib, AFrameWhoseSceneCannotBeginDrawsAndPresentsNothing) {
  driver.Answer("BeginScene", int64_t{0});
  Run("gkinterface.GKRenderFrame()");
  EXPECT_EQ(Trace(), std::vector<std::string>{"BeginScene"});
  Expect({{"gkinterface.GKBeginFrame()", "false"}});
}

TEST_F(LevelGfxLib, AnUnfinishedTileIsFlushedAndFlipPresentsAlone) {
  g_tiled_benchmark = 1;
  Run("gkinterface.GKRenderFrame(0.016)");
  EXPECT_EQ(driver.Count("Flush"), 1u);
  EXPECT_EQ(driver.Count("Present"), 0u);
  Trace();
  g_tile_pass_complete = 1;
  Run("gkinterface.GKFlipFrame()");
  EXPECT_EQ(Trace(), std::vector<std::string>{"Present"});
  EXPECT_EQ(g_tile_pass_complete, 0);
  g_tiled_benchmark = 0;
  Run("gkinterface.GKFlipFrame(); gkinterface.GKClearFrame(); gkinterface.GKEndFrame()");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Present", "Clear", "EndScene"}));
  Expect({{"gkinterface.GKBeginFrame()", "true"}});
}

TEST_F(LevelGfxLib, PollAdvancesTheClockAndReportsAClosedWindow) {
  Run("gkinterface.SetTimestep(16)");
  EXPECT_EQ(g_fixed_timestep, 16);
  clock.Tick();  // the real time until the switch
  Expect({{"gkinterface.GKPoll()", "0.016000000759959"}});
  driver.Answer("PumpMessages", int64_t{0});
  Expect({{"gkinterface.GKPoll()", "0.016000000759959, true"}});
  // The script's own loop does not keep the quit from the run's.
  EXPECT_TRUE(kestest::TakePostedQuit());
}

TEST_F(LevelGfxLib, SetTimestepFreezesBelowZeroAndTheClockGoesOnFromNow) {
  // The platform clock stands still, so no real time passes between a tick
  // and the switch to steps, however loaded the machine.
  plat::FreezeClock(plat::TickCount());
  struct Thaw {
    ~Thaw() { plat::ThawClock(); }
  } thaw;
  Run("gkinterface.SetTimestep(-5)");
  EXPECT_EQ(g_fixed_timestep, -1);
  clock.Tick();
  const int32_t frozen = clock.time;
  clock.Tick();
  EXPECT_EQ(clock.time, frozen);
  EXPECT_EQ(clock.frameDelta, 0);
  // Leaving real time for steps does not jump to an old override time.
  Run("gkinterface.SetTimestep(0)");
  g_fixed_time = 0;
  clock.Tick();
  Run("gkinterface.SetTimestep(10)");
  clock.Tick();
  EXPECT_EQ(clock.frameDelta, 10);
  Run("gkinterface.SetTimestep(1e300)");  // held at the longest 32-bit step
  EXPECT_EQ(g_fixed_timestep, INT32_MAX);
  clock.Tick();
  clock.Tick();
  Run("gkinterface.SetTimestep('x')");  // not a number: real time
  EXPECT_EQ(g_fixed_timestep, 0);
  clock.Tick();
  EXPECT_GE(clock.frameDelta, 0);
  EXPECT_LT(clock.frameDelta, 1000);
}

TEST_F(LevelGfxLib, SaveCfgRaisesTheSaveFlag) {
  ConfigDirty = false;
  Run("gkinterface.GKSaveCfg()");
  EXPECT_TRUE(ConfigDirty);
}

// The effects' readers read a point before the fraction, so a script's
// numbers reach them in that form whatever locale the script has set.
TEST_F(LevelGfxLib, EffectsEntriesKeepAPointWhateverLocaleTheScriptSets) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  kestest::ProcessLocale restore;
  Run(("assert(os.setlocale('" + comma + "'))").c_str());
  Run("gkinterface.AddFXEffect('rates', 'TextureList', nil, {0.25})");
  Run("gkinterface.AddFXEffect('m', 'FXMat', nil, {speed = 2.5, [0.5] = 'half'})");
  Run("assert(string.format('%.1f', 2.5) == '2,5')");  // the script's own form
  FXInfoList* rates = fxinfo.FindList("rates");
  ASSERT_NE(rates, nullptr);
  ASSERT_EQ(rates->Count(), 1);
  EXPECT_EQ(rates->GetRow(0)->m_words, std::vector<std::string>{"0.25"});
  const FXDefinition* m = fxinfo.FindDefinition("m");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->Get("speed"), "2.5");
  EXPECT_STREQ(m->Get("0.5"), "half");
}

TEST_F(LevelGfxLib, EffectsEntriesFromScripts) {
  // An array of values: the rows of a list, one row of words per value.
  Run("gkinterface.AddFXEffect('n', 'TextureList', nil, {'a b', 'c'})");
  FXInfoList* n = fxinfo.FindList("n");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->Count(), 2);
  EXPECT_EQ(n->GetRow(0)->m_words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(n->GetRow(1)->m_words, std::vector<std::string>{"c"});

  // A table: the parameters of a definition made as a copy of the one the
  // key names.
  Run("gkinterface.AddFXEffect('base', 'FXMat', nil, {Blend = 'oneone'})");
  Run("gkinterface.AddFXEffect('m', 'FXMat', 'base', {speed = 3, [7] = 'seven', on = true})");
  const FXDefinition* m = fxinfo.FindDefinition("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Type(), kFXMat);
  EXPECT_STREQ(m->Get("Blend"), "oneone");
  EXPECT_STREQ(m->Get("speed"), "3");
  EXPECT_STREQ(m->Get("7"), "seven");
  EXPECT_EQ(m->Get("on"), nullptr);  // neither string nor number: no value
  Expect({
      {"gkinterface.GetFXEffect('m').speed", "'3'"},
      {"gkinterface.GetFXEffect('m')[7]", "nil"},
      {"gkinterface.GetFXEffect('m')['7']", "'seven'"},
      {"gkinterface.GetFXEffect('nothing')", "(none)"},
      {"gkinterface.GetFXEffect()", "(none)"},
  });
  // Three arguments add nothing.
  Run("gkinterface.AddFXEffect('three', 'FXMat', 'key')");
  EXPECT_EQ(fxinfo.FindDefinition("three"), nullptr);

  FXInfoList* list = fxinfo.AddList("rows");
  list->AppendRow({"first", "more"});
  list->AddEmptyRow();
  list->AppendRow({"third"});
  Expect({
      {"gkinterface.GetFXStringList('x')", "(none)"},
      {"gkinterface.GetFXStringList()", "(none)"},
      {"(function() local t = gkinterface.GetFXStringList('rows') return t[1], t[2], t[3] end)()",
       "'first', nil, 'third'"},
  });

  // The names a script gives reach the log lines cut at 256 characters.
  kestest::CapturedLog log;
  g_log_verbosity = 1;
  Run("gkinterface.AddFXEffect(string.rep('n', 2^20), string.rep('k', 2^20), nil, {})");
  Run("gkinterface.AddFXEffect('c', 'FXMat', string.rep('p', 2^20), {})");
  g_log_verbosity = 0;
  const std::string cut = "\xE2\x80\xA6";
  for (const char letter : {'n', 'k', 'p'}) {
    EXPECT_NE(log.text.find("'" + std::string(256, letter) + cut + "'"), std::string::npos) << letter;
  }
  EXPECT_LT(log.text.size(), 4096u) << log.text.substr(0, 512);
}

TEST_F(LevelGfxLib, HostileArgumentsGetAnErrorOrAQuietAnswer) {
  const std::string big = "gkinterface.GKProcessCommand(string.rep('x', 2^20))";
  const std::string bigFile = "gkinterface.GKLoadCommands(string.rep('y', 2^20))";
  Expect({
      {"gkinterface.SetCamera(1, 2, 3)",
       "error: call:1: bad argument #1 to 'SetCamera' (gvector expected, got number)"},
      {"gkinterface.AddDirectionalLight(5)",
       "error: call:1: bad argument #1 to 'AddDirectionalLight' (gvector expected, got number)"},
      {"gkinterface.SetFogInfo(1, 2, 3)",
       "error: call:1: bad argument #3 to 'SetFogInfo' (gvector expected, got number)"},
      {"gkinterface.InitializeLevelGfx(1, 'x')",
       "error: call:1: bad argument #2 to 'InitializeLevelGfx' (number expected, got string)"},
      {"gkinterface.GKRenderFrame('x')",
       "error: call:1: bad argument #1 to 'GKRenderFrame' (number expected, got string)"},
      {"gkinterface.GKUpdateFrame({})",
       "error: call:1: bad argument #1 to 'GKUpdateFrame' (number expected, got table)"},
      {"gkinterface.AddFXEffect({}, 'k', 'x', {})",
       "error: call:1: bad argument #1 to 'AddFXEffect' (string expected, got table)"},
      {"gkinterface.AddFXEffect('n', nil, 'x', {})",
       "error: call:1: bad argument #2 to 'AddFXEffect' (string expected, got nil)"},
      {"gkinterface.AddFXEffect('n', 'k', 'x', 5)", "(none)"},
      {"gkinterface.GKRenderFrame(0/0)", "(none)"},
      {"gkinterface.GKRenderFrame(1e300)", "(none)"},
      {"gkinterface.GKUpdateFrame(-1/0)", "(none)"},
      {"gkinterface.Set3DViewport(0/0, 1/0, -1/0, 1e300)", "(none)"},
      {"gkinterface.SetFOV(0/0)", "(none)"},
      {"gkinterface.SetTimestep(1e300)", "(none)"},
      {"gkinterface.SetTimestep(-1e300)", "(none)"},
      {"gkinterface.Draw3DScene(1e300)", "(none)"},
      {"gkinterface.InitializeLevelGfx(0/0, 1e300)", "(none)"},
      {"gkinterface.UninitializeLevelGfx()", "(none)"},
      {"gkinterface.SetFogInfo(0/0, 1/0, gvector(1, 1, 1))", "(none)"},
      {big.c_str(), "(none)"},
      {bigFile.c_str(), "(none)"},
      {"gkinterface.GetFXStringList({})", "(none)"},
  });
  EXPECT_EQ(g_fixed_timestep, -1);  // the last SetTimestep: held at frozen
  for (float v : supervisor.m_viewport) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(supervisor.m_viewport[0], 0.0f);
  EXPECT_EQ(supervisor.m_sceneEnabled, INT32_MAX);
}

TEST_F(LevelGfxLib, CameraLightViewportAndFieldOfView) {
  Run("gkinterface.SetCamera(gvector(1, 2, 3), gvector(0, 0, 1), gvector(0, 1, 0))");
  EXPECT_EQ(supervisor.m_views[2].eye.z, 3.0f);
  EXPECT_EQ(supervisor.m_views[2].forward.z, 1.0f);
  Run("gkinterface.Set3DViewport(0.1, '0.2', 0.5, nil)");
  EXPECT_FLOAT_EQ(supervisor.m_viewport[1], 0.2f);
  EXPECT_FLOAT_EQ(supervisor.m_viewport[2], 0.5f);
  EXPECT_EQ(supervisor.m_viewport[3], 0.0f);
  Run("gkinterface.SetFOV(75)");
  EXPECT_EQ(supervisor.FieldOfView(), 75.0f);
  driver.ClearCalls();
  Run("gkinterface.AddDirectionalLight(gvector(0, -1, 0))");
  EXPECT_EQ(driver.Count("AddLight"), 1u);
  ReleaseScriptLights();
  EXPECT_EQ(driver.Count("RemoveLight"), 1u);
  Run("gkinterface.EvictTextures()");
  EXPECT_EQ(driver.CallsNamed("Query"), std::vector<std::string>{"Query(\"evicttextures\")"});
}

}  // namespace
