// The whole engine step (Interact, then Update, as the session calls them)
// over moving boxes and spheres at a constant density, 500 to 10,000 of them,
// inline and on one and four physics workers, beside an all-pairs test of the
// same objects' bounding spheres in the same run. Each batch of steps is
// followed by one reference pass, so that both see the same load, and the
// objects are turned round between batches, so that the world keeps its
// density without being put back (which would move every object at once).
//
// Counters (CPU times from the thread and process clocks, so that other work
// on the machine does not count):
//   game_thread_cpu_us_per_object  the game thread's CPU per step and object
//                              (with workers, without their share)
//   process_cpu_us_per_object  CPU of every thread of the process per step
//                              and object (the workers' share included)
//   interact_cpu_ms, update_cpu_ms   the game thread's CPU in each half
//   process_cpu_ms             CPU of every thread of the process per step
//   wall_ms                    wall time of a step, the median over the
//                              steps: on a shared machine one step now and
//                              then waits for a processor, which a mean
//                              takes in whole
//   cpu_per_wall               the median over the steps of process CPU /
//                              wall time: above 1 when the workers run beside
//                              the game thread
//   ref_cpu_us_per_object      the all-pairs reference, per object
//   x_vs_all_pairs             median of reference CPU / step CPU
//   pairs_per_meeting          candidate pairs per two spheres that meet
//   pairs_per_object           candidate pairs per object
//   relisted_per_step          objects the octree lists anew per step (they
//                              left their cells)
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/objectengine/movingworld.h"

namespace {

double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Whether the octree's pair table lets the two categories pair (written here
// for the world's two categories: ships pair with ships and missiles,
// missiles not with missiles).
bool MayPair(const Object* a, const Object* b) { return a->category == 1 || b->category == 1; }

// Every two objects whose bounding spheres meet (the reference), and those
// of them that may pair.
struct Meeting {
  int all = 0;
  std::vector<std::pair<const Object*, const Object*>> pairable;
};
Meeting AllPairs(const std::vector<Object*>& objects, bool keep) {
  Meeting m;
  for (size_t i = 0; i < objects.size(); ++i) {
    const Object* a = objects[i];
    for (size_t j = i + 1; j < objects.size(); ++j) {
      const Object* b = objects[j];
      const float reach = a->radius + b->radius;
      if (LengthSquared(a->position - b->position) < reach * reach) {
        ++m.all;
        if (keep && MayPair(a, b)) m.pairable.emplace_back(a, b);
      }
    }
  }
  return m;
}

// The answer: every two objects that meet and may pair are a candidate pair.
std::string CheckCandidates(const ObjectEngine& engine, const std::vector<Object*>& objects) {
  std::set<std::pair<const Object*, const Object*>> candidates;
  for (const auto& kv : engine.m_Octree.pairs.Ordered()) {
    const Object* a = kv.second.first->object;
    const Object* b = kv.second.second->object;
    candidates.emplace(std::min(a, b), std::max(a, b));
  }
  const Meeting meeting = AllPairs(objects, true);
  for (const auto& [a, b] : meeting.pairable) {
    if (!candidates.count({std::min(a, b), std::max(a, b)})) return "two meeting objects are no candidate pair";
  }
  return {};
}

void WholeStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  ObjectEngine engine;
  g_object_engine = &engine;
  {
    movingworld::World world(engine, n, 77);
    engine.SetNumWorkerThreads(workers);
    const std::string wrong = CheckCandidates(engine, world.Objects());
    if (!wrong.empty()) {
      state.SkipWithError(wrong.c_str());
    } else {
      constexpr int kSteps = 8;
      double interact = 0, update = 0, process = 0, reference = 0;
      long steps = 0, references = 0;
      std::vector<double> ratios, walls, cpuPerWall;
      int meeting = 0;
      const int32_t insertsBefore = engine.m_Octree.inserts;
      for (auto _ : state) {
        world.TurnRound();
        double batch = 0;
        for (int s = 0; s < kSteps; ++s) {
          const double w0 = Now(CLOCK_MONOTONIC), p0 = Now(CLOCK_PROCESS_CPUTIME_ID), t0 = Now(CLOCK_THREAD_CPUTIME_ID);
          engine.Interact();
          const double t1 = Now(CLOCK_THREAD_CPUTIME_ID);
          engine.Update();
          const double t2 = Now(CLOCK_THREAD_CPUTIME_ID), p2 = Now(CLOCK_PROCESS_CPUTIME_ID), w2 = Now(CLOCK_MONOTONIC);
          engine.m_TimeMs += engine.m_StepMs;
          interact += t1 - t0;
          update += t2 - t1;
          process += p2 - p0;
          walls.push_back(w2 - w0);
          if (w2 > w0) cpuPerWall.push_back((p2 - p0) / (w2 - w0));
          batch += t2 - t0;
          ++steps;
        }
        const double r0 = Now(CLOCK_THREAD_CPUTIME_ID);
        meeting = AllPairs(world.Objects(), false).all;
        benchmark::DoNotOptimize(meeting);
        const double r1 = Now(CLOCK_THREAD_CPUTIME_ID);
        reference += r1 - r0;
        ++references;
        if (batch > 0) ratios.push_back((r1 - r0) / (batch / kSteps));
      }
      if (steps > 0 && references > 0) {
        std::sort(ratios.begin(), ratios.end());
        const double perStep = 1.0 / static_cast<double>(steps);
        state.counters["game_thread_cpu_us_per_object"] = (interact + update) * perStep / n * 1e6;
        state.counters["process_cpu_us_per_object"] = process * perStep / n * 1e6;
        state.counters["interact_cpu_ms"] = interact * perStep * 1e3;
        state.counters["update_cpu_ms"] = update * perStep * 1e3;
        state.counters["process_cpu_ms"] = process * perStep * 1e3;
        state.counters["wall_ms"] = kesbench::Median(walls) * 1e3;
        if (!cpuPerWall.empty()) state.counters["cpu_per_wall"] = kesbench::Median(cpuPerWall);
        state.counters["ref_cpu_us_per_object"] = reference / static_cast<double>(references) / n * 1e6;
        if (!ratios.empty()) state.counters["x_vs_all_pairs"] = ratios[ratios.size() / 2];
        state.counters["relisted_per_step"] = (engine.m_Octree.inserts - insertsBefore) * perStep;
        state.counters["pairs_per_object"] = static_cast<double>(engine.m_Octree.pairs.size()) / n;
        if (meeting > 0)
          state.counters["pairs_per_meeting"] = static_cast<double>(engine.m_Octree.pairs.size()) / meeting;
      }
    }
    engine.SetNumWorkerThreads(0);
  }
  g_object_engine = nullptr;
}
BENCHMARK(WholeStep)
    ->ArgNames({"objects", "workers"})
    ->ArgsProduct({{500, 2000, 5000, 10000}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

}  // namespace
