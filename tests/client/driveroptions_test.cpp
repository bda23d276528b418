// gkinterface's driver functions: the driver lists and the chosen and
// pending drivers, the graphics driver's own options with the detail preset
// after them, the sound options, the video queries, and the process end of
// a failed sound-driver switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/base/commandfile.h"
#include "client/base/cvars.h"
#include "client/base/lualog.h"
#include "client/base/sessioncvars.h"
#include "client/screens/optionlists.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/runcontrol.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/virtualscreen.h"
#include "include/driverdescriptor.h"
#include "lua/luastate.h"
#include "tests/client/clienttest.h"
#include "tests/gk/sound/soundsystemfixture.h"
#include "tests/lua/callresults.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// One script call and the text CallResults must give for it. The text tells no results, "(none)",
// from a single nil, "nil", and holds the message when the call raises an error.
struct Expected {
  std::string call;
  std::string results;
};

// A driver that offers two video options; SetOptions switches to mode 1.
class OptionsGKGL : public kestest::RecordingGKGL {
 public:
  // The base is called only to record the call; its result is dropped and the table below is
  // handed out instead. With offer false the driver answers null, as one without options would.
  OptionTable* GetOptions() override {
    RecordingGKGL::GetOptions();
    return offer ? &table : nullptr;
  }
  // The entries are copied into written so that the test can look at them after the call has
  // returned. With switchMode set, the GetMode answer then changes from mode 0 (800x600) to mode 1
  // (1920x1080), so a later read of the mode sees a switch caused by the options.
  void SetOptions(OptionTable* values) override {
    RecordingGKGL::SetOptions(values);
    if (values) written.assign(values->entries, values->entries + values->count);
    if (switchMode) {
      ClearAnswers();
      Answer("GetMode", int64_t{1});
    }
  }
  // The null ends the list, so a script sees just 'Low' and 'High'. Both entries share these
  // labels.
  const char* labels[3] = {"Low", "High", nullptr};
  OptionEntry entries[2] = {{"Resolution", labels, 0}, {"Vsync", labels, 1}};
  // Points at the entries of this same object, so a copied OptionsGKGL would still hand out the
  // entries of the one it was copied from. Tests change count to shorten the offer without
  // touching the entries.
  OptionTable table{entries, 2};
  std::vector<OptionEntry> written;
  bool offer = true;
  bool switchMode = false;
};

// The sound drivers the descriptors make; after g_no_sound_driver none can
// be made.
soundtest::FakeSoundDriver g_sound_made;
// Set only inside the death tests' statements, which run in a child process, so the tests that
// follow in the parent still find it false.
bool g_no_sound_driver = false;
// The cast to GKSoundDriver* comes before the conversion to void*, because void* loses the type:
// whoever casts it back to GKSoundDriver* needs the address of that base, which may differ from
// the address of the whole object.
void* MakeSound(GKWindowHandle) { return g_no_sound_driver ? nullptr : static_cast<GKSoundDriver*>(&g_sound_made); }
void* FailSound(GKWindowHandle) { return nullptr; }

class DriverOptions : public testing::Test {
 protected:
  // The settings are globals shared by the whole process, so they are put back to their defaults
  // before each test and again in TearDown. Mode 0 is 800x600 and mode 1 is 1920x1080, with mode 0
  // answered as current. Standard output is captured around RegisterDrivers to keep its text out
  // of the test's output.
  void SetUp() override {
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
    g_pending_video_driver = nullptr;
    g_ui_size_index = 0;
    gkgl.SetModes({{800, 600, 32}, {1920, 1080, 32}});
    gkgl.Answer("GetMode", int64_t{0});
    testing::internal::CaptureStdout();
    supervisor.Loader().RegisterDrivers(descriptors, nullptr);
    testing::internal::GetCapturedStdout();
    g_supervisor = &supervisor;
    L = InitLua();
    RegisterDriverScriptFunctions(L);
  }
  // The supervisor lets go of the graphics and sound drivers and g_supervisor is cleared here,
  // because the supervisor and gkgl are members that die with the fixture while the global pointer
  // would outlive them.
  void TearDown() override {
    DeleteCVarRegistries();
    ShutdownLua(L);
    ShutdownSound();
    supervisor.SetGraphicsDriver(nullptr);
    supervisor.SetSoundDriver(nullptr);
    g_supervisor = nullptr;
    g_pending_video_driver = nullptr;
    g_ui_size_index = 0;
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
  }
  // The calls run in order on the one Lua state, so a later call sees what an earlier one changed.
  // A mismatch is reported with the call and does not stop the rest.
  void Expect(std::initializer_list<Expected> cases) {
    for (const Expected& c : cases) EXPECT_EQ(CallResults(L, c.call), c.results) << c.call;
  }
  // Hands over the driver object directly, with soundS as its descriptor, so MakeSound does not
  // have to run for a test to start with sound.
  void ChooseSound() { supervisor.SetSoundDriver(&g_sound_made, &soundS); }

