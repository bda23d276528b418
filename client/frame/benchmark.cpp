/*
 * Times frames with the high-resolution counter and turns the samples into CSV rows, log lines and
 * scores. SampleBenchmarkFrame feeds each measured time to three accumulators: the scene, the
 * sequence and the total of the current resolution. EndBenchmarkScene writes the scene's results
 * and folds its average into the sequence, which EndBenchmarkSequence scores and clears.
 * ResetBenchmarkTiming must run before each scene's first sample, since it sets the opening stamp
 * and clears the scene times that EndBenchmarkScene leaves filled. The hold and release functions
 * swap the player's render settings out and back through g_player_render_settings.
 */
#include "client/frame/benchmark.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "client/base/cvars.h"
#include "client/frame/loggedcounts.h"
#include "gk/gameclock.h"
#include "gk/namedlog.h"
#include "gk/runcontrol.h"
#include "gk/scene/lodsettings.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/meshpartdraw.h"
#include "platform/cnumbers.h"

char g_benchmark_times_log[kBenchmarkPathSize] = "";
// OpenBenchmarkLogs writes this out, so it has to be set before the logs are opened.
uint32_t g_load_time_ms = 0;

namespace {

const char* ResolutionName() { return g_frame_resolution == 1 ? "4K" : "1080p"; }

// The render settings every scene is measured at.
struct MeasuredSetting {
  const char* name;
  const char* value;
};
constexpr MeasuredSetting kMeasuredSettings[] = {
    {"rDoEffects", "3"}, {"rDoSpaceJunk", "3"},    {"rHiRezBK", "6"},
    {"rglow", "1"},      {"rSceneLODBias", "1.0"}, {"rDistanceLODBias", "2.05"},
};
// Positions of rSceneLODBias and rDistanceLODBias in the table above; reordering the table means
// changing these too. Entry 0 also matters, as its hold is the sign that a measurement is under
// way.
constexpr size_t kSceneBias = 4, kDistanceBias = 5;
constexpr int32_t kMeasuredGlowQuality = 2;

// What the measurement's settings replaced beside the cvars (which keep
// their own values aside): the frame limit and the values derived from the
// settings, given back when it ends.
struct PlayerRenderSettings {
  // True from the first hold until the release; the other fields mean something only while it is
  // set.
  bool held = false;
  int32_t frameLimitMs = 0;
  int32_t sceneIndex = 0;
  float sceneScale = 0;
  int32_t distanceIndex = 0;
  int32_t glowQuality = 0;
};
PlayerRenderSettings g_player_render_settings;

// Paths are kept to the buffers' 255 characters.
void StorePath(char (&dest)[kBenchmarkPathSize], const std::string& path) {
  // copy writes no terminator, so one place is kept free for it; a longer path is cut.
  const size_t n = path.copy(dest, kBenchmarkPathSize - 1);
  dest[n] = 0;
}

}  // namespace

void BenchmarkTimes::Add(uint64_t us) {
  // A minimum of 0 stands for no sample yet, so a first sample of 5 sets both minimum and maximum
  // to 5.
  if (minimum == 0 || us < minimum) minimum = us;
  if (us > maximum) maximum = us;
  sum += us;
  // The cast comes before the multiplication, so the square is formed in long double and cannot
  // wrap at 64 bits.
  sumSquares += static_cast<long double>(us) * us;
  ++count;
}

double BenchmarkTimes::StandardDeviation() const {
  if (count == 0) return 0;
  const long double n = count;
  const long double s = static_cast<long double>(sum);
  // Population deviation from the running sums, with no samples kept. For 10 and 20: 2 * 500 - 30
  // * 30 = 100, whose root 10 divided by 2 gives 5. Rounding can push v slightly below zero for
  // equal samples, hence the test before the root.
  const long double v = n * sumSquares - s * s;
  return v > 0 ? static_cast<double>(std::sqrt(v) / n) : 0.0;
}

uint64_t CounterToMicroseconds(uint64_t ticks) {
  // Without a high-resolution counter the readings are microseconds already.
  const int64_t frequency = g_high_res_frequency.load(std::memory_order_acquire);
  if (g_high_res_state.load(std::memory_order_acquire) != 1 || frequency <= 0) return ticks;
  // The product is taken in 128 bits because ticks times a million can exceed 64. At 10,000,000
  // ticks per second, 3000 ticks give 300 microseconds.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000u / static_cast<uint64_t>(frequency));
}

