// Start-up to the first frame, headless: the program started as a player
// starts it (no display), from its entry through its archives, settings,
// script state, the plug-ins' loading, the window and the first display
// mode to its first frame presented, which it tells on its output with the
// processor time of all its threads by then; beside the graphics plug-in
// alone (bench_bareplugin: loaded, its driver made, the same mode set, one
// frame presented, and the same told). What follows the first frame, the
// start-up sequence's logos and fades, holds for fixed times and draws as
// often as the machine manages meanwhile, so its cost says how fast the
// machine draws rather than what starting up costs: it is reported apart
// (program_idle_ms) and not compared. Both run as child processes,
// alternated, in fresh folders, so the machine's load lands on neither
// side; the timed runs of the program are stopped once they told their
// first frame, so that four dozen pairs take about two minutes (a pair
// moves by a third either way).
//   time_vs_bare_plugin: the median over the pairs of program / plug-in;
//   program_ms, plugin_ms: the medians of those CPU times;
//   program_idle_ms:     the program's CPU time at its script's first idle
//                        call, after the start-up sequence (the checking
//                        run's);
//   program_exit_ms:     its CPU time until it has exited;
//   program_wall_ms:     its time from start to exit.
// The answers are checked first: the whole program tells its first frame
// and ends with 0 after its script's first idle call, the plug-in's helper
// after presenting; then every timed run tells its frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "kes_benchpaths.h"
#include "tests/support/childprogram.h"

namespace {

// A folder of its own for one run, removed afterwards.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kes-startup-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& path() const { return m_path; }
  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string m_path;
};

struct ChildRun {
  bool exited0 = false;
  double cpuSeconds = 0;    // until it exited
  double wallSeconds = 0;   // until it exited
  double frameSeconds = 0;  // CPU time when it had shown its first frame
  double idleSeconds = 0;   // the program's CPU time at its first idle call
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Runs a program in the folder with no display and sound to the null
// device, its output to files there. Given a file and a text, the program
// is stopped once that file holds the text (its run then ends there, and
// exited0 says whether that happened); otherwise it runs to its end.
struct StopAt {
  std::string file, text;
};
ChildRun Run(const std::string& folder, const std::vector<std::string>& arguments, const StopAt* stop = nullptr) {
  ChildRun run;
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  kestest::ChildProgram program;
  program.arguments = arguments;
  program.outputPath = "stdout.txt";
  program.errorPath = "stderr.txt";
  const pid_t child = kestest::StartChildProgram(folder, program);
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  bool stopped = false;
  if (stop) {
    // Every 10 ms for at most ten minutes.
    for (int i = 0; i < 60000 && !stopped; ++i) {
      if (wait4(child, &status, WNOHANG, &usage) == child) return run;  // ended before the text
      std::ifstream in(std::filesystem::path(folder) / stop->file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      stopped = text.str().find(stop->text) != std::string::npos;
      if (!stopped) usleep(10000);
    }
    kill(child, SIGKILL);
  }
  if (wait4(child, &status, 0, &usage) != child) return run;
  clock_gettime(CLOCK_MONOTONIC, &end);
  run.exited0 = stop ? stopped : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.wallSeconds =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  return run;
}

// The program's interface script: it quits at its first idle call, which
// comes after the start-up sequence, saying the CPU time used by then.
constexpr const char* kQuitAtFirstIdle = R"(
function OnIdle()
  io.write(string.format("first idle %.6f\n", os.clock()))
  Game.Quit()
end
)";

// The seconds after the marker in the text; negative without the marker.
double SecondsAfter(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return -1;
  return std::strtod(text.c_str() + at + marker.size(), nullptr);
}

// The program's whole start-up to its exit (the answer), or only until it
// has told its first frame.
ChildRun RunProgram(std::string& why, bool whole) {
  RunFolder folder;
  folder.Write("ko/ko.lua", kQuitAtFirstIdle);
  // The plug-in's first mode, as the bare plug-in sets it.
  folder.Write("config.ini", "[Kessaran]\nxres=1024\nyres=768\nbpp=32\n");
  const StopAt firstFrame{"errors.log", " s of processor time.\n"};
  ChildRun run = Run(folder.path(), {KES_BENCH_PROGRAM}, whole ? nullptr : &firstFrame);
  const std::string log = folder.Read("errors.log");
  run.frameSeconds = SecondsAfter(log, "First frame shown after ");
  run.idleSeconds = SecondsAfter(log, "first idle ");
  const bool wholeRun = run.idleSeconds >= run.frameSeconds && log.find("Starting game thread.\n") != std::string::npos;
  if (!run.exited0 || run.frameSeconds <= 0 || (whole && !wholeRun)) {
    why = "the program did not reach its first frame: " + log.substr(0, 2000) + folder.Read("stderr.txt");
    run.exited0 = false;
  }
  return run;
}

ChildRun RunBarePlugin(std::string& why) {
  RunFolder folder;
  ChildRun run = Run(folder.path(), {KES_BENCH_BAREPLUGIN, KES_BENCH_RASTERMILL_PLUGIN});
  run.frameSeconds = SecondsAfter(folder.Read("stdout.txt"), "presented ");
  if (!run.exited0 || run.frameSeconds <= 0) {
    why = "the bare plug-in presented no frame: " + folder.Read("stderr.txt");
    run.exited0 = false;
  }
  return run;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  std::vector<double> ratios, program, plugin;
  std::string why;
  // The answers first, the program's whole start-up to its exit; these runs
  // also fill the driver's shader cache, which every later run of either
  // side finds. The timed runs of the program stop at its first frame, so
  // that many pairs fit.
  const ChildRun whole = RunProgram(why, true);
  if (!whole.exited0 || !RunBarePlugin(why).exited0) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    const ChildRun ours = RunProgram(why, false);
    const ChildRun reference = RunBarePlugin(why);
    if (!ours.exited0 || !reference.exited0) return state.SkipWithError(why.c_str());
    state.SetIterationTime(ours.frameSeconds);
    program.push_back(ours.frameSeconds * 1e3);
    plugin.push_back(reference.frameSeconds * 1e3);
    ratios.push_back(ours.frameSeconds / reference.frameSeconds);
  }
  state.counters["time_vs_bare_plugin"] = kesbench::Median(ratios);
  state.counters["program_ms"] = kesbench::Median(program);
  state.counters["plugin_ms"] = kesbench::Median(plugin);
  state.counters["program_idle_ms"] = whole.idleSeconds * 1e3;
  state.counters["program_exit_ms"] = whole.cpuSeconds * 1e3;
  state.counters["program_wall_ms"] = whole.wallSeconds * 1e3;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(48)->Unit(benchmark::kMillisecond);

}  // namespace
