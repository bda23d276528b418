// The program's frame as a player gets it, beside the floor its fixed sizes
// set. The program runs headless as the run script runs it: the sample data
// tree with its config.ini (a 1280 x 720 window, the graphics plug-in's
// default settings), logged in to the loopback server, its script showing
// the sector (the planet and the stars) under the in-flight screen (the
// radar and the console line), each frame drawn into the 1920 x 1080 frame
// target and that drawn into the window; glow on or off as the benchmark's
// argument says ("rglow"). Beside it, bench_framefloor: the same driver
// clearing a 1920 x 1080 target, drawing one textured quad into it and that
// target scaled into a 1280 x 720 back buffer, and nothing else.
// Both are started as child processes, but they never draw at the same
// time: one is stopped while the other draws a slice of frames, in turn, so
// the two meet the same load. Each tells after every frame its processor time by then
// (all its threads: most of a frame's time is the driver's rasteriser
// threads), and a slice's time and frames are taken between the first and
// the last frame it finished (a frame cut by a stop is not counted). The
// timing starts once the server's shot and explosion are over: the four
// ships, the station, the planet and the stars, as a player sees the sector
// most of the time (the ships drift on, the freighter out of the view after
// a minute or so).
//   time_vs_floor:      the median over the pairs of slices of the program's
//                       processor time a frame / the floor's;
//   program_fps_per_cpu, floor_fps_per_cpu: frames a processor-second, of
//                       all the slices together;
//   program_ms, floor_ms: their processor time a frame (the same);
//   glow:               the argument.
// Before timing: the floor checks its picture, and the program's picture of
// the scene (dumped by the script once the scene has been up a moment)
// shows the window's size, the planet in the middle, space around it, the
// radar in the lower right corner and the console line in the lower left;
// its log then says that glow is as asked.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/client/childrun.h"
#include "bench/gk/bench_ratio.h"
#include "kes_benchpaths.h"
#include "tests/support/privateloopback.h"

namespace {

using kesbench::Child;

// The script: the sample tree's own (moved to ko/sampleko.lua), with the
// glow setting and, once the sector is shown, a line after every frame and
// a picture of the scene for the check.
constexpr const char* kScript = R"(
local glow = os.getenv("KES_BENCH_GLOW") or "1"
local shown = false
local initialize = gkinterface.InitializeLevelGfx
function gkinterface.InitializeLevelGfx(...)
  shown = true
  gkinterface.GKProcessCommand("set rglow " .. glow)
  return initialize(...)
end
dofile("ko/sampleko.lua")
local sampleIdle = OnIdle
local frames, out = 0, nil
function OnIdle()
  sampleIdle()
  if not shown then return end
  frames = frames + 1
  if frames == 30 then
    gkinterface.GKProcessCommand("dump benchscene.png")
    gkinterface.GKProcessCommand("set rglow")
  end
  out = out or io.open("frames.txt", "w")
  out:write(string.format("frame %d %.6f\n", frames, os.clock()))
  out:flush()
end
)";

constexpr int kSliceFrames = 10;       // frames a side draws in each slice, at least
constexpr int kWarmFrames = 30;        // of the program's scene after the all-clear, before timing
constexpr int kPatienceTicks = 30000;  // of 10 ms: five minutes for any wait
constexpr int kSliceTicks = 30000;     // of 2 ms: a minute for a slice
constexpr int kRunSeconds = 900;       // a bound on each child's life

struct FrameLine {
  double n = 0, seconds = 0;
};

// The lines "frame <n> <seconds>" a child has written to a file since the
// last look.
class FrameLines {
 public:
  explicit FrameLines(std::string path) : m_path(std::move(path)) {}
  std::vector<FrameLine> Take() {
    std::vector<FrameLine> lines;
    FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file) return lines;
    std::fseek(file, static_cast<long>(m_offset), SEEK_SET);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) m_partial.append(buffer, got);
    std::fclose(file);
    size_t start = 0, end = 0;
    while ((end = m_partial.find('\n', start)) != std::string::npos) {
      FrameLine line;
      if (std::sscanf(m_partial.c_str() + start, "frame %lf %lf", &line.n, &line.seconds) == 2) lines.push_back(line);
      start = end + 1;
    }
    m_offset += start;
    m_partial.erase(0, start);
    return lines;
  }

 private:
  std::string m_path;
  size_t m_offset = 0;
  std::string m_partial;
};

