// Benchmark measurement: frames timed on the frozen clock stepped per frame,
// the scene, sequence and final logs read back from the named logs, the
// frame-time files, the scores and the scripts' functions.
#include "client/frame/benchmark.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/base/cvars.h"
#include "client/screens/benchmarkscript.h"
#include "client/session/sessioncvartable.h"
#include "gk/enumeratefiles.h"
#include "gk/namedlog.h"
#include "gk/runcontrol.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "lua/luastate.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "tests/lua/callresults.h"
#include "tests/support/commalocale.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"
#include "tools/archivewriter.h"

namespace {

using luatest::CallResults;

// An absent log reads as empty text, so tests that must tell the two apart call GetNamedLogText
// themselves.
std::string LogText(const std::string& name) { return GetNamedLogText(name.c_str()).value_or(""); }

// The whole text against a pattern: '#' is one or more digits, '*' any run
// of characters, everything else itself.
bool Like(const char* text, const char* pattern) {
  if (*pattern == 0) return *text == 0;
  if (*pattern == '*') {
    // Tries the rest of the pattern at each position, the end of the text included, so '*' can
    // also match nothing.
    for (const char* t = text;; ++t) {
      if (Like(t, pattern + 1)) return true;
      if (*t == 0) return false;
    }
  }
  // Takes the whole run of digits and never gives one back, so a '#' followed by a digit in the
  // pattern cannot match. In "0#s" the digit comes first, and "07s" matches.
  if (*pattern == '#') {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
    return Like(text, pattern + 1);
  }
  return *text == *pattern && Like(text + 1, pattern + 1);
}
bool Like(const std::string& text, const std::string& pattern) { return Like(text.c_str(), pattern.c_str()); }

// Runs the benchmark code on a frozen clock in a directory of its own. The usual path of a test is
// Game.ResetBenchmark to open a run and name its logs, Scene to measure frames and end a scene,
// then a read of the named logs. Statistics, weights, settings and log names are globals, so the
// constructor sets known values and the destructor clears what a run leaves. Until a test makes
// the reset call, it stays outside a run.
class Benchmark : public testing::Test {
 protected:
  Benchmark() : cd(dir.path()) {
    plat::FreezeClock(5000);
    CreateCVarRegistries();
    RegisterCVars();
    L = InitLua();
    RegisterBenchmarkScriptFunctions(L);
    ResetBenchmarkStats();
    g_io_test_offset = 0;
    g_frame_resolution = 0;
    g_scene_score_weight = 1.0;
    g_scene_times.Clear();
    g_frame_time_us = 0;
  }
  ~Benchmark() override {
    ShutdownLua(L);
    DeleteCVarRegistries();
    // ClearBenchmarkLogs takes no argument and goes by the directory set here, so that is pointed
    // at the runs' parent first and unset afterwards. Emptying the three names below leaves no run
    // open for the next test.
    SetBenchmarkLogDirectory("./KessaranMark");
    ClearBenchmarkLogs();
    SetBenchmarkLogDirectory("");
    g_benchmark_times_log[0] = g_benchmark_dir[0] = g_benchmark_root[0] = 0;
    g_frame_resolution = 0;
    g_frame_limit_ms = 0;
    g_scene_score_weight = 1.0;
    plat::ThawClock();
  }

  // Reset, the two frames that are not measured, then one frame per time
  // (whole milliseconds, as the frozen clock steps).
  // The frame, when given, runs between the measured samples.
  static void Scene(const std::vector<uint32_t>& frameUs, const char* name = "scene",
                    const std::function<void()>& frame = nullptr) {
    ResetBenchmarkCounters();
    for (int i = 0; i < 2; ++i) {
      plat::StepClock(7);
      SampleBenchmarkFrame();
    }
    for (uint32_t us : frameUs) {
      // Called before the step, so that what the frame draws falls between the last sample and the
      // one that counts it.
      if (frame) frame();
      // Integer division: 1500 would step the clock by 1 and 999 not at all.
      plat::StepClock(us / 1000);
      SampleBenchmarkFrame();
    }
    EndBenchmarkScene(name);
  }
  std::string TimesLog() const { return LogText(g_benchmark_times_log); }

