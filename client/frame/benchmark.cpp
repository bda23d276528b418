#include "client/frame/benchmark.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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
uint32_t g_load_time_ms = 0;

namespace {

const char* ResolutionName() { return g_frame_resolution == 1 ? "4K" : "1080p"; }

// Paths are kept to the buffers' 255 characters.
void StorePath(char (&dest)[kBenchmarkPathSize], const std::string& path) {
  const size_t n = path.copy(dest, kBenchmarkPathSize - 1);
  dest[n] = 0;
}

}  // namespace

void BenchmarkTimes::Add(uint64_t us) {
  if (minimum == 0 || us < minimum) minimum = us;
  if (us > maximum) maximum = us;
  sum += us;
  sumSquares += static_cast<long double>(us) * us;
  ++count;
}

double BenchmarkTimes::StandardDeviation() const {
  if (count == 0) return 0;
  const long double n = count;
  const long double s = static_cast<long double>(sum);
  const long double v = n * sumSquares - s * s;
  return v > 0 ? static_cast<double>(std::sqrt(v) / n) : 0.0;
}

uint64_t CounterToMicroseconds(uint64_t ticks) {
  // Without a high-resolution counter the readings are microseconds already.
  const int64_t frequency = g_high_res_frequency.load(std::memory_order_acquire);
  if (g_high_res_state.load(std::memory_order_acquire) != 1 || frequency <= 0) return ticks;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000u / static_cast<uint64_t>(frequency));
}

void SampleBenchmarkFrame() {
  const uint64_t now = ReadHighResCounter();
  g_frame_time_us = CounterToMicroseconds(now - g_frame_stamps[g_frame_sample_index]);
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

void ResetBenchmarkCounters() {
  g_frame_sample_index = 0;
  g_frame_time_us = 0;
  g_warmup_frames = 2;
  g_frame_limit_ms = 0;
  // Every scene is measured at the same settings, whatever the player chose.
  SetCVar(g_session_cvars, "rDoEffects", "3");
  SetCVar(g_session_cvars, "rDoSpaceJunk", "3");
  SetCVar(g_session_cvars, "rHiRezBK", "6");
  SetCVar(g_session_cvars, "rglow", "1");
  SetCVar(g_session_cvars, "rSceneLODBias", "1.0");
  SetCVar(g_session_cvars, "rDistanceLODBias", "2.05");
  g_distance_lod_index = 0;
  SetGlowQuality(2);
  g_scene_times.Clear();
  g_frame_stamps[0] = ReadHighResCounter();
}

void ResetBenchmarkStats() {
  g_sequence = BenchmarkSequence{};
  for (BenchmarkTotal& total : g_benchmark_totals) total = BenchmarkTotal{};
  g_io_times.Clear();
  g_draw_calls = 0;
  g_max_used_instances = 1;
  g_scene_number = 1;
  g_benchmark_start_time = std::time(nullptr);
}

void OpenBenchmarkLogs() {
  char stamp[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local) || std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local) == 0) stamp[0] = 0;
  StorePath(g_benchmark_root, ".");
  // Every earlier run's results go, the final statistics included.
  StorePath(g_benchmark_dir, std::string(g_benchmark_root) + "/KessaranMark");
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
    const float fps = d == 0 ? 1000.0f : 1000000.0f / static_cast<float>(d);
    // A decimal comma would split the column in two.
    char fpsText[32];
    plat::CFormat(fpsText, sizeof fpsText, "%.2f", static_cast<double>(fps));
    NamedLogPrintf(log, "%s,%u,%llu,%llu,%s,%llu\n", sceneName ? sceneName : "", i,
                   static_cast<unsigned long long>(g_frame_stamps[i] - g_frame_stamps[0]),
                   static_cast<unsigned long long>(d), fpsText, static_cast<unsigned long long>(g_frame_stamps[i]));
  }
  g_frame_sample_index = 0;
}

void EndBenchmarkScene(const char* sceneName) {
  if (g_scene_number == 0) return;
  WriteFrameTimesCSV(sceneName);
  const uint32_t n = g_scene_times.count;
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
  total.weightedSum += avg / 100 * g_scene_score_weight;
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log, "%s Res Scene KessaranMark Score: %u\n", r,
                          U32(static_cast<double>(fps) * 100 + 0.5));
  }
  ++g_sequence.scenes;
  g_sequence.averageSum += avg / 100;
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
  g_sequence = BenchmarkSequence{};
  g_draw_calls = 0;
}