  clienttest::CapturedLog log;
  kestest::TempDir dir;
  // Relative file names used during a test resolve inside the temporary directory. It is declared
  // after dir and so destroyed before it.
  kestest::ScopedChdir chdir{dir.path()};
  DriverDescriptor graphicsA{"A", kGraphicsDriverVersion, 0, kDriverTypeGraphics, 0, nullptr, nullptr, nullptr};
  DriverDescriptor soundS{"S", kSoundDriverVersion, 0, kDriverTypeSound, 0, MakeSound, nullptr, nullptr};
  DriverDescriptor graphicsB{"B", kGraphicsDriverVersion, 0, kDriverTypeGraphics, 0, nullptr, nullptr, nullptr};
  DriverDescriptor nameless{nullptr, kGraphicsDriverVersion, 0, kDriverTypeGraphics, 0, nullptr, nullptr, nullptr};
  DriverDescriptor soundT{"T", kSoundDriverVersion, 0, kDriverTypeSound, 0, MakeSound, nullptr, nullptr};
  DriverDescriptor soundBad{"Bad", kSoundDriverVersion, 0, kDriverTypeSound, 0, FailSound, nullptr, nullptr};
  // Graphics and sound drivers are mixed on purpose: a list has to filter by type and number what
  // is left. 'B' is third here but second among the graphics drivers, and 'T' is fifth here but
  // second among the sound drivers. The null ends the array.
  DriverDescriptor* descriptors[7] = {&graphicsA, &soundS, &graphicsB, &nameless, &soundT, &soundBad, nullptr};
  OptionsGKGL gkgl;
  Supervisor supervisor;
  lua_State* L = nullptr;
};

TEST_F(DriverOptions, DriverListsAndTheChosenDrivers) {
  // With no driver chosen the name functions return nothing at all, while the list still names the
  // registered drivers and ends with 0, the position that stands for no choice.
  Expect({{"gkinterface.GetCurrentVideoDriverName()", "(none)"},
          {"gkinterface.GetCurrentAudioDriverName()", "(none)"},
          {"gkinterface.GetVideoDrivers()", "'A', 'B', nil, 0"},
          {"gkinterface.QueryAudio()", "'BOO NO SOUND.'"}});
  supervisor.SetGraphicsDriver(&gkgl, &graphicsB);
  ChooseSound();
  // The last result of each list is the chosen driver's position counted from 1: 2 for 'B', 1 for
  // 'S'. The resolution does not follow the driver's mode, which is still answered as 0 (800x600);
  // it follows g_ui_size_index, where 0 gives 1920x1080 and 1, set further down, gives 3840x2160.
  Expect({{"gkinterface.GetCurrentVideoDriverName()", "'B'"},
          {"gkinterface.GetCurrentAudioDriverName()", "'S'"},
          {"gkinterface.GetVideoDrivers()", "'A', 'B', nil, 2"},
          {"gkinterface.GetAudioDrivers()", "'S', 'T', 'Bad', 1"},
          {"gkinterface.QueryAudio()", "'YAY FOR SOUND!'"},
          {"gkinterface.GetXResolution(), gkinterface.GetYResolution()", "1920, 1080"},
          {"gkinterface.GetStereoscopicMode()", "false"}});
  // A driver without a name still counts: its name is one nil, not an empty result, and it keeps
  // position 3 in the list.
  supervisor.SetGraphicsDriver(&gkgl, &nameless);
  Expect({{"gkinterface.GetCurrentVideoDriverName()", "nil"}, {"gkinterface.GetVideoDrivers()", "'A', 'B', nil, 3"}});
  g_ui_size_index = 1;
  Expect({{"gkinterface.GetXResolution(), gkinterface.GetYResolution()", "3840, 2160"}});
}

