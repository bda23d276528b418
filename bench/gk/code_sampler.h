#pragma once
// Splits the calling thread's CPU time between the project's own code and a
// driver's (the GL driver under the Direct3D 11 layer) by sampling: a fine
// timer signals the thread every interval, and the handler files the CPU
// time the thread used since the last sample under the loaded object the
// interrupted instruction lies in (time the thread spent waiting is not
// counted, so waits move nothing):
//   ours:    the program itself ("program"), and the other objects built
//            in the same tree ("libraries": the Direct3D 11 layer, the
//            platform library, a plug-in loaded from the tree);
//   runtime: the C and C++ libraries, the loader and the benchmark library,
//            which both sides call; such a sample goes to whoever called,
//            read from the return address on top of the stack (right in
//            leaf routines such as memcpy and memset, which are most of
//            it); it stays "runtime" when that is not a code address;
//   driver:  every other object, and code in no object at all (the
//            driver's compiled shaders).
// The split is statistical: with n samples in a share it is good to about
// 1 / sqrt(n) of itself. The signals cost the thread time of their own (a
// waiting thread is woken by each), so time the work apart from sampling.
#include <link.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kesbench {

class CodeSampler {
 public:
  enum Owner : int { kProgram = 0, kLibraries = 1, kDriver = 2, kRuntime = 3, kNowhere = 4 };
  // Nanoseconds of the thread's CPU time each, and the samples taken.
  struct Counts {
    uint64_t program = 0, libraries = 0, driver = 0, runtime = 0, samples = 0;
    uint64_t Ours() const { return program + libraries; }
    uint64_t Total() const { return program + libraries + driver + runtime; }
  };

  // The objects of the build tree are those under the folder above the
  // program's own (benchmarks lie one folder below the build's root).
  explicit CodeSampler(long intervalNs = 500000) : m_intervalNs(intervalNs) {
    m_root = BuildRoot();
    dl_iterate_phdr(&CodeSampler::AddObject, this);
    std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    struct sigaction action {};
    action.sa_sigaction = &CodeSampler::OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    m_installed = sigaction(SIGPROF, &action, &m_previous) == 0;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event.sigev_value.sival_ptr = this;
    event._sigev_un._tid = gettid();
    // A wall-clock timer: a timer on the thread's CPU clock fires only at
    // the scheduler's ticks (milliseconds apart).
    m_armed = m_installed && timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
  }
  ~CodeSampler() {
    if (m_armed) {
      Stop();
      timer_delete(m_timer);
    }
    if (m_installed) sigaction(SIGPROF, &m_previous, nullptr);
  }
  CodeSampler(const CodeSampler&) = delete;
  CodeSampler& operator=(const CodeSampler&) = delete;

  // False when the timer could not be made: nothing is sampled.
  bool Usable() const { return m_armed && !m_ranges.empty(); }

  void Start() {
    m_last.store(ThreadCpuNs(), std::memory_order_relaxed);
    SetInterval(m_intervalNs);
  }
  void Stop() { SetInterval(0); }

  // The samples since the last call, which start again from 0.
  Counts Take() {
    Counts c;
    c.program = m_counts[kProgram].exchange(0);
    c.libraries = m_counts[kLibraries].exchange(0);
    c.driver = m_counts[kDriver].exchange(0);
    c.runtime = m_counts[kRuntime].exchange(0);
    c.samples = m_samples.exchange(0);
    return c;
  }

  // The owner of an address (kNowhere outside every loaded object); also
  // what the tests of a benchmark's set-up may ask.
  Owner OwnerOf(uintptr_t address) const {
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                               [](uintptr_t a, const Range& r) { return a < r.begin; });
    if (it == m_ranges.begin()) return kNowhere;
    --it;
    return address < it->end ? it->owner : kNowhere;
  }

 private:
  struct Range {
    uintptr_t begin, end;
    Owner owner;
  };

  static std::string BuildRoot() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    for (int up = 0; up < 2; ++up) {
      const size_t slash = p.rfind('/');
      if (slash == std::string::npos) return {};
      p.resize(slash);
    }
    return p + "/";
  }

  static bool IsRuntime(const std::string& name) {
    for (const char* lib :
         {"/libc.so", "/libstdc++.so", "/libm.so", "/libgcc_s.so", "/ld-linux", "linux-vdso", "/libbenchmark"})
      if (name.find(lib) != std::string::npos) return true;
    return false;
  }

  static int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
  }

  static int AddObject(dl_phdr_info* info, size_t, void* data) {
    auto* self = static_cast<CodeSampler*>(data);
    const std::string name = info->dlpi_name ? info->dlpi_name : "";
    Owner owner = kDriver;
    if (name.empty())
      owner = kProgram;
    else if (!self->m_root.empty() && name.rfind(self->m_root, 0) == 0)
      owner = kLibraries;
    else if (IsRuntime(name))
      owner = kRuntime;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
      const ElfW(Phdr)& h = info->dlpi_phdr[i];
      if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
      const uintptr_t begin = info->dlpi_addr + h.p_vaddr;
      self->m_ranges.push_back({begin, begin + h.p_memsz, owner});
    }
    return 0;
  }

  static void OnSignal(int, siginfo_t* info, void* context) {
    if (info->si_code != SI_TIMER) return;
    auto* self = static_cast<CodeSampler*>(info->si_value.sival_ptr);
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!self || !uc) return;
    Owner owner = self->OwnerOf(static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]));
    if (owner == kNowhere) owner = kDriver;
    if (owner == kRuntime) {
      const auto* top = reinterpret_cast<const uintptr_t*>(uc->uc_mcontext.gregs[REG_RSP]);
      const Owner caller = self->OwnerOf(*top);
      if (caller == kProgram || caller == kLibraries || caller == kDriver) owner = caller;
    }
    const int64_t now = ThreadCpuNs();
    const int64_t used = now - self->m_last.exchange(now, std::memory_order_relaxed);
    self->m_counts[owner].fetch_add(static_cast<uint64_t>(std::max<int64_t>(used, 0)), std::memory_order_relaxed);
    self->m_samples.fetch_add(1, std::memory_order_relaxed);
  }

  void SetInterval(long ns) {
    if (!m_armed) return;
    itimerspec period{};
    period.it_interval.tv_sec = ns / 1000000000;
    period.it_interval.tv_nsec = ns % 1000000000;
    period.it_value = period.it_interval;
    timer_settime(m_timer, 0, &period, nullptr);
  }

  long m_intervalNs;
  std::string m_root;
  std::vector<Range> m_ranges;
  std::atomic<uint64_t> m_counts[4] = {};
  std::atomic<uint64_t> m_samples{0};
  std::atomic<int64_t> m_last{0};  // the thread's CPU time at the last sample
  struct sigaction m_previous {};
  timer_t m_timer{};
  bool m_installed = false;
  bool m_armed = false;
};

}  // namespace kesbench
