// A whole frame of the render core over the graphics plug-in, headless: the
// camera and frustum, the objects' move, update and level-of-detail steps
// (the scene walk and the culling), the scene passes, and the plug-in's
// draws through the Direct3D 11 layer onto OpenGL, cleared and presented.
// The scene holds N mesh objects (0, 100, 1,000; a small sphere each), half
// of them ahead of the camera and drawn, half behind it and culled.
//
// Per frame, on the drawing thread's CPU time:
//   frame_ms:      the whole frame;
//   ours_ms:       the project's share of it, made of
//   core_ms:       the render core and the plug-in's driver (the program),
//   layer_ms:      the Direct3D 11 layer and the platform library;
//   gl_ms:         the OpenGL driver's share;
//   runtime_ms:    C library time whose caller could not be told;
//   rasteriser_ms: CPU time of the other threads (the driver's rasteriser);
//   wall_clock_samples: 1 when the sampler had to fall back to wall-clock
//                  intervals (see code_sampler.h), 0 on running time;
//   ours_vs_gl:    ours_ms / gl_ms;
//   faults_per_frame: the drawing thread's page faults per frame: on a
//                  virtual machine a fresh page costs tens of microseconds
//                  and follows the host's load, so a frame that took fresh
//                  memory every frame (as it did while the headless present
//                  left the driver's commands unflushed, some forty pages a
//                  frame at 1,000 objects, a third of the driver's share)
//                  cannot be timed repeatably. What is left (0.04 to 1.7 a
//                  frame at 1,000 objects, more the busier the machine) is
//                  the GL driver's own memory under the draws and clears;
//                  the render core and the layer take none.
// ours_vs_gl at 1,000 objects holds at a steady load (0.286 and 0.289 on a
// quiet machine) but leans with the load's level: both sides share one
// thread and one frame, yet the render core's walk over a thousand objects'
// scattered records loses more to other programs' use of the shared caches
// and memory than the driver's streamed commands do. Beside three programs
// streaming through memory and three busy loops the core took 0.23-0.32 ms
// a frame against 0.18 quiet, the driver 0.78-0.87 against 0.80, and the
// ratio read 0.34-0.45. (Software prefetching of the next object in the
// core's walks did not change that.)
// The split is sampled (bench/gk/code_sampler.h) in every other batch of
// frames, the times taken from the others. Before timing each case
// checks the frame's draw count (one per object ahead) and the pixel at the
// centre, where one object lies (the clear colour only without objects).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/drivers64/rastermill/headlessdriver.h"
#include "bench/gk/bench_ratio.h"
#include "bench/gk/code_sampler.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/scene/loadgafpack.h"
#include "gk/supervisor/supervisor.h"
#include "platform/sysinfo.h"
#include "platform/threads.h"

namespace {

constexpr float kStep = 1.0f / 60;

// The program draws on its first thread, pinned to the lowest processor of
// the process, and the driver's threads run on all of them: the frames here
// are drawn so too, and the thread's own processors come back afterwards.
class PinnedToLowestProcessor {
 public:
  PinnedToLowestProcessor() {
    CPU_ZERO(&m_saved);
    pthread_getaffinity_np(pthread_self(), sizeof m_saved, &m_saved);
    uint64_t process = 0, system = 0;
    plat::QueryAffinityMasks(&process, &system);
    plat::SetCurrentThreadAffinity(process ? std::countr_zero(process) : 0);
  }
  ~PinnedToLowestProcessor() { pthread_setaffinity_np(pthread_self(), sizeof m_saved, &m_saved); }
  PinnedToLowestProcessor(const PinnedToLowestProcessor&) = delete;
  PinnedToLowestProcessor& operator=(const PinnedToLowestProcessor&) = delete;