TEST_F(DriverOptions, SwitchingTheVideoDriverLeavesItPending) {
  supervisor.SetGraphicsDriver(&gkgl, &graphicsB);
  struct Case {
    const char* call;
    const DriverDescriptor* pending;
  };
  const Case cases[] = {
      {"gkinterface.SetVideoDriver('B')", nullptr},          // the chosen one
      {"gkinterface.SetVideoDriver('b')", nullptr},          // names are case-sensitive
      {"gkinterface.SetVideoDriver('S')", nullptr},          // a sound driver
      {"gkinterface.SetVideoDriver('B', 'A')", &graphicsA},  // the last argument
  };
  // The pending pointer is cleared before each case, so what is found afterwards was set by that
  // call alone. A name that is refused leaves it null and raises no error.
  for (const Case& c : cases) {
    g_pending_video_driver = nullptr;
    EXPECT_EQ(CallResults(L, c.call), "(none)") << c.call;
    EXPECT_EQ(g_pending_video_driver, c.pending) << c.call;
  }
  // A missing argument or a table is an error, unlike an unknown name, which is passed over in
  // silence.
  Expect(
      {{"gkinterface.SetVideoDriver()",
        "error: call:1: bad argument #1 to 'SetVideoDriver' (string expected, got no value)"},
       {"gkinterface.QueryVideo({})", "error: call:1: bad argument #1 to 'QueryVideo' (string expected, got table)"}});
}

TEST_F(DriverOptions, VideoOptionsComeFromTheDriver) {
  Expect({{"gkinterface.GetVideoOptions()", "(none)"}});  // no driver
  supervisor.SetGraphicsDriver(&gkgl, &graphicsB);
  Expect({{"#gkinterface.GetVideoOptions()", "2"},
          {"gkinterface.GetVideoOptions()[1].name, gkinterface.GetVideoOptions()[1].value", "'Resolution', 7"},
          {"gkinterface.GetVideoOptions()[2].value, unpack(gkinterface.GetVideoOptions()[2])", "2, 'Low', 'High'"}});
  // A driver that returns no table and one whose table has no entries look the same to a script:
  // no results.
  gkgl.offer = false;
  Expect({{"gkinterface.GetVideoOptions()", "(none)"}});
  gkgl.offer = true;
  gkgl.table.count = 0;
  Expect({{"gkinterface.GetVideoOptions()", "(none)"}});
}

TEST_F(DriverOptions, SetVideoOptionsAlwaysAppliesThePreset) {
  supervisor.SetGraphicsDriver(&gkgl, &graphicsB);
  supervisor.ReadCurrentMode();
  struct Case {
    const char* call;
    bool switchMode;
    bool fovUpdated;
  };
  // The view angle is recomputed only when both conditions hold: the second argument is true and
  // the mode really changed. The first two cases each miss one of them. The choices {2, 1} count
  // from 1 and reach the driver counting from 0, as 1 and 0.
  const Case cases[] = {
      {"gkinterface.SetVideoOptions({2, 1}, true)", false, false},
      {"gkinterface.SetVideoOptions({2, 1}, false)", true, false},
      {"gkinterface.SetVideoOptions({2, 1}, true)", true, true},
  };
  for (const Case& c : cases) {
    // A case with switchMode leaves GetMode answering 1. The answer is put back to 0 and read
    // again, so that each case starts at 800x600 and a switch can be noticed.
    gkgl.ClearAnswers();
    gkgl.Answer("GetMode", int64_t{0});
    supervisor.ReadCurrentMode();
    gkgl.switchMode = c.switchMode;
    // Values that differ from the preset's, so the checks below pass only if this call applied it;
    // the 1.0 in fov likewise shows whether it was touched. The recorded calls are cleared after
    // ReadCurrentMode, leaving only those of the script call to be counted.
    g_background_settings.rHiRezBK = 0;
    g_fx_settings.rglow = 0;
    g_scene_lod_index = 3;
    g_cvars.fov = 1.0f;
    gkgl.ClearCalls();
    ConfigDirty = false;
    EXPECT_EQ(CallResults(L, c.call), "(none)") << c.call;
    EXPECT_TRUE(ConfigDirty) << c.call;
    // Fatal, because the two checks after it index into written and would read past its end.
    ASSERT_EQ(gkgl.written.size(), 2u);
    EXPECT_EQ(gkgl.written[0].value, 1);
    EXPECT_EQ(gkgl.written[1].value, 0);
    EXPECT_EQ(gkgl.Count("SetOptions"), 1u);
    EXPECT_EQ(g_background_settings.rHiRezBK, 6) << c.call;
    EXPECT_EQ(g_fx_settings.rglow, 2);
    EXPECT_EQ(g_scene_lod_index, 19);
    EXPECT_EQ(g_distance_lod_index, 6);
    EXPECT_EQ(supervisor.DisplayMode().width, c.switchMode ? 1920u : 800u);
    EXPECT_EQ(g_cvars.fov != 1.0f, c.fovUpdated) << c.call;
  }
  // Without a driver only the preset.
  supervisor.SetGraphicsDriver(nullptr);
  g_background_settings.rHiRezBK = 0;
  Expect({{"gkinterface.SetVideoOptions({}, true)", "(none)"}});
  EXPECT_EQ(g_background_settings.rHiRezBK, 6);
}

