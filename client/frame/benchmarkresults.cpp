// The benchmark's figures for the scripts and the I/O read test.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "client/frame/benchmark.h"
#include "client/frame/loggedcounts.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/namedlog.h"
#include "gk/vfs.h"

namespace {

// Bytes over microseconds come out as MB/s with a megabyte of 10^6 bytes: 65536 us for all the
// blocks is 100 MB/s.
constexpr double kIOTestBytes = 6553600.0;  // 100 blocks of 65536
constexpr int kIOTestBlocks = 100;
constexpr size_t kIOTestBlock = 65536;
// The gap left after each block, so that without wrapping block starts lie 115536 bytes apart.
constexpr int64_t kIOTestSkip = 50000;

// a / b, or 0 where b is 0: a zero time answers no speed, not an infinite one.
double Per(double a, double b) { return b == 0 ? 0 : a / b; }

// Reads the blocks from the position on, wrapping to the start at the end;
// false when the file stops giving bytes.
bool ReadBlocks(VfsFile* file, int64_t size, std::vector<uint8_t>& buffer) {
  // Each pass fills one whole block. A short read goes on from the start of the file, so a file of
  // 30000 bytes fills a block with 30000 + 30000 + 5536. Two reads in a row that give nothing, the
  // second of them from the start, end the test.
  for (int block = 0; block < kIOTestBlocks; ++block) {
    size_t got = 0;
    bool wrapped = false;
    while (got < kIOTestBlock) {
      const size_t n = VfsRead(buffer.data() + got, kIOTestBlock - got, file);
      got += n;
      if (got == kIOTestBlock) break;
      if (n == 0 && wrapped) return false;  // nothing even from the start
      VfsSeek(file, 0, SEEK_SET);
      wrapped = n == 0;
    }
    // Past the end the position is held at the size: the next read gives 0 bytes there and takes
    // the wrap above.
    const int64_t position = VfsTell(file) + kIOTestSkip;
    VfsSeek(file, position < size ? position : size, SEEK_SET);
  }
  return true;
}

}  // namespace

// A test that can't open or fully read the file leaves t at 0, which selects the second log line.
// The sequence is ended in either case.
void RunIOReadTest() {
  uint64_t t = 0;
  if (VfsFile* file = VfsOpen("media.qva", "rb", nullptr)) {
    // An empty file has nothing to time (and nothing to wrap to).
    const int64_t size = VfsSize(file);
    if (size > 0) {
      // The buffer, the opening and the first seek come before the first counter reading, so only
      // the block reads and the seeks between them are timed.
      std::vector<uint8_t> buffer(kIOTestBlock);
      VfsSeek(file, g_io_test_offset < size ? g_io_test_offset : size, SEEK_SET);
      const uint64_t t0 = ReadHighResCounter();
      const bool read = ReadBlocks(file, size, buffer);
      const uint64_t t1 = ReadHighResCounter();
      const int64_t reached = VfsTell(file);
      // The position includes the gap after the last block, so the next test begins beyond what
      // this one read. It is held within 32 bits: a negative position becomes 0, one beyond 4 GB
      // becomes UINT32_MAX.
      g_io_test_offset = reached <= 0 ? 0 : reached >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(reached);
      if (read) t = CounterToMicroseconds(t1 - t0);
    }
    VfsClose(file);
  }
  if (HasBenchmarkTimesLog() && t > 0) {
    NamedLogAppendStamped(g_benchmark_times_log, "I/O Read Test: %u us (%f MB/s)\n", U32(t),
                          kIOTestBytes / static_cast<double>(t));
  } else if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log,
                          "I/O Read Test: Unable to perform because media couldn't be opened.\n");
  }
  g_io_times.Add(t);
  EndBenchmarkSequence();
}

// Rates are 1000000 over a time in microseconds, so the longest frame gives the minimum rate and
// the shortest the maximum. 20000 us is 50 fps.
CurrentBenchmarkStats GetCurrentKessaranMarkStats() {
  CurrentBenchmarkStats s;
  s.current = Per(1000000.0, static_cast<double>(g_frame_time_us));
  s.minimum = Per(1000000.0, static_cast<double>(g_scene_times.maximum));
  s.maximum = Per(1000000.0, static_cast<double>(g_scene_times.minimum));
  // The count is tested first because this is an integer division, where a zero divisor is
  // undefined; it also drops the fraction of a microsecond.
  if (g_scene_times.count > 0) s.average = Per(1000000.0, static_cast<double>(g_scene_times.sum / g_scene_times.count));
  // Until a test has run the figure is kIOTestBytes itself, as if the blocks had taken 1 us,
  // whereas GetKessaranMarkScore leaves 0.
  s.io =
      g_io_times.count == 0 ? kIOTestBytes : Per(kIOTestBytes, static_cast<double>(g_io_times.sum) / g_io_times.count);
  return s;
}