// A child that draws frames and tells them, with the file it tells them in.
struct Drawer {
  Child& child;
  FrameLines lines;
  std::vector<double> secondsPerFrame;  // one per slice
  double frames = 0, seconds = 0;       // of all the slices

  // Lets it draw a slice of frames and stops it again; false when it ended
  // or drew nothing for the whole patience.
  bool Slice() {
    child.Resume();
    std::vector<FrameLine> slice;
    for (int i = 0; i < kSliceTicks && slice.size() < kSliceFrames + 1; ++i) {
      for (const FrameLine& line : lines.Take()) slice.push_back(line);
      if (slice.size() < kSliceFrames + 1) usleep(2000);
    }
    if (!child.Pause()) return false;
    for (const FrameLine& line : lines.Take()) slice.push_back(line);
    if (slice.size() < 2) return false;
    const double n = slice.back().n - slice.front().n, s = slice.back().seconds - slice.front().seconds;
    if (n <= 0 || s <= 0) return false;
    secondsPerFrame.push_back(s / n);
    frames += n;
    seconds += s;
    return true;
  }
};

// A PNG's pixels as rows of RGB bytes; empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The mean of one channel over a rectangle.
  double Mean(int channel, int x0, int y0, int x1, int y1) const {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3 + channel];
    return sum / ((x1 - x0) * (y1 - y0));
  }
};
Picture ReadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

// The scene under the in-flight screen, in the window's 1280 x 720.
bool SceneShown(const Picture& p, std::string& why) {
  if (p.width != 1280 || p.height != 720) {
    why = "the scene's picture is " + std::to_string(p.width) + " x " + std::to_string(p.height);
    return false;
  }
  const double planet = p.Mean(2, 600, 300, 680, 380), space = p.Mean(2, 100, 50, 300, 150);
  const double radar = p.Mean(2, 1070, 510, 1230, 700), console = p.Mean(1, 20, 682, 440, 702);
  if (planet < 40 || space > 20 || radar < 15 || console < 20) {
    why = "the scene's picture shows planet " + std::to_string(planet) + ", space " + std::to_string(space) +
          ", radar " + std::to_string(radar) + ", console " + std::to_string(console);
    return false;
  }
  return true;
}

