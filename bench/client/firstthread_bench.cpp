// The first thread's cost while a game thread runs: its thread-CPU time
// outside replaying (its waiting), as a fraction of a core over the run, for
// the session's replay loop beside the loop that only yields when nothing
// was handed over (the reference). The game thread records frames through
// the main recording proxy over a test driver on a headless window and posts
// a window message each frame; paced at 60 frames a second as a limited
// session runs, and flat out.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "client/gamethread.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/msgqueue.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

constexpr const char* kClass = "FirstThreadBenchClass";
constexpr uint32_t kFrameMessage = plat::WM_USER + 7;

intptr_t Procedure(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kFrameMessage) return 0;
  return plat::DefaultWindowProc(window, message, wParam, lParam);
}

// Pumps the calling thread's messages as a real driver does.
class PumpingDriver : public kestest::RecordingGKGL {
 public:
  explicit PumpingDriver(plat::WindowHandle window) : RecordingGKGL(window) { SetMode(0, "bench"); }
  int32_t PumpMessages(int32_t) override {
    plat::Message message;
    while (plat::PeekWindowMessage(message)) {
      if (message.message == plat::WM_QUIT) return 0;
      plat::DispatchWindowMessage(message);
    }
    return 1;
  }
};

uint64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The loop the first thread ran before: it only yields when nothing was
// handed over.
void YieldingLoop(GKGL* gl, const std::atomic<int32_t>& finished, ReplayLoopTimes* times) {
  const uint64_t cpu0 = Now(CLOCK_THREAD_CPUTIME_ID), wall0 = Now(CLOCK_MONOTONIC);
  while (!finished.load(std::memory_order_acquire)) {
    gl->PumpMessages(0);
    const uint64_t before = Now(CLOCK_THREAD_CPUTIME_ID);
    if (gl->ProcessCommands()) {
      times->replayCpuNs += Now(CLOCK_THREAD_CPUTIME_ID) - before;
      ++times->replays;
    } else {
      std::this_thread::yield();
    }
  }
  times->loopCpuNs += Now(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  times->wallNs += Now(CLOCK_MONOTONIC) - wall0;
}

struct Session {
  Session() {
    if (!plat::IsWindowClassRegistered(kClass)) {
      plat::WindowClass windowClass;
      windowClass.name = kClass;
      windowClass.procedure = Procedure;
      plat::RegisterWindowClass(windowClass);
    }
    window = plat::CreateWindow(kClass, "bench", plat::WS_OVERLAPPED | plat::WS_VISIBLE, 0, 0, 640, 480);
    driver = std::make_unique<PumpingDriver>(window);
    supervisor.SetGraphicsDriver(driver.get());
    g_supervisor = &supervisor;
    supervisor.CreateProxies();
    proxy = supervisor.MainProxy();
    plat::OpenMessageQueue();
    proxy->SetReplayThread(std::this_thread::get_id());
  }
  ~Session() {
    g_supervisor = nullptr;
    if (plat::IsWindow(window)) plat::DestroyWindow(window);
    plat::Message message;
    while (plat::PeekWindowMessage(message)) {
    }
  }

  // One run of frames on a game thread (framePeriodNs 0: flat out), the
  // first thread in the given loop. The figures of the first thread.
  template <class Loop>
  ReplayLoopTimes Run(int frames, uint64_t framePeriodNs, Loop loop) {
    driver->ClearCalls();
    std::atomic<int32_t> finished{0};
    const std::thread::id first = std::this_thread::get_id();
    std::thread game([&] {
      uint64_t next = Now(CLOCK_MONOTONIC);
      for (int f = 0; f < frames; ++f) {
        proxy->BeginScene();
        proxy->Clear(3);
        proxy->EndScene();
        proxy->Present();
        plat::PostWindowMessage(window, kFrameMessage, 0, 0);
        if (framePeriodNs) {
          next += framePeriodNs;
          const uint64_t now = Now(CLOCK_MONOTONIC);
          if (next > now) plat::SleepMs(static_cast<uint32_t>((next - now) / 1000000));
        }
      }
      proxy->FlushAndWait();
      proxy->LeaveRecordLock();
      finished.store(1, std::memory_order_release);
      plat::WakeThread(first);
    });
    ReplayLoopTimes times;
    loop(finished, &times);
    game.join();
    proxy->ProcessCommands();
    return times;
  }

  plat::WindowHandle window = 0;
  std::unique_ptr<PumpingDriver> driver;
  Supervisor supervisor;
  GKGL_Proxy* proxy = nullptr;
};

double WaitingShare(const ReplayLoopTimes& t) {
  return t.wallNs ? static_cast<double>(t.loopCpuNs - t.replayCpuNs) / static_cast<double>(t.wallNs) : 0;
}

void FirstThreadWaiting(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const uint64_t period = state.range(1) ? 1000000000u / 60 : 0;  // range(1): paced at 60 a second
  Session session;
  auto ours = [&](const std::atomic<int32_t>& finished, ReplayLoopTimes* times) {
    RunReplayLoop(finished, false, times);
  };
  auto reference = [&](const std::atomic<int32_t>& finished, ReplayLoopTimes* times) {
    YieldingLoop(session.proxy, finished, times);
  };
  // The answer first: every frame recorded is replayed, in both loops.
  session.Run(3, 0, ours);
  const size_t oursPresents = session.driver->Count("Present");
  session.Run(3, 0, reference);
  if (oursPresents != 3 || session.driver->Count("Present") != 3) {
    state.SkipWithError("a frame was not replayed");
    return;
  }
  std::vector<double> oursShare, referenceShare;
  for (auto _ : state) {
    oursShare.push_back(WaitingShare(session.Run(frames, period, ours)));
    state.PauseTiming();
    referenceShare.push_back(WaitingShare(session.Run(frames / 4 + 1, period, reference)));
    state.ResumeTiming();
  }
  state.counters["waiting_core_share"] = kesbench::Median(oursShare);
  state.counters["reference_waiting_core_share"] = kesbench::Median(referenceShare);
}

}  // namespace

// Paced (60 frames a second, half a second a run) and flat out.
BENCHMARK(FirstThreadWaiting)->Args({30, 1})->Args({2000, 0})->Iterations(5)->Unit(benchmark::kMillisecond);