  kestest::TempDir dir;
  kestest::ScopedChdir cd;
  lua_State* L = nullptr;
};

TEST_F(Benchmark, TheResetSkipsTwoFramesAndForcesTheFixedRenderSettings) {
  const char* names[] = {"rDoEffects", "rDoSpaceJunk", "rHiRezBK", "rglow", "rSceneLODBias", "rDistanceLODBias"};
  // Starts each setting from a value other than the one the reset has to force, so that an
  // untouched one shows.
  for (const char* name : names) SetCVar(g_session_cvars, name, "0");
  g_frame_limit_ms = 33;
  g_glow_quality = 0;
  g_distance_lod_index = 9;

  ResetBenchmarkCounters();

  const char* expected[] = {"3", "3", "6", "1", "1.000000", "2.050000"};
  for (size_t i = 0; i < std::size(names); ++i) {
    char text[64] = "";
    ASSERT_EQ(GetCVar(names[i], text, sizeof text), 1);
    EXPECT_STREQ(text, expected[i]) << names[i];
  }
  EXPECT_EQ(g_frame_limit_ms, 0);
  EXPECT_EQ(g_glow_quality, 2);
  EXPECT_EQ(g_distance_lod_index, 0);

  // The frames of 50 and 60 ms reach g_frame_time_us but not the statistics; counting starts with
  // the third. The sequence and the totals are fed frame by frame too, since no scene is ended
  // here: 3000 + 5000 = 8000.
  const uint32_t steps[] = {50, 60, 3, 5};
  const uint32_t counts[] = {0, 0, 1, 2};
  for (size_t i = 0; i < std::size(steps); ++i) {
    plat::StepClock(steps[i]);
    SampleBenchmarkFrame();
    EXPECT_EQ(g_frame_time_us, steps[i] * 1000u) << i;
    EXPECT_EQ(g_scene_times.count, counts[i]) << i;
  }
  EXPECT_EQ(g_scene_times.minimum, 3000u);
  EXPECT_EQ(g_scene_times.maximum, 5000u);
  EXPECT_EQ(g_sequence.times.count, 2u);
  EXPECT_EQ(g_benchmark_totals[0].times.sum, 8000u);
}

TEST_F(Benchmark, ASceneLogsItsTimesAndScoreAndWritesOneCsvRowPerFrame) {
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  // Set once for both scenes. ResetBenchmarkCounters leaves it alone; ending the first scene logs
  // the 12 and clears it, so the second scene reports 0 and the sequence adds up to 12.
  g_draw_calls = 12;
  for (int resolution : {0, 1}) {
    SCOPED_TRACE(resolution);
    g_frame_resolution = resolution;
    // Read before the scene ends, which raises it; the frame-time file carries the old number.
    const uint32_t scene = g_scene_number;
    Scene({1000, 1000, 4000});
    const std::string r = resolution == 1 ? "4K" : "1080p";
    const std::string log = TimesLog();
    // 6000 us over 3 frames average 2000, or 500 frames a second. The squared differences 1000000,
    // 1000000 and 4000000 average 2000000, whose root is 1414. The score is 100 times the rate,
    // 50000.
    EXPECT_NE(log.find("] " + r +
                       " Res Average frame time over 3 frames: 2000 us (500.00 fps), min/max time: 1000/4000, "
                       "standard deviation: 1414 us, num draw calls: " +
                       (resolution == 0 ? "12" : "0") + ", max used instances = 1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] " + r + " Res Scene KessaranMark Score: 50000\n"), std::string::npos) << log;
    EXPECT_EQ(g_scene_number, scene + 1);

    char csv[300];
    std::snprintf(csv, sizeof csv, "%s/ft%04u.csv", g_benchmark_dir, scene);
    // The stamps are nanoseconds at the start of each frame: the third lies 2000000 after the
    // first, the length of the two frames before it, without its own 4000 us. The first is read
    // from the measurement, as the rows end in absolute stamps.
    const unsigned long long s0 = g_frame_stamps[0];
    char rows[400];
    std::snprintf(rows, sizeof rows,
                  "scene,0,0,1000,1000.00,%llu\nscene,1,1000000,1000,1000.00,%llu\nscene,2,2000000,4000,250.00,%llu\n",
                  s0, s0 + 1000000, s0 + 2000000);
    EXPECT_EQ(LogText(csv),
              std::string("Scene name,Frame number,frame's timestamp,frame's time in microseconds,FPS,actual "
                          "ustime\n") +
                  rows);
  }
  EXPECT_EQ(g_draw_calls, 0u);
  EXPECT_EQ(g_sequence.scenes, 2u);
  EXPECT_EQ(g_sequence.drawCalls, 12u);
}

// Under a locale with a decimal comma (a script may set one) every row of
// the frame-time file still has its six columns.
TEST_F(Benchmark, TheCsvKeepsItsColumnsWhateverTheProcessLocale) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  kestest::ProcessLocale restore;
  ASSERT_TRUE(restore.Set(comma));
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  const uint32_t scene = g_scene_number;
  Scene({1000, 4000});
  char csv[300];
  std::snprintf(csv, sizeof csv, "%s/ft%04u.csv", g_benchmark_dir, scene);
  const std::string text = LogText(csv);
  std::vector<std::string> rates;
  size_t start = text.find('\n') + 1;
  for (size_t end = text.find('\n', start); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string row = text.substr(start, end - start);
    std::vector<std::string> columns;
    for (size_t from = 0, at = 0; at != std::string::npos; from = at + 1) {
      at = row.find(',', from);
      columns.push_back(row.substr(from, at == std::string::npos ? std::string::npos : at - from));
    }
    // A rate written as "1000,00" would split in two and make seven columns.
    ASSERT_EQ(columns.size(), 6u) << row;
    rates.push_back(columns[4]);
  }
  EXPECT_EQ(rates, (std::vector<std::string>{"1000.00", "250.00"}));
}