// Each successful call also appends the figures to the logs, so asking twice writes them twice.
// out is left untouched when the index is refused.
bool GetKessaranMarkScore(int32_t resolution, KessaranMarkScore* out) {
  if (resolution != 0 && resolution != 1) {
    LogPrintf(g_game_log, "GetKessaranMarkScore: no frame resolution %d\n", resolution);
    return false;
  }
  const BenchmarkTotal& total = g_benchmark_totals[resolution];
  const BenchmarkTimes& times = total.times;
  KessaranMarkScore s;
  // One scene of weight 1 averaging 10000 us (100 fps) has a weightedSum of 100, and 1000000 / 100
  // gives a score of 10000. Adding 0.5 makes the cast below round to nearest.
  const double score = total.weightedSum == 0 ? 0 : total.weightSum * 1000000.0 / total.weightedSum + 0.5;
  // Converting a double outside the range of uint32_t is undefined, so the value is bounded before
  // the cast.
  s.score = score >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(score > 0 ? score : 0);
  const uint32_t n = times.count;
  if (n > 0) {
    s.sd = times.StandardDeviation();
    s.avg = times.sum / n;
    s.fpsAvg = Per(1000000.0, static_cast<double>(s.avg));
  }
  s.minimum = times.minimum;
  s.maximum = times.maximum;
  s.fpsMin = Per(1000000.0, static_cast<double>(times.maximum));
  s.fpsMax = Per(1000000.0, static_cast<double>(times.minimum));
  const double fpsSd = Per(1000000.0, s.sd);
  if (g_io_times.count > 0) s.ioAvg = Per(kIOTestBytes, static_cast<double>(g_io_times.sum) / g_io_times.count);
  // The slowest test has the longest time, hence the crossed minimum and maximum.
  s.ioMin = Per(kIOTestBytes, static_cast<double>(g_io_times.maximum));
  s.ioMax = Per(kIOTestBytes, static_cast<double>(g_io_times.minimum));
  const char* r = resolution == 1 ? "4K" : "1080p";
  if (HasBenchmarkTimesLog()) {
    NamedLogAppendStamped(g_benchmark_times_log,
                          "%s Res Total Average frame time over %u frames: %u us (%.2f fps), min/max time: %u/%u, "
                          "standard deviation: %.f us\n",
                          r, n, U32(s.avg), s.fpsAvg, U32(s.minimum), U32(s.maximum), s.sd);
  }
  s.start = g_benchmark_start_time;
  s.now = std::time(nullptr);
  // A calendar clock set back during the run gives a run time of 0, not a negative one.
  const long long seconds = s.now > s.start ? static_cast<long long>(s.now - s.start) : 0;
  char runTime[64];
  // Hours appear only from 3600 s on: 3725 s prints as 01h 02m 05s, 125 s as 02m 05s.
  if (seconds >= 3600)
    std::snprintf(runTime, sizeof runTime, "%02dh %02dm %02ds", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  else
    std::snprintf(runTime, sizeof runTime, "%02dm %02ds", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  // The fixed part of the path takes 30 characters, so 32 more than the longest root holds it and
  // the terminator.
  char finalLog[kBenchmarkPathSize + 32];
  std::snprintf(finalLog, sizeof finalLog, "%s/KessaranMark/KessaranMark.log", g_benchmark_root);
  // An empty name stands for a log the run doesn't have, and the loop passes over it.
  const char* finalLogs[2] = {HasBenchmarkDirectory() ? finalLog : "", g_benchmark_times_log};
  for (const char* log : finalLogs) {
    if (!*log) continue;
    NamedLogAppendStamped(log,
                          "Final KessaranMark stats for %s Res:\n\tScore:\t%u\n\tFPS (Avg/Min/Max/stddev):\t%.2f / "
                          "%.2f / %.2f / %.2f\n\tFrame Time (Avg/Min/Max/stddev) (in us):\t%u / %u / %u / "
                          "%.2f\n\tI/O Read Speed (Avg/Min/Max):\t%.2f MB/s / %.2f MB/s / %.2f MB/s\n\tRun "
                          "Time:\t%s\n",
                          r, s.score, s.fpsAvg, s.fpsMin, s.fpsMax, fpsSd, U32(s.avg), U32(s.minimum), U32(s.maximum),
                          s.sd, s.ioAvg, s.ioMin, s.ioMax, runTime);
  }
  *out = s;
  return true;
}