TEST_F(DriverOptions, QueryVideoAsksTheDriver) {
  Expect({{"gkinterface.QueryVideo('GL_RENDERER')", "''"}});  // no driver
  supervisor.SetGraphicsDriver(&gkgl, &graphicsB);
  // The recorder's answers can be keyed by the call with its argument, so only GL_RENDERER gets a
  // text and other names give an empty one.
  gkgl.Answer("Query(\"GL_RENDERER\")", std::string("Recorder 1"));
  testing::internal::CaptureStdout();
  Expect({{"gkinterface.QueryVideo('GL_RENDERER')", "'Recorder 1'"},
          {"gkinterface.QueryVideo('GL_VERSION')", "''"},  // no management service here
          {"gkinterface.QueryVideo(12)", "''"}});
  testing::internal::GetCapturedStdout();
  // Three, not four: the query made before a driver was set never reached it. The number 12 did,
  // since Lua accepts a number where a string is asked for.
  EXPECT_EQ(gkgl.Count("Query"), 3u);
}

TEST_F(DriverOptions, AudioOptionsNeedASoundDriver) {
  g_cvars.snd_volume = 0.5f;
  Expect({{"gkinterface.GetAudioOptions()", "(none)"}, {"gkinterface.SetAudioOptions({1, 1, 1})", "(none)"}});
  EXPECT_EQ(g_cvars.snd_volume, 0.5f);
  ChooseSound();
  struct Case {
    float sound, music;
    uint32_t limiting;
    const char* values;
    float soundAfter, musicAfter;
  };
  // Reading the options also repairs the cvars: -0.2 becomes 0, 1.7 becomes 1 and NaN becomes 0. A
  // value within range is shown as a choice but not rounded in the cvar: 0.35 shows as choice 4,
  // which stands for 0.3, and stays 0.35. Any limiting value other than 0 shows as choice 2,
  // 'Enabled'.
  const Case cases[] = {
      {-0.2f, 1.7f, 0, "1, 11, 1", 0.0f, 1.0f},
      {0.35f, 0.7f, 5, "4, 8, 2", 0.35f, 0.7f},
      {NAN, 1.0f, 1, "1, 11, 2", 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    g_cvars.snd_volume = c.sound;
    g_cvars.snd_musicvolume = c.music;
    g_cvars.snd_performAudioLimiting = c.limiting;
    const std::string got =
        CallResults(L, "(function(t) return t[1].value, t[2].value, t[3].value end)(gkinterface.GetAudioOptions())");
    EXPECT_EQ(got, c.values) << c.sound;
    EXPECT_EQ(g_cvars.snd_volume, c.soundAfter);
    EXPECT_EQ(g_cvars.snd_musicvolume, c.musicAfter);
  }
  // A volume row has 11 labels, from mute to 10, so choice n sets (n - 1) / 10: choice 4 gives 0.3
  // and choice 11 gives 1.0. For limiting, choice 1 is 'Disabled' and stores 0.
  Expect({{"gkinterface.GetAudioOptions()[1][1], gkinterface.GetAudioOptions()[1][2]",
           "'|---------- MUTE', '-|--------- 1'"},
          {"gkinterface.GetAudioOptions()[2][11], #gkinterface.GetAudioOptions()[2]", "'----------| 10', 11"},
          {"gkinterface.GetAudioOptions()[3].name, unpack(gkinterface.GetAudioOptions()[3])",
           "'Audio Limiting', 'Disabled', 'Enabled'"},
          {"gkinterface.SetAudioOptions({4, 11, 1})", "(none)"}});
  EXPECT_TRUE(ConfigDirty);
  EXPECT_FLOAT_EQ(g_cvars.snd_volume, 0.3f);
  EXPECT_FLOAT_EQ(g_cvars.snd_musicvolume, 1.0f);
  EXPECT_EQ(g_cvars.snd_performAudioLimiting, 0u);
  Expect({{"gkinterface.SetAudioOptions('x')",
           "error: call:1: bad argument #1 to 'SetAudioOptions' (table expected, got string)"}});
}

// A sound row whose choice is missing or names none of its labels keeps its
// setting: in the cvar, in what the mixer reads and in the saved wgaf.cfg
// line. One log line names every such row.
TEST_F(DriverOptions, ASoundRowWithoutAChoiceKeepsItsSetting) {
  ChooseSound();
  // The cvars must be registered before GetCVar and SaveCVars can find them by name. TearDown
  // deletes the registries again.
  CreateCVarRegistries();
  RegisterCVars();
  struct Case {
    const char* what;
    const char* table;
    const char* kept;  // the rows named by the log line
    float sound, music;
    uint32_t limiting;
  };
  // The player's settings before each: effects 0.7, music 0.4, limiting on.
  const Case cases[] = {
      {"empty", "{}", R"("Sound Effect Volume", "Music Volume", "Audio Limiting")", 0.7f, 0.4f, 1},
      {"one row", "{3}", R"("Music Volume", "Audio Limiting")", 0.2f, 0.4f, 1},
      {"two rows", "{3, 11}", R"("Audio Limiting")", 0.2f, 1.0f, 1},
      {"past the labels", "{12, 99, 3}", R"("Sound Effect Volume", "Music Volume", "Audio Limiting")", 0.7f, 0.4f, 1},
      {"below them", "{0, -1, -7}", R"("Sound Effect Volume", "Music Volume", "Audio Limiting")", 0.7f, 0.4f, 1},
      {"not numbers", "{'x', {}, true}", R"("Sound Effect Volume", "Music Volume", "Audio Limiting")", 0.7f, 0.4f, 1},
      {"not finite", "{0/0, 1/0, -1/0}", R"("Sound Effect Volume", "Music Volume", "Audio Limiting")", 0.7f, 0.4f, 1},
      {"some within", "{1, 'x', '1'}", R"("Music Volume")", 0.0f, 0.4f, 0},
      {"all within", "{11, 1, 2.5}", nullptr, 1.0f, 0.0f, 1},
  };
  // Gathers six lines, three read through GetCVar and three from a freshly saved file. The checks
  // inside are EXPECT, as a fatal ASSERT cannot be used in a function that returns a value.
  const auto savedLines = [] {
    std::vector<std::string> lines;
    char text[kCVarTextSize];
    for (const char* name : {"snd_volume", "snd_musicvolume", "snd_performAudioLimiting"}) {
      EXPECT_EQ(GetCVar(name, text, sizeof text), 1) << name;
      lines.push_back(std::string(name) + "=" + text);
    }
    kestest::TempDir files;
    const std::string path = files.file("wgaf.cfg");
    // The handle is not kept here, so reading the file back below relies on SaveCVars having
    // written it out completely.
    SaveCVars(std::fopen(path.c_str(), "w"));
    std::FILE* file = std::fopen(path.c_str(), "r");
    char line[512];
    // The space after each name keeps a longer cvar name with the same beginning from matching.
    // Lines are taken in file order with their newline, which is why expectedLines ends them with
    // one and lists volume, music and limiting in that order.
    while (file && std::fgets(line, sizeof line, file))
      if (std::strstr(line, "set snd_volume ") || std::strstr(line, "set snd_musicvolume ") ||
          std::strstr(line, "set snd_performAudioLimiting "))
        lines.push_back(line);
    if (file) std::fclose(file);
    return lines;
  };
  // The lines as the cvar texts and "wgaf.cfg" write the numbers.
  const auto expectedLines = [](float sound, float music, uint32_t limiting) {
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, "%.6f", static_cast<double>(sound));
    std::snprintf(b, sizeof b, "%.6f", static_cast<double>(music));
    std::snprintf(c, sizeof c, "%u", limiting);
    return std::vector<std::string>{std::string("snd_volume=") + a,
                                    std::string("snd_musicvolume=") + b,
                                    std::string("snd_performAudioLimiting=") + c,
                                    std::string("set snd_volume \"") + a + "\"\n",
                                    std::string("set snd_musicvolume \"") + b + "\"\n",
                                    std::string("set snd_performAudioLimiting \"") + c + "\"\n"};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_cvars.snd_volume = 0.7f;
    g_cvars.snd_musicvolume = 0.4f;
    g_cvars.snd_performAudioLimiting = 1;
    // Copies the cvars just set into g_sound_settings. Without it the mixer's values would still
    // be those of the previous case, and a row that keeps its setting would be compared with the
    // wrong number.
    PublishSoundCVars();
    log.lines.clear();
    Expect({{std::string("gkinterface.SetAudioOptions(") + c.table + ")", "(none)"}});
    EXPECT_FLOAT_EQ(g_cvars.snd_volume, c.sound);
    EXPECT_FLOAT_EQ(g_cvars.snd_musicvolume, c.music);
    EXPECT_EQ(g_cvars.snd_performAudioLimiting, c.limiting);
    EXPECT_FLOAT_EQ(g_sound_settings.volume.load(), c.sound);
    EXPECT_FLOAT_EQ(g_sound_settings.musicVolume.load(), c.music);
    EXPECT_EQ(g_sound_settings.performAudioLimiting.load(), c.limiting);
    EXPECT_EQ(savedLines(), expectedLines(c.sound, c.music, c.limiting));
    // Stays empty when every row has a valid choice, so the comparison also proves that nothing is
    // logged then.
    std::vector<std::string> said;
    if (c.kept) said.push_back(std::string("SetAudioOptions: no such choice, left as it was: ") + c.kept + "\n");
    EXPECT_EQ(log.lines, said);
  }
}