// A program whose draws may carry eight instances each.
class EightInstanceEffect : public GKEffect {
 public:
  EightInstanceEffect() {
    m_instanceLimit = 8;
    // Serves only as a pointer that is not null; the empty overrides below keep it from being
    // looked up or released as a real driver effect.
    m_driverEffect = reinterpret_cast<GKGLEffect*>(this);
  }
  void LookupParameters(GKGL*) override {}
  void Release(GKGL*) override {}
};

// The render core draws during the scene: eight nodes of one triangle with
// a material whose program takes eight instances make one batch of 8.
TEST_F(Benchmark, TheSceneReportsTheLargestInstancedBatchTheRenderCoreDrew) {
  plat::UseHeadlessBackend();
  Supervisor supervisor(dir.file("drivers64"));
  kestest::RecordingGKGL gl;
  gl.Answer("GetOption(4)", int64_t{1});
  float positions[9] = {};
  uint16_t indices[3] = {0, 1, 2};
  GKPrimitive triangle;
  triangle.type = kPrimIndexedTriangleList;
  triangle.count = 3;
  triangle.positions = positions;
  triangle.indexCount = 3;
  triangle.indices = indices;
  EightInstanceEffect program;
  SuperMaterial material;
  material.pairProgram = &program;
  // Deques, because the bucket keeps pointers to the elements: emplace_back leaves earlier ones
  // where they are, while a growing vector would move them.
  std::deque<MeshPart> parts;
  std::deque<GKMeshObject> objects;
  RenderNodeList bucket;
  for (int i = 0; i < 8; ++i) bucket.push_back({&parts.emplace_back(MeshPart{&triangle}), &objects.emplace_back()});

  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  // Scene calls the function for the measured frames only, so the two skipped ones draw nothing
  // and two DrawVB calls are expected.
  Scene({1000, 1000}, "drawn", [&] { supervisor.DrawBucket(bucket, &material, &gl); });
  EXPECT_EQ(gl.CallsNamed("DrawVB").size(), 2u);  // one batch of 8 per frame
  // The scene's end resets it: a scene that draws no batch reports 1.
  Scene({1000, 1000}, "empty");
  const std::string log = TimesLog();
  const std::string key = "max used instances = ";
  std::vector<std::string> reported;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    reported.push_back(log.substr(at + key.size(), log.find('\n', at) - at - key.size()));
  EXPECT_EQ(reported, (std::vector<std::string>{"8", "1"})) << log;
}

// Ending a scene with no measured frame raises the number from 1 to 2, but writes no log line and
// no ft0001.csv. The sequence does not count it, so it has no part in the sequence's score.
TEST_F(Benchmark, ASceneWithoutMeasuredFramesOnlyCountsItsNumber) {
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  const std::string before = TimesLog();
  Scene({});
  EXPECT_EQ(TimesLog(), before);
  EXPECT_EQ(g_scene_number, 2u);
  EXPECT_FALSE(GetNamedLogText((std::string(g_benchmark_dir) + "/ft0001.csv").c_str()).has_value());
  EXPECT_EQ(g_sequence.scenes, 0u);
}