void SampleBenchmarkFrame() {
  const uint64_t now = ReadHighResCounter();
  g_frame_time_us = CounterToMicroseconds(now - g_frame_stamps[g_frame_sample_index]);
  // Warm-up frames only renew the current stamp. After a reset with 2 of them, the third call
  // yields the first sample, measured from the second call's stamp.
  if (g_warmup_frames > 0) {
    g_frame_stamps[g_frame_sample_index] = now;
    --g_warmup_frames;
    return;
  }
  g_frame_sample_index = (g_frame_sample_index + 1) % kBenchmarkStampCount;
  g_frame_stamps[g_frame_sample_index] = now;
  g_scene_times.Add(g_frame_time_us);
  g_sequence.times.Add(g_frame_time_us);
  g_benchmark_totals[g_frame_resolution == 1 ? 1 : 0].times.Add(g_frame_time_us);
}

void ResetBenchmarkTiming() {
  g_frame_sample_index = 0;
  g_frame_time_us = 0;
  g_warmup_frames = 2;
  g_scene_times.Clear();
  g_frame_stamps[0] = ReadHighResCounter();
}

void ResetBenchmarkCounters() {
  ResetBenchmarkTiming();
  HoldBenchmarkRenderSettings();
}

void HoldBenchmarkRenderSettings() {
  // A new scene of a measurement already under way: what was kept aside
  // before it stays the player's.
  if (!CVarHeld(kMeasuredSettings[0].name)) {
    g_player_render_settings = PlayerRenderSettings{
        true, g_frame_limit_ms, g_scene_lod_index, g_scene_lod_scale, g_distance_lod_index, g_glow_quality};
  }
  // Every scene is measured at the same settings, whatever the player chose.
  g_frame_limit_ms = 0;
  for (const MeasuredSetting& setting : kMeasuredSettings) HoldCVar(setting.name, setting.value);
  g_distance_lod_index = 0;
  SetGlowQuality(kMeasuredGlowQuality);
}

void ReleaseBenchmarkRenderSettings() {
  PlayerRenderSettings& own = g_player_render_settings;
  // The settings of another session (its cvars gone) are no hold of this one.
  const bool held = own.held && CVarHeld(kMeasuredSettings[0].name);
  own.held = false;
  int released[std::size(kMeasuredSettings)] = {};
  // Runs before the test of held, so the cvars are released even when the saved values do not
  // apply. held is worked out earlier because this loop gives up the very hold it checks. Each
  // result decides below whether the matching saved LOD value comes back.
  for (size_t i = 0; i < std::size(kMeasuredSettings); ++i) released[i] = ReleaseCVar(kMeasuredSettings[i].name);
  if (!held) return;
  // What the player set while the measurement ran is kept as it is.
  if (g_frame_limit_ms == 0) g_frame_limit_ms = own.frameLimitMs;
  if (released[kSceneBias]) {
    g_scene_lod_index = own.sceneIndex;
    g_scene_lod_scale = own.sceneScale;
  }
  if (released[kDistanceBias] && g_distance_lod_index == 0) g_distance_lod_index = own.distanceIndex;
  if (g_glow_quality == kMeasuredGlowQuality) SetGlowQuality(own.glowQuality);
}

void ResetBenchmarkStats() {
  g_sequence = BenchmarkSequence{};
  for (BenchmarkTotal& total : g_benchmark_totals) total = BenchmarkTotal{};
  g_io_times.Clear();
  g_draw_calls = 0;
  g_max_used_instances = 1;
  // Scenes count from 1, and EndBenchmarkScene does nothing at 0.
  g_scene_number = 1;
  g_benchmark_start_time = std::time(nullptr);
}

void OpenBenchmarkLogs() {
  char stamp[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // strftime leaves the buffer undefined when it fails, so it is emptied; the directory is then
  // named just benchmark_.
  if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local) == 0) stamp[0] = 0;
  StorePath(g_benchmark_root, ".");
  // Every earlier run's results go, the final statistics included.
  StorePath(g_benchmark_dir, std::string(g_benchmark_root) + "/KessaranMark");
  // Clearing has to work on the common parent, so it comes before g_benchmark_dir is narrowed to
  // this run's stamped subdirectory.
  SetBenchmarkLogDirectory(g_benchmark_dir);
  ClearBenchmarkLogs();
  StorePath(g_benchmark_dir, std::string(g_benchmark_root) + "/KessaranMark/benchmark_" + stamp);
  StorePath(g_benchmark_times_log, std::string(g_benchmark_dir) + "/benchmark_times.log");
  NamedLogAppendStamped(g_benchmark_times_log, "App load time: %u ms\n", g_load_time_ms);
  g_benchmark_start_time = std::time(nullptr);
}

