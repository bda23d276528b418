// Start-up to the first frame, headless: the program started as a player
// starts it (no display), from its entry through its archives, settings,
// script state, the plug-ins' loading, the window and the first display
// mode to its first frame presented, which it tells on its output with the
// processor time of all its threads by then; beside the graphics plug-in
// alone (bench_bareplugin: loaded, its driver made, the same mode set, the
// program's two frame targets made through the same driver call, one frame
// cleared into them and presented, and the same told). What follows the
// first frame, the start-up sequence's logos and fades, holds for fixed
// times and draws as often as the machine manages meanwhile, so its cost
// says how fast the machine draws rather than what starting up costs: it is
// reported apart (program_idle_ms) and not compared.
// Both sides are child processes in fresh folders. On a virtual machine
// most of either side's time is its first touches of fresh memory, and a
// fresh page costs 10-30 microseconds there (touched again, a fiftieth of
// that), following the load of the whole host from one second to the next.
// Most of the program's 37,000 fresh pages to its first frame are its frame
// targets (1920 x 1080 and 3840 x 2160, with depth), which the driver
// zeroes: the plug-in alone makes them too, so both sides pay that cost
// (some 32,000 pages on its side) and the ratio is of the program's own
// start-up work; without them the plug-in took a third of the program's
// pages and the ratio followed the level of the load. Run one after the
// other, the two sides of a pair met different loads and a pair's ratio
// moved by a third either way. So the two sides run at once: the plug-in
// alone again and again, back to back, for as long as the program takes to
// its first frame, and the program's time is compared with the mean of
// those runs, which met the same load; the timed runs of the program are
// stopped once they told their first frame. With the pages matched (the
// pages' ratio is 1.16 at any load), runs at one load agree, but the ratio
// still leans with its level: 1.22 and 1.24 on a quiet machine, 1.04 and
// 1.07 beside three programs streaming through memory and three busy loops,
// where the plug-in's time grew 1.47 fold and the program's 1.25: most of
// the plug-in's is the zeroing of fresh pages, which loses the most to
// other programs' use of memory, where the program adds work of its own
// (its scripts, archives and settings) that loses less.
//   time_vs_bare_plugin: the median over the pairs of program / plug-in;
//   program_ms, plugin_ms: the medians of those CPU times;
//   pages_vs_bare_plugin: the median over the pairs of the fresh pages (page
//                        faults) the program took to its frame / those of
//                        the plug-in, which the load does not change;
//   program_pages, plugin_pages: the medians of those counts;
//   program_idle_ms:     the program's CPU time at its script's first idle
//                        call, after the start-up sequence (the checking
//                        run's);
//   program_exit_ms:     its CPU time until it has exited;
//   program_wall_ms:     its time from start to exit.
// The answers are checked first: the whole program tells its first frame
// and ends with 0 after its script's first idle call, the plug-in's helper
// after presenting; then every timed run tells its frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/client/childrun.h"
#include "bench/gk/bench_ratio.h"
#include "kes_benchpaths.h"

namespace {

using kesbench::Child;

// The program's interface script: it quits at its first idle call, which
// comes after the start-up sequence, saying the CPU time used by then.
constexpr const char* kQuitAtFirstIdle = R"(
function OnIdle()
  io.write(string.format("first idle %.6f\n", os.clock()))
  Game.Quit()
end
)";

// The seconds after the marker in the text, once the line is complete;
// negative before.
double SecondsAfter(const std::string& text, const std::string& marker, const std::string& end) {
  const size_t at = text.find(marker);
  if (at == std::string::npos || text.find(end, at) == std::string::npos) return -1;
  return std::strtod(text.c_str() + at + marker.size(), nullptr);
}
double FirstFrameSeconds(const Child& program) {
  return SecondsAfter(program.folder().Read("errors.log"), "First frame shown after ", " s of processor time.\n");
}
double PresentedSeconds(const Child& plugin) {
  return SecondsAfter(plugin.folder().Read("stdout.txt"), "presented ", "\n");
}

bool StartProgram(Child& program) {
  program.folder().Write("ko/ko.lua", kQuitAtFirstIdle);
  // The plug-in's first mode, as the bare plug-in sets it.
  program.folder().Write("config.ini", "[Kessaran]\nxres=1024\nyres=768\nbpp=32\n");
  return program.Start({KES_BENCH_PROGRAM});
}
bool StartBarePlugin(Child& plugin) { return plugin.Start({KES_BENCH_BAREPLUGIN, KES_BENCH_RASTERMILL_PLUGIN}); }