TEST_F(Benchmark, TheSequenceScoreIsTheHarmonicMeanOfTheScenesAndItsStatisticsAreCleared) {
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  Scene({1000, 1000, 4000});
  EndBenchmarkSequence();
  std::string log = TimesLog();
  EXPECT_NE(log.find("] 1080p Res Average Sequence frame time over 3 frames: 2000 us (500.00 fps), min/max time: "
                     "1000/4000, standard deviation: 1414 us, total num draw calls: 0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] 1080p Res Average Sequence KessaranMark Score: 50000\n"), std::string::npos);
  EXPECT_EQ(g_sequence.scenes, 0u);
  EXPECT_EQ(g_sequence.times.count, 0u);
  EndBenchmarkSequence();  // nothing left to end
  EXPECT_EQ(TimesLog(), log);

  // Averages of 2000 and 1000 us: 2 x 1000000 / (20 + 10).
  Scene({1000, 1000, 4000});
  Scene({1000, 1000});
  EndBenchmarkSequence();
  log = TimesLog();
  // The frame average weighs frames: 8000 us over 5 is 1600. The score weighs scenes: 50000 and
  // 100000 have the harmonic mean 66667, where the average over frames would give 62500.
  EXPECT_NE(log.find("Average Sequence frame time over 5 frames: 1600 us (625.00 fps)"), std::string::npos) << log;
  EXPECT_NE(log.find("Average Sequence KessaranMark Score: 66667\n"), std::string::npos) << log;
}

TEST_F(Benchmark, TheFinalScoreIsWeightedAndLoggedTwice) {
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  // Before any scene: a score of 0 over 0 frames.
  EXPECT_EQ(CallResults(L, "(Game.GetKessaranMarkScore(0))"), "0");
  EXPECT_NE(TimesLog().find("] 1080p Res Total Average frame time over 0 frames: 0 us (0.00 fps)"), std::string::npos)
      << TimesLog();

  Scene({1000, 1000, 4000});
  // The rates are derived from the times: the lowest, 250, comes from the longest frame of 4000
  // us, and the 707.11 in the log is 1000000 / 1414.21. The index may be given as numeric text.
  const std::string results = CallResults(L, "Game.GetKessaranMarkScore('0')");
  EXPECT_TRUE(Like(results, "50000, 500, 250, 1000, 0, 0, 0, 1414.2135623731, #, #, 2000, 1000, 4000")) << results;
  const std::string final = LogText("./KessaranMark/KessaranMark.log");
  EXPECT_TRUE(Like(final,
                   "*] Final KessaranMark stats for 1080p Res:\n\tScore:\t50000\n\tFPS (Avg/Min/Max/stddev):"
                   "\t500.00 / 250.00 / 1000.00 / 707.11\n\tFrame Time (Avg/Min/Max/stddev) (in us):"
                   "\t2000 / 1000 / 4000 / 1414.21\n\tI/O Read Speed (Avg/Min/Max):\t0.00 MB/s / "
                   "0.00 MB/s / 0.00 MB/s\n\tRun Time:\t00m 0#s\n"))
      << final;
  EXPECT_NE(TimesLog().find("Final KessaranMark stats for 1080p Res:\n\tScore:\t50000\n"), std::string::npos);
  EXPECT_NE(TimesLog().find("Total Average frame time over 3 frames: 2000 us (500.00 fps), min/max time: 1000/4000, "
                            "standard deviation: 1414 us\n"),
            std::string::npos);

  // A scene weighted 2 at 2000 us and one of 1 at 1000 us: 3 x 1000000 / (40 + 10).
  EXPECT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  // Each pair is an argument and what the call hands back, which is the argument itself. Text that
  // is no number comes back too but sets the weight to 0; numeric text counts as its number.
  const std::pair<const char*, const char*> weights[] = {{"'x'", "'x'"}, {"2", "2"}, {"'1'", "'1'"}};
  EXPECT_EQ(CallResults(L, std::string("Game.SetSceneScoreWeight(") + weights[0].first + ")"), weights[0].second);
  EXPECT_EQ(g_scene_score_weight, 0.0);
  EXPECT_EQ(CallResults(L, std::string("Game.SetSceneScoreWeight(") + weights[1].first + ")"), weights[1].second);
  Scene({1000, 1000, 4000});
  EXPECT_EQ(CallResults(L, std::string("Game.SetSceneScoreWeight(") + weights[2].first + ")"), weights[2].second);
  Scene({1000, 1000});
  // In scores this is 3 / (2 / 50000 + 1 / 100000) = 60000. The second resolution had no scene in
  // this run and scores 0.
  EXPECT_EQ(CallResults(L, "(Game.GetKessaranMarkScore(0))"), "60000");
  EXPECT_EQ(CallResults(L, "(Game.GetKessaranMarkScore(1))"), "0");

  // Copied after the last valid call, since that one logs as well; the indices 2 and -1 return
  // nothing and must add nothing.
  const std::string log = TimesLog();
  EXPECT_EQ(CallResults(L, "Game.GetKessaranMarkScore(2)"), "(none)");
  EXPECT_EQ(CallResults(L, "Game.GetKessaranMarkScore(-1)"), "(none)");
  EXPECT_EQ(TimesLog(), log);
}