void WriteFrameTimesCSV(const char* sceneName) {
  if (g_frame_sample_index == 0) return;
  if (!HasBenchmarkDirectory()) {
    g_frame_sample_index = 0;
    return;
  }
  char name[kBenchmarkPathSize + 32];
  // Keeps a rolling window of files: scene kKeptFrameTimeLogs + 1 deletes ft0001.csv, the next one
  // ft0002.csv.
  if (g_scene_number > kKeptFrameTimeLogs) {
    std::snprintf(name, sizeof name, "%s/ft%04u.csv", g_benchmark_dir, g_scene_number - kKeptFrameTimeLogs);
    DeleteNamedLog(name);
  }
  std::snprintf(name, sizeof name, "%s/ft%04u.csv", g_benchmark_dir, g_scene_number);
  NamedLog* log = OpenNamedLog(name, "w");
  NamedLogWrite(log,
                "Scene name,Frame number,frame's timestamp,frame's time in microseconds,FPS,actual ustime"
                "\n");
  // Slot i + 1 closes frame i: one row for every measured frame.
  for (uint32_t i = 0; i < g_frame_sample_index; ++i) {
    const uint64_t d = CounterToMicroseconds(g_frame_stamps[i + 1] - g_frame_stamps[i]);
    // A frame of 0 microseconds counts as 1000 fps instead of dividing by zero; 20000 microseconds
    // give 50.00.
    const float fps = d == 0 ? 1000.0f : 1000000.0f / static_cast<float>(d);
    // A decimal comma would split the column in two.
    char fpsText[32];
    plat::CFormat(fpsText, sizeof fpsText, "%.2f", static_cast<double>(fps));
    NamedLogPrintf(log, "%s,%u,%llu,%llu,%s,%llu\n", sceneName ? sceneName : "", i,
                   static_cast<unsigned long long>(g_frame_stamps[i] - g_frame_stamps[0]),
                   static_cast<unsigned long long>(d), fpsText, static_cast<unsigned long long>(g_frame_stamps[i]));
  }
  // Marks the stamps as written, so a second call without new samples returns at the top.
  g_frame_sample_index = 0;
}

void EndBenchmarkScene(const char* sceneName) {
  if (g_scene_number == 0) return;
  WriteFrameTimesCSV(sceneName);
  const uint32_t n = g_scene_times.count;
  // Advances even for a scene without samples, so file numbers stay in step with the scenes ended.
  ++g_scene_number;
  if (n == 0) return;
  const double avg = static_cast<double>(g_scene_times.sum) / n;
  const double sd = g_scene_times.StandardDeviation();
  const float fps = avg == 0 ? 1000.0f : static_cast<float>(1000000.0 / avg);
  const char* r = ResolutionName();
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log,
                          "%s Res Average frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, standard "
                          "deviation: %.f us, num draw calls: %llu, max used instances = %u\n",
                          r, n, U32(avg), static_cast<double>(fps), U32(g_scene_times.minimum),
                          U32(g_scene_times.maximum), sd, static_cast<unsigned long long>(g_draw_calls),
                          g_max_used_instances.load());
  }
  BenchmarkTotal& total = g_benchmark_totals[g_frame_resolution == 1 ? 1 : 0];
  total.weightSum += g_scene_score_weight;
  // An average of 20000 microseconds adds 200 times the scene's weight. weightSum grows alongside,
  // so a weighted mean can be formed from the two.
  total.weightedSum += avg / 100 * g_scene_score_weight;
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log, "%s Res Scene KessaranMark Score: %u\n", r,
                          U32(static_cast<double>(fps) * 100 + 0.5));
  }
  ++g_sequence.scenes;
  g_sequence.averageSum += avg / 100;
  // The scene's draw calls join the sequence before the counter is zeroed for the next scene.
  g_sequence.drawCalls += g_draw_calls;
  g_draw_calls = 0;
  g_max_used_instances = 1;
}

void EndBenchmarkSequence() {
  const uint32_t n = g_sequence.times.count;
  if (n == 0) return;
  const uint64_t avg = g_sequence.times.sum / n;
  const double sd = g_sequence.times.StandardDeviation();
  const float fps = avg == 0 ? 1000.0f : 1000000.0f / static_cast<float>(avg);
  // Each scene counts equally here, however many frames it had, whereas avg above weighs by frame.
  // Scenes averaging 10000 and 30000 microseconds sum to 100 + 300 = 400, and 2 * 1000000 / 400
  // gives 5000, a hundred times the 50 fps of their mean frame time.
  const double score =
      g_sequence.averageSum == 0 ? 100000.0 : g_sequence.scenes * 1000000.0 / g_sequence.averageSum + 0.5;
  const char* r = ResolutionName();
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log,
                          "%s Res Average Sequence frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, "
                          "standard deviation: %.f us, total num draw calls: %llu\n",
                          r, n, U32(avg), static_cast<double>(fps), U32(g_sequence.times.minimum),
                          U32(g_sequence.times.maximum), sd, static_cast<unsigned long long>(g_sequence.drawCalls));
    NamedLogAppendStamped(g_benchmark_times_log, "%s Res Average Sequence KessaranMark Score: %u\n", r, U32(score));
  }
  // Only the sequence starts over; the totals per resolution run on until ResetBenchmarkStats.
  g_sequence = BenchmarkSequence{};
  g_draw_calls = 0;
}