TEST_F(DriverOptions, SetAudioDriverSwitchesToAnotherOne) {
  ChooseSound();
  // Neither the name of the current driver nor an unknown one changes anything. With several
  // arguments the last one counts, as 'x', 'T' below shows.
  Expect({{"gkinterface.SetAudioDriver('S')", "(none)"}, {"gkinterface.SetAudioDriver('nothing')", "(none)"}});
  EXPECT_EQ(supervisor.SoundDescriptor(), &soundS);
  Expect({{"gkinterface.SetAudioDriver('x', 'T')", "(none)"}});
  EXPECT_EQ(supervisor.SoundDescriptor(), &soundT);
}

using DriverOptionsDeathTest = DriverOptions;

// The log of the process that ends, where the death test reads it.
class StderrLog : public GameLog {
 public:
  // m_previous takes the old log before the body replaces it. In the death test the process exits
  // without unwinding the stack, so the destructor does not run and this log stays in place to the
  // end.
  StderrLog() : m_previous(g_game_log) { g_game_log = this; }
  ~StderrLog() override { g_game_log = m_previous; }
  // A copy would put the previous log back a second time when destroyed, perhaps while the first
  // is still meant to be in use.
  StderrLog(const StderrLog&) = delete;
  StderrLog& operator=(const StderrLog&) = delete;
  void Write(const char* text) override { std::fputs(text, stderr); }