 private:
  cpu_set_t m_saved;
};

struct FrameScene {
  PinnedToLowestProcessor pinned;  // first, so the driver's threads are made under the pin, as in the program
  kesbench::HeadlessDriver driver{"FrameBench"};
  std::unique_ptr<Supervisor> core;
  GKMesh* sphere = nullptr;
  std::vector<std::unique_ptr<GKMeshObject>> objects;
  int ahead = 0;
  const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};

  explicit FrameScene(int count) {
    if (!driver) return;
    core = std::make_unique<Supervisor>();
    core->SetGraphicsDriver(driver.get());
    core->m_fogVolumesEnabled = 0;
    driver->SelectMatrixStack(-1);
    driver->LoadIdentity();
    driver->SetNearPlane(core->NearDistance());
    driver->SetClearColor(0, 0, 0.5f, 1);
    sphere = MakeDefaultSphereMesh();  // radius 2, white, self-lit
    sphere->CreateBuffers();
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1, 1), depth(40, 400);
    for (int i = 0; i < count; ++i) {
      // Ahead: well inside the view whatever its aspect; behind: culled.
      const bool front = i % 2 == 0;
      const float z = depth(random);
      Float3 at{0.3f * z * unit(random), 0.2f * z * unit(random), front ? z : -z};
      if (i == 0) at = Float3{0, 0, 30};  // on the line of sight
      auto object = std::make_unique<GKMeshObject>(sphere->AddRef());
      object->m_foglevel = 1;
      object->m_pos = at;
      object->Post(0);
      objects.push_back(std::move(object));
      ahead += front ? 1 : 0;
    }
  }
  ~FrameScene() {
    for (auto& object : objects) object->Unpost(0);
    objects.clear();
    if (sphere) sphere->Release();
    if (core) core->SetGraphicsDriver(nullptr);
    core.reset();
  }

  // The render core's part of the program's frame, then the present.
  void Frame(bool present = true) {
    Supervisor& c = *core;
    GKGL* gl = driver.get();
    gl->SetFarPlane(c.FarDistance());
    c.UpdateFrustum(0);
    c.MoveObjects(kStep);
    c.SetCameraView(0, &eye, &forward, &up);
    c.UpdateObjects(kStep);
    c.UpdateLODs(kStep);
    gl->BeginScene();
    gl->Clear(kClearColour | kClearDepth | kClearStencil);
    c.DrawScene(gl);
    gl->EndScene();
    if (present) gl->Present();
  }

  // The frame's draws and the centre pixel, checked after a frame.
  bool Answer(std::string& why) {
    Frame();
    Frame(false);  // read before the present hands the picture on
    const int draws = driver->GetDrawCount();
    std::vector<uint8_t> bgra;
    UINT width = 0, height = 0;
    driver.ReadBack(bgra, width, height);
    if (draws != ahead) {
      why = "the frame made " + std::to_string(draws) + " draws for " + std::to_string(ahead) + " objects ahead";
      return false;
    }
    if (bgra.size() < size_t{width} * height * 4 || width == 0) {
      why = "no back buffer to read";
      return false;
    }
    const uint8_t* p = &bgra[(size_t{height / 2} * width + width / 2) * 4];
    const bool clear = p[0] > 100 && p[0] < 150 && p[1] < 20 && p[2] < 20;
    if (clear != objects.empty()) {
      why = "the centre pixel is " + std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]);
      return false;
    }
    return true;
  }
};