// The answers: the program's whole start-up to its exit, and the plug-in
// alone; these runs also fill the driver's shader cache, which every later
// run of either side finds.
struct WholeRun {
  double cpuSeconds = 0;   // until it exited
  double wallSeconds = 0;  // until it exited
  double idleSeconds = 0;  // CPU time at the script's first idle call
};
bool CheckAnswers(WholeRun& whole, std::string& why) {
  Child program;
  if (!StartProgram(program)) {
    why = "the program could not be started";
    return false;
  }
  program.Wait();
  whole.cpuSeconds = program.CpuSeconds();
  whole.wallSeconds = program.WallSecondsSinceStart();
  const std::string log = program.folder().Read("errors.log");
  const double frame = FirstFrameSeconds(program);
  whole.idleSeconds = SecondsAfter(log, "first idle ", "\n");
  if (!program.ExitedZero() || frame <= 0 || whole.idleSeconds < frame ||
      log.find("Starting game thread.\n") == std::string::npos) {
    why = "the program did not run from its first frame to its exit: " + log.substr(0, 2000) +
          program.folder().Read("stderr.txt");
    return false;
  }
  Child plugin;
  if (StartBarePlugin(plugin)) plugin.Wait();
  if (!plugin.ExitedZero() || PresentedSeconds(plugin) <= 0) {
    why = "the bare plug-in presented no frame: " + plugin.folder().Read("stderr.txt");
    return false;
  }
  return true;
}

// One pair: the program until it has told its first frame, and meanwhile
// the plug-in alone, run after run (the last one started before that frame
// runs to its end). Answers the program's CPU time to its frame and the
// mean of the plug-in's, and their pages.
struct PairRun {
  double programSeconds = -1, pluginSeconds = 0;
  double programPages = 0, pluginPages = 0;
};
bool RunPair(PairRun& pair, std::string& why) {
  double& programSeconds = pair.programSeconds;
  Child program;
  if (!StartProgram(program)) {
    why = "the program could not be started";
    return false;
  }
  std::unique_ptr<Child> plugin;
  double pluginSum = 0, pagesSum = 0;
  int plugins = 0;
  // Every 10 ms for at most ten minutes.
  for (int i = 0; i < 60000; ++i) {
    if (!plugin && programSeconds < 0) {
      plugin = std::make_unique<Child>();
      if (!StartBarePlugin(*plugin)) {
        why = "the bare plug-in could not be started";
        return false;
      }
    }
    if (plugin && plugin->Ended()) {
      const double seconds = PresentedSeconds(*plugin);
      if (!plugin->ExitedZero() || seconds <= 0) {
        why = "the bare plug-in presented no frame: " + plugin->folder().Read("stderr.txt");
        return false;
      }
      pluginSum += seconds;
      pagesSum += plugin->Pages();
      ++plugins;
      plugin.reset();
      if (programSeconds >= 0) {
        pair.pluginSeconds = pluginSum / plugins;
        pair.pluginPages = pagesSum / plugins;
        return true;
      }
      continue;  // the next one at once
    }
    if (programSeconds < 0) {
      programSeconds = FirstFrameSeconds(program);
      if (programSeconds >= 0) {
        // Read within 10 ms of the frame: a few hundred pages too many.
        pair.programPages = program.Pages();
        program.Stop();
      } else if (program.Ended()) {
        why = "the program ended before its first frame: " + program.folder().Read("errors.log").substr(0, 2000) +
              program.folder().Read("stderr.txt");
        return false;
      }
    }
    usleep(10000);
  }
  why = "a pair did not end within ten minutes";
  return false;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  std::vector<double> ratios, program, plugin, pageRatios, programPages, pluginPages;
  std::string why;
  WholeRun whole;
  if (!CheckAnswers(whole, why)) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    PairRun pair;
    if (!RunPair(pair, why)) return state.SkipWithError(why.c_str());
    state.SetIterationTime(pair.programSeconds);
    program.push_back(pair.programSeconds * 1e3);
    plugin.push_back(pair.pluginSeconds * 1e3);
    ratios.push_back(pair.programSeconds / pair.pluginSeconds);
    programPages.push_back(pair.programPages);
    pluginPages.push_back(pair.pluginPages);
    if (pair.pluginPages > 0) pageRatios.push_back(pair.programPages / pair.pluginPages);
  }
  state.counters["time_vs_bare_plugin"] = kesbench::Median(ratios);
  state.counters["program_ms"] = kesbench::Median(program);
  state.counters["plugin_ms"] = kesbench::Median(plugin);
  state.counters["pages_vs_bare_plugin"] = kesbench::Median(pageRatios);
  state.counters["program_pages"] = kesbench::Median(programPages);
  state.counters["plugin_pages"] = kesbench::Median(pluginPages);
  state.counters["program_idle_ms"] = whole.idleSeconds * 1e3;
  state.counters["program_exit_ms"] = whole.cpuSeconds * 1e3;
  state.counters["program_wall_ms"] = whole.wallSeconds * 1e3;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(48)->Unit(benchmark::kMillisecond);

}  // namespace
