#pragma once
// Benchmark mode ("KessaranMark"): frame timing with the high-resolution
// counter per scene (one demo playback), per sequence (the scenes until an
// I/O read test) and per frame resolution over the whole run. Results go to
// named logs below the benchmark directory and to the scripts. Game thread
// only.
#include <cstdint>
#include <ctime>

inline constexpr uint32_t kBenchmarkStampCount = 8192;

// Minimum, maximum, sum, sum of squares and count of frame times in
// microseconds. The squares are kept in long double: their 64-bit sum wraps
// on long runs.
struct BenchmarkTimes {
  uint64_t minimum = 0;  // 0 counts as unset
  uint64_t maximum = 0;
  uint64_t sum = 0;
  long double sumSquares = 0;
  uint32_t count = 0;

  void Add(uint64_t us);
  void Clear() { *this = BenchmarkTimes{}; }
  // sqrt(n x sum of squares - sum^2) / n; 0 without samples.
  double StandardDeviation() const;
};

struct BenchmarkSequence {
  BenchmarkTimes times;
  uint32_t scenes = 0;
  double averageSum = 0;  // sum over scenes of (scene average / 100)
  uint64_t drawCalls = 0;
};

struct BenchmarkTotal {
  BenchmarkTimes times;
  double weightSum = 0;
  double weightedSum = 0;  // sum of (scene average / 100) x weight
};

// The counter readings of the frames, a ring, and the current slot.
inline uint64_t g_frame_stamps[kBenchmarkStampCount] = {};
inline uint32_t g_frame_sample_index = 0;
// The last measured frame time.
inline uint64_t g_frame_time_us = 0;
// Frames still to skip before measuring.
inline int32_t g_warmup_frames = 0;
inline BenchmarkTimes g_scene_times;
inline BenchmarkSequence g_sequence;
inline BenchmarkTotal g_benchmark_totals[2];
// Numbers the frame-time files.
inline uint32_t g_scene_number = 1;
inline double g_scene_score_weight = 1.0;
// Where the next I/O read test starts in "media.qva"; kept for the run so
// successive tests read different parts of the file.
inline uint32_t g_io_test_offset = 0;
inline BenchmarkTimes g_io_times;

inline constexpr size_t kBenchmarkPathSize = 256;
// "." once the benchmark was reset; empty before.
inline char g_benchmark_root[kBenchmarkPathSize] = "";
// "<root>/KessaranMark/benchmark_<local date and time>".
inline char g_benchmark_dir[kBenchmarkPathSize] = "";
// "<dir>/benchmark_times.log", a named log; empty until the benchmark resets.
extern char g_benchmark_times_log[kBenchmarkPathSize];
// Before the scripts' first ResetBenchmark there is no benchmark run: its
// directory and times log have no names yet, and nothing is written to
// them, so a demo the interface plays over and over keeps no results of its
// playbacks.
inline bool HasBenchmarkDirectory() { return g_benchmark_dir[0] != 0; }
inline bool HasBenchmarkTimesLog() { return g_benchmark_times_log[0] != 0; }
// The frame-time files a run keeps: the newest this many, so a run that
// plays scenes without end (an interface looping a demo after its
// benchmark) keeps a bounded number.
inline constexpr uint32_t kKeptFrameTimeLogs = 64;
// Calendar seconds when the run was reset.
inline std::time_t g_benchmark_start_time = 0;

// A counter difference in microseconds.
uint64_t CounterToMicroseconds(uint64_t ticks);

// Once per frame, first thing in the frame (not while the clock is frozen).
void SampleBenchmarkFrame();
// A new scene's timing: the first two frames are not measured.
void ResetBenchmarkTiming();
// After a demo has loaded: a new scene's timing, and the render settings it
// is measured at (HoldBenchmarkRenderSettings).
void ResetBenchmarkCounters();
// The frame limit off and the benchmark's fixed render settings, held over
// the player's own while a measurement runs: the player's stay in
// "wgaf.cfg" and come back with ReleaseBenchmarkRenderSettings, except
// those set meanwhile. A hold while one is under way keeps the first
// player's values.
void HoldBenchmarkRenderSettings();
void ReleaseBenchmarkRenderSettings();
// Every sequence, total and I/O statistic; a new run.
void ResetBenchmarkStats();
// Deletes earlier runs' logs, names this run's directory and times log.
void OpenBenchmarkLogs();
// The frame times of the scene as "<dir>/ft%04u.csv", one row per frame.
void WriteFrameTimesCSV(const char* sceneName);
// When a demo played from an archive entry ends: closes that scene's timing.
void EndBenchmarkScene(const char* sceneName);
// The sequence's statistics and score, then a new sequence.
void EndBenchmarkSequence();
// Reads 100 blocks of "media.qva" and times it, then ends the sequence.
void RunIOReadTest();

// The scripts' live figures.
struct CurrentBenchmarkStats {
  double current = 0, minimum = 0, maximum = 0, average = 0, io = 0;
};
CurrentBenchmarkStats GetCurrentKessaranMarkStats();

// The final statistics of a resolution, in the scripts' order.
struct KessaranMarkScore {
  uint32_t score = 0;
  double fpsAvg = 0, fpsMin = 0, fpsMax = 0;
  double ioAvg = 0, ioMin = 0, ioMax = 0;
  double sd = 0;
  std::time_t start = 0, now = 0;
  uint64_t avg = 0, minimum = 0, maximum = 0;
};
// False, with a log line, for an index other than 0 and 1.
bool GetKessaranMarkScore(int32_t resolution, KessaranMarkScore* out);

// Milliseconds from the game's start to the end of the session's
// initialisation.
extern uint32_t g_load_time_ms;