// The calling thread's page faults so far.
int64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void BM_WholeFrame(benchmark::State& state) {
  FrameScene scene(static_cast<int>(state.range(0)));
  if (!scene.driver) return state.SkipWithError("no Direct3D layer device on this machine");
  std::string why;
  if (!scene.Answer(why)) return state.SkipWithError(why.c_str());
  kesbench::CodeSampler sampler;
  if (!sampler.Usable()) return state.SkipWithError("no sampling timer");

  // Batches of about 10 ms alternate between sampled and unsampled frames:
  // the times come from the unsampled ones (the samples' signals cost time
  // of their own), the split from the sampled ones.
  int64_t warm = 0;
  const double t0 = kesbench::ThreadCpuSeconds();
  do {
    scene.Frame();
    ++warm;
  } while (kesbench::ThreadCpuSeconds() - t0 < 0.005);
  const double perFrame = (kesbench::ThreadCpuSeconds() - t0) / static_cast<double>(warm);
  const int64_t batch = std::clamp<int64_t>(static_cast<int64_t>(0.01 / perFrame), 1, 1000000);
  struct Side {
    int64_t frames = 0, faults = 0;
    double thread = 0, process = 0;
  } plain, sampled;
  int64_t inBatch = 0;
  bool sampling = false;
  double threadStart = kesbench::ThreadCpuSeconds(), processStart = kesbench::ProcessCpuSeconds();
  int64_t faultsStart = ThreadPageFaults();
  auto closeBatch = [&] {
    const double thread = kesbench::ThreadCpuSeconds(), process = kesbench::ProcessCpuSeconds();
    Side& side = sampling ? sampled : plain;
    side.faults += ThreadPageFaults() - faultsStart;
    side.frames += inBatch;
    side.thread += thread - threadStart;
    side.process += process - processStart;
    if (sampling)
      sampler.Stop();
    else
      sampler.Start();
    sampling = !sampling;
    inBatch = 0;
    faultsStart = ThreadPageFaults();
    threadStart = kesbench::ThreadCpuSeconds();
    processStart = kesbench::ProcessCpuSeconds();
  };
  for (auto _ : state) {
    scene.Frame();
    if (++inBatch == batch) closeBatch();
  }
  if (inBatch > 0) closeBatch();
  sampler.Stop();
  const kesbench::CodeSampler::Counts samples = sampler.Take();
  if (plain.frames == 0 || sampled.frames == 0) return;  // a trial run, too short to report
  const double frameMs = plain.thread * 1e3 / static_cast<double>(plain.frames);
  const double total = static_cast<double>(std::max<uint64_t>(samples.Total(), 1));
  state.counters["frame_ms"] = frameMs;
  state.counters["ours_ms"] = frameMs * static_cast<double>(samples.Ours()) / total;
  state.counters["core_ms"] = frameMs * static_cast<double>(samples.program) / total;
  state.counters["layer_ms"] = frameMs * static_cast<double>(samples.libraries) / total;
  state.counters["gl_ms"] = frameMs * static_cast<double>(samples.driver) / total;
  state.counters["runtime_ms"] = frameMs * static_cast<double>(samples.runtime) / total;
  state.counters["rasteriser_ms"] =
      std::max(plain.process - plain.thread, 0.0) * 1e3 / static_cast<double>(plain.frames);
  state.counters["ours_vs_gl"] =
      samples.driver > 0 ? static_cast<double>(samples.Ours()) / static_cast<double>(samples.driver) : 0;
  state.counters["samples"] = total;  // those counted: the shares are good to about 1 / sqrt of theirs
  state.counters["waiting_share"] =   // of the signals, those that found the thread in a system call
      samples.samples > 0 ? 1 - total / static_cast<double>(samples.samples) : 0;
  // What the sampling itself cost: sampled frames' time against plain ones'.
  state.counters["sampled_vs_plain"] =
      (sampled.thread / static_cast<double>(sampled.frames)) / (plain.thread / static_cast<double>(plain.frames));
  state.counters["faults_per_frame"] = static_cast<double>(plain.faults) / static_cast<double>(plain.frames);
  state.counters["draws"] = scene.ahead;
  state.counters["wall_clock_samples"] = sampler.OnWallClock() ? 1 : 0;  // 0: on the thread's running time
}
// Eight seconds of frames give some 15,000 samples, a few thousand of them
// in ours at 100 objects.
BENCHMARK(BM_WholeFrame)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(8.0);

}  // namespace