 private:
  GameLog* m_previous;
};

TEST_F(DriverOptionsDeathTest, FailedSoundSwitchEndsTheProcess) {
  // Done in the parent, so the child starts with 'S' as its sound driver. In the child the flag
  // makes MakeSound fail as well, so neither 'Bad' nor 'S' can be made again.
  ChooseSound();
  EXPECT_EXIT(
      {
        StderrLog toStderr;
        g_no_sound_driver = true;
        CallResults(L, "gkinterface.SetAudioDriver('Bad')");
      },
      testing::ExitedWithCode(255), "Can't set audio driver!");
  // What the child did is not seen here: the parent's supervisor still has the driver chosen
  // above.
  EXPECT_EQ(supervisor.SoundDescriptor(), &soundS);
}

// The scripts' log keeps lines until the frame's script step; a failed
// switch ends the process before it, and the waiting lines with the reason
// still reach the run's log (standard output, here made standard error,
// which the death test reads).
TEST_F(DriverOptionsDeathTest, AFailedSoundSwitchWritesTheLinesWaitingForTheScripts) {
  ChooseSound();
  // The pattern also fixes the order: the waiting line comes first, then the reason. Between them
  // [^!]* admits other text, line breaks included, but no exclamation mark. The log inside the
  // statement hides the fixture's member of the same name.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        LuaState = L;
        LuaLog log;
        g_game_log = &log;
        LogPrintf(g_game_log, "a line from before the switch\n");
        g_no_sound_driver = true;
        CallResults(L, "gkinterface.SetAudioDriver('Bad')");
      },
      testing::ExitedWithCode(255), "a line from before the switch\n[^!]*Can't set audio driver!\n");
}

}  // namespace