TEST_F(Benchmark, TheCurrentStatsAreSixValuesWithoutInfiniteRates) {
  EXPECT_EQ(CallResults(L, "Game.GetCurrentKessaranMarkStats()"), "0, 0, 0, 0, 6553600, table");
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  Scene({1000, 1000, 4000});
  // First the rate of the last frame, 4000 us or 250, then the lowest, the highest and the
  // average. The fifth value, the read rate, keeps its starting figure until a read test has run.
  EXPECT_EQ(CallResults(L, "Game.GetCurrentKessaranMarkStats()"), "250, 250, 1000, 500, 6553600, table");
  EXPECT_EQ(CallResults(L, "next((select(6, Game.GetCurrentKessaranMarkStats())))"), "nil");
  // Only failed I/O tests: no rate rather than an infinite one.
  RunIOReadTest();
  // The test's directory holds no media.qva, so the read test just run failed and its 0 replaces
  // the starting figure.
  EXPECT_EQ(CallResults(L, "(select(5, Game.GetCurrentKessaranMarkStats()))"), "0");
}

// Every named log there is.
size_t NamedLogCount() {
  struct Counter : EnumerateFilesCallbackIF {
    void OnFile(const char*, int, const char*) override { ++count; }
    void OnDirectory(const char*, int, const char*) override {}
    size_t count = 0;
  } counter;
  EnumerateNamedLogs("", &counter);
  return counter.count;
}

// Every playback of an archive demo ends a scene. Outside a benchmark run
// (before the scripts' first reset) nothing of it is kept; in a run, the
// newest frame-time files are: playbacks without end (an interface looping
// a demo) keep a bounded number of logs.
TEST_F(Benchmark, PlaybacksWithoutEndKeepABoundedNumberOfLogs) {
  const size_t before = NamedLogCount();
  for (int playback = 0; playback < 100; ++playback) Scene({1000, 2000}, "demos/loop.rec");
  EXPECT_EQ(NamedLogCount(), before);
  EXPECT_FALSE(GetNamedLogText("").has_value());
  EXPECT_EQ(g_scene_times.count, 2u);  // the scene is still measured

  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  // Counted after the reset, so the times log it has begun is included and only frame-time files
  // add to the figure.
  const size_t run = NamedLogCount();
  for (int playback = 0; playback < 100; ++playback) Scene({1000, 2000}, "demos/loop.rec");
  EXPECT_EQ(NamedLogCount(), run + kKeptFrameTimeLogs);
  const std::string dir = g_benchmark_dir;
  // Scenes 1 to 100 were played and the newest 64 files are kept, so 37 is the oldest left and 36
  // the last one gone.
  EXPECT_TRUE(GetNamedLogText((dir + "/ft0100.csv").c_str()).has_value());
  EXPECT_TRUE(GetNamedLogText((dir + "/ft0037.csv").c_str()).has_value());
  EXPECT_FALSE(GetNamedLogText((dir + "/ft0036.csv").c_str()).has_value());
}

TEST_F(Benchmark, TheResetRemovesEarlierRunsAndNamesTheDirectories) {
  // The first two lie under ./KessaranMark, which the reset clears; the third lies outside it and
  // has to survive.
  NamedLogAppendf("./KessaranMark/benchmark_old/benchmark_times.log", "old\n");
  NamedLogAppendf("./KessaranMark/KessaranMark.log", "old\n");
  NamedLogAppendf("elsewhere.log", "kept\n");
  ASSERT_EQ(CallResults(L, "Game.ResetBenchmark()"), "(none)");
  EXPECT_FALSE(GetNamedLogText("./KessaranMark/benchmark_old/benchmark_times.log").has_value());
  EXPECT_FALSE(GetNamedLogText("./KessaranMark/KessaranMark.log").has_value());
  EXPECT_EQ(LogText("elsewhere.log"), "kept\n");
  const std::string dirs = CallResults(L, "Game.GetKessaranMarkDirs()");
  const std::string dir = g_benchmark_dir;
  EXPECT_TRUE(Like(dir, "./KessaranMark/benchmark_#_#_#_#_#_#")) << dir;
  EXPECT_EQ(dirs, "'" + dir + "/benchmark_times.log', '" + dir + "', '.'");
  EXPECT_TRUE(Like(TimesLog(), "[*] App load time: # ms\n")) << TimesLog();
  EXPECT_EQ(g_scene_number, 1u);
}