// Runs a helper to its end with text on its standard input; true when it
// ended with 0.
bool RunWithInput(const std::string& folder, const std::vector<std::string>& arguments, const std::string& input) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  kestest::ChildProgram program;
  program.arguments = arguments;
  program.input = pipeEnds[0];
  const pid_t pid = kestest::StartChildProgram(folder, program);
  close(pipeEnds[0]);
  const bool written = write(pipeEnds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(pipeEnds[1]);
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits (bounded) until done() holds; false when a child ended first or the
// patience ran out.
template <class Done>
bool WaitFor(Done done, std::initializer_list<Child*> children) {
  for (int i = 0; i < kPatienceTicks; ++i) {
    if (done()) return true;
    for (Child* child : children)
      if (child->Ended()) return false;
    usleep(10000);
  }
  return false;
}

void BM_SampleWorldFrame(benchmark::State& state) {
  const std::string glow = std::to_string(state.range(0));
  kestest::PrivateLoopback loopback;
  if (!loopback.Take()) return state.SkipWithError("no loopback of its own for the server");

  // The run's sample tree, its script wrapped, and an account made afresh.
  Child server("kes-frame-server"), program("kes-frame-program"), floor("kes-frame-floor");
  const std::string data = program.folder().path();
  std::error_code error;
  std::filesystem::copy(std::string(KES_BENCH_SAMPLE_DATA) + "/loose", data, std::filesystem::copy_options::recursive,
                        error);
  if (!error) std::filesystem::rename(data + "/ko/ko.lua", data + "/ko/sampleko.lua", error);
  if (error) return state.SkipWithError(("the sample tree could not be copied: " + error.message()).c_str());
  program.folder().Write("ko/ko.lua", kScript);
  std::mt19937 random(std::random_device{}());
  std::string password;
  for (int i = 0; i < 16; ++i) password += static_cast<char>('a' + random() % 26);
  const std::string accounts = server.folder().file("accounts");
  if (!RunWithInput(server.folder().path(), {KES_BENCH_TESTSERVER, "--add-account", accounts, "pilot"},
                    password + "\n"))
    return state.SkipWithError("the server made no account");

  if (!server.Start({KES_BENCH_TESTSERVER, "--accounts", accounts, "--seconds", std::to_string(kRunSeconds)}))
    return state.SkipWithError("the server could not be started");
  if (!WaitFor([&] { return server.folder().Read("stderr.txt").find("listening on") != std::string::npos; }, {&server}))
    return state.SkipWithError(("the server did not listen: " + server.folder().Read("stderr.txt")).c_str());
  kestest::ChildProgram run;
  run.arguments = {KES_BENCH_PROGRAM, "-p", password, "-u", "pilot"};
  run.outputPath = "client.out";
  run.environment = {{"KO_AUTOLOGIN", "1"}, {"KO_QUIT_SECONDS", std::to_string(kRunSeconds)}, {"KES_BENCH_GLOW", glow}};
  if (!program.Start(run)) return state.SkipWithError("the program could not be started");
  if (!floor.Start({KES_BENCH_FRAMEFLOOR})) return state.SkipWithError("the floor could not be started");

  // Warm: the scene up, its picture dumped, the shot and the explosion over
  // (the server's all-clear, then some frames more), both drawing.
  Drawer ours{program, FrameLines(program.folder().file("frames.txt")), {}, 0, 0};
  Drawer bare{floor, FrameLines(floor.folder().file("stdout.txt")), {}, 0, 0};
  double scene = 0, allClear = -1;
  const bool warm = WaitFor(
      [&] {
        for (const FrameLine& line : ours.lines.Take()) scene = line.n;
        bare.lines.Take();
        if (allClear < 0 && server.folder().Read("stderr.txt").find("all-clear") != std::string::npos) allClear = scene;
        return allClear >= 0 && scene >= allClear + kWarmFrames &&
               std::filesystem::exists(program.folder().file("benchscene.png")) &&
               floor.folder().Read("stdout.txt").find("frame ") != std::string::npos;
      },
      {&server, &program, &floor});
  if (!warm)
    return state.SkipWithError(("no scene from the program, or no frames from the floor: " +
                                program.folder().Read("errors.log").substr(0, 3000) +
                                floor.folder().Read("stdout.txt").substr(0, 200))
                                   .c_str());
  std::string why;
  if (floor.folder().Read("stdout.txt").rfind("picture ok\n", 0) != 0)
    return state.SkipWithError("the floor's picture is wrong");
  if (!SceneShown(ReadPicture(program.folder().file("benchscene.png")), why)) return state.SkipWithError(why.c_str());
  // Glow as asked, and still so once the scene was up (a frame that cannot
  // draw glow turns it off).
  if (program.folder().Read("errors.log").find("rglow = " + glow) == std::string::npos)
    return state.SkipWithError(("glow is not " + glow + " in the scene").c_str());

  // In turn from here: the floor first stops, and each pair starts with the
  // other side than the last did.
  if (!floor.Pause() || !program.Pause()) return state.SkipWithError("a side ended while warming");
  ours.lines.Take();
  bare.lines.Take();
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    Drawer& first = oursFirst ? ours : bare;
    Drawer& second = oursFirst ? bare : ours;
    if (!first.Slice() || !second.Slice())
      return state.SkipWithError(
          ("a side stopped drawing: " + program.folder().Read("errors.log").substr(0, 3000)).c_str());
    ratios.push_back(ours.secondsPerFrame.back() / bare.secondsPerFrame.back());
    state.SetIterationTime(ours.secondsPerFrame.back());
    oursFirst = !oursFirst;
  }
  program.Stop();
  floor.Stop();
  server.Stop();
  if (ours.frames <= 0 || bare.frames <= 0) return;
  state.counters["time_vs_floor"] = kesbench::Median(ratios);
  state.counters["program_fps_per_cpu"] = ours.frames / ours.seconds;
  state.counters["floor_fps_per_cpu"] = bare.frames / bare.seconds;
  state.counters["program_ms"] = ours.seconds * 1e3 / ours.frames;
  state.counters["floor_ms"] = bare.seconds * 1e3 / bare.frames;
  state.counters["glow"] = static_cast<double>(state.range(0));
}
// Twenty-four pairs of ten frames or more a side: some 500 frames in all.
BENCHMARK(BM_SampleWorldFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);

}  // namespace