// The I/O test times real reads: the clock runs for it.
class BenchmarkIO : public Benchmark {
 protected:
  // The base constructor has frozen the clock by now, and a read would seem to take no time on it.
  BenchmarkIO() {
    plat::ThawClock();
    CallResults(L, "Game.ResetBenchmark()");
  }
  // Measures one frame of 2 ms, the third of three, then runs the read test and keeps the log text
  // it added in last. The script call also closes the sequence, so a score line appears and the
  // sequence's count is back at 0. If the assertion fails, the function returns early and last
  // keeps its old text.
  void Ends() {
    ResetBenchmarkCounters();
    // Freezing makes the clock jump, but the jump falls into the first sample, one of the two that
    // are not measured.
    plat::FreezeClock(1000);
    for (int i = 0; i < 3; ++i) {
      plat::StepClock(2);
      SampleBenchmarkFrame();
    }
    plat::ThawClock();
    const size_t before = TimesLog().size();
    ASSERT_EQ(CallResults(L, "Game.IOReadTest()"), "(none)");
    const std::string added = TimesLog().substr(before);
    EXPECT_NE(added.find("Average Sequence KessaranMark Score: "), std::string::npos) << added;
    EXPECT_EQ(g_sequence.times.count, 0u);
    last = added;
  }
  std::string last;
};

TEST_F(BenchmarkIO, TheArchiveIsReadFurtherOnByEachTest) {
  qva::ArchiveWriter writer;
  std::string data(7 << 20, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  ASSERT_TRUE(writer.Add("big.bin", data, 0, false));
  ASSERT_TRUE(writer.Write(dir.file("media.qva")));
  const char* line = "*] I/O Read Test: # us (#.# MB/s)\n*";
  Ends();
  EXPECT_TRUE(Like(last, line)) << last;
  // The offset stays in a global between tests, so the second test reads on from where the first
  // stopped and has to end elsewhere.
  const uint32_t first = g_io_test_offset;
  EXPECT_GT(first, 0u);
  Ends();
  EXPECT_TRUE(Like(last, line)) << last;
  EXPECT_NE(g_io_test_offset, first);
  EXPECT_EQ(g_io_times.count, 2u);
  // This compares strings: the text of a positive number sorts after "0", while "0" itself would
  // fail.
  EXPECT_GT(CallResults(L, "(select(5, Game.GetCurrentKessaranMarkStats()))"), "0");
}

TEST_F(BenchmarkIO, ASmallFileWrapsAndAMissingOrEmptyOneCountsZero) {
  // 150000 bytes: reads of 65536 and skips of 50000 end each test at one of
  // 115536, 81072 and the end, in turn.
  dir.write("media.qva", std::string(150000, 'm'));
  Ends();
  EXPECT_NE(last.find("] I/O Read Test: "), std::string::npos);
  // A read and a skip from the start end at 65536 + 50000 = 115536. From there a read takes the
  // last 34464 bytes and 31072 from the start, and the skip after it ends at 81072.
  EXPECT_EQ(g_io_test_offset, 115536u);
  Ends();
  EXPECT_EQ(g_io_test_offset, 81072u);

  const std::string message = "] I/O Read Test: Unable to perform because media couldn't be opened.\n";
  // An empty file gives nothing to read and is reported in the same words as a missing one; both
  // failures still add to the count of tests.
  dir.write("media.qva", "");
  Ends();
  EXPECT_NE(last.find(message), std::string::npos) << last;
  std::remove(dir.file("media.qva").c_str());
  Ends();
  EXPECT_NE(last.find(message), std::string::npos) << last;
  EXPECT_EQ(g_io_times.count, 4u);
  EXPECT_EQ(g_io_times.minimum, g_io_times.minimum);
}

}  // namespace
