#pragma once
// Splits the calling thread's CPU time between the project's own code and a
// driver's (the GL driver under the Direct3D 11 layer) by sampling: the
// thread is signalled each time it has run for an interval drawn at random
// around the period (a fixed period beats against a frame's length and
// keeps landing on the same part of it), and the handler counts the sample
// under the loaded object the interrupted instruction lies in:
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
// The intervals are of the thread's own running time in user code (a
// software counter of the kernel's, on its fine timer): on a wall-clock
// timer a thread that was taken off its processor took one sample where it
// resumed, most often on the way back from a system call in the driver
// (waking the driver's rasteriser), which is not counted, so the busier the
// machine the fewer samples the driver got (beside six busy programs the
// GL driver's share of a whole frame read some 15 % lower on the wall clock
// than on running time; quiet, the two agreed). Where the kernel offers no
// such counter the sampler falls back to the wall-clock timer. A sample
// that finds the thread in a system call is not counted either way: a
// thread waiting there is woken by the signal, and counting it would file
// the wait under whoever waits. Every other sample is one draw from the
// thread's running time, so the shares are the counts'; they are good to
// about 1 / sqrt(n) of themselves with n samples in a share. The signals
// cost the thread time of their own, so time the work apart from sampling.
#include <fcntl.h>
#include <link.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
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
  // The samples counted in each share, and the signals taken (counted or
  // not: those in a system call are the difference).
  struct Counts {
    uint64_t program = 0, libraries = 0, driver = 0, runtime = 0, samples = 0;
    uint64_t Ours() const { return program + libraries; }
    uint64_t Total() const { return program + libraries + driver + runtime; }
  };

  // The objects of the build tree are those under the folder above the
  // program's own (benchmarks lie one folder below the build's root).
  // Intervals are drawn evenly from half the period to one and a half.
  explicit CodeSampler(long periodNs = 250000) : m_periodNs(periodNs) {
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
    if (m_installed && OpenRunningTimeCounter()) {
      m_armed = true;
      return;
    }
    // A POSIX timer on the thread's CPU clock fires only at the scheduler's
    // ticks (milliseconds apart), so the fallback runs on wall-clock time.
    m_armed = m_installed && timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
    m_wallClock = m_armed;
  }
  ~CodeSampler() {
    if (m_armed) Stop();
    if (m_counter >= 0) {
      close(m_counter);
      s_counted.store(nullptr);
    }
    if (m_wallClock) timer_delete(m_timer);
    if (m_installed) sigaction(SIGPROF, &m_previous, nullptr);
  }
  CodeSampler(const CodeSampler&) = delete;
  CodeSampler& operator=(const CodeSampler&) = delete;

  // False when the timer could not be made: nothing is sampled.
  bool Usable() const { return m_armed && !m_ranges.empty(); }
  // True when the intervals are of wall-clock time rather than the
  // thread's running time.
  bool OnWallClock() const { return m_wallClock; }

  void Start() {
    m_running.store(true, std::memory_order_relaxed);
    Arm(NextInterval());
    if (m_counter >= 0) ioctl(m_counter, PERF_EVENT_IOC_ENABLE, 0);
  }
  // The handler re-arms the timer only while running, so a signal between
  // the two steps leaves it stopped too.
  void Stop() {
    m_running.store(false, std::memory_order_relaxed);
    Arm(0);
  }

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

  // True when the instruction at address, or the one just before it, is
  // a system call: the kernel leaves a thread interrupted in a call at the
  // call (to restart it) or after it.
  bool AtSystemCall(uintptr_t address) const {
    const Owner owner = OwnerOf(address);
    if (owner == kNowhere || OwnerOf(address - 2) != owner || OwnerOf(address + 1) != owner) return false;
    const auto* code = reinterpret_cast<const uint8_t*>(address);
    return (code[0] == 0x0f && code[1] == 0x05) || (code[-2] == 0x0f && code[-1] == 0x05);
  }

  // The kernel's running-time counter of this thread, signalling it with
  // SIGPROF at each interval; false when the kernel refuses one.
  bool OpenRunningTimeCounter() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_TASK_CLOCK;
    attr.sample_period = static_cast<uint64_t>(m_periodNs);
    attr.disabled = 1;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    attr.wakeup_events = 1;
    CodeSampler* none = nullptr;
    if (!s_counted.compare_exchange_strong(none, this)) return false;  // one at a time: the handler finds it here
    const long fd = syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
    f_owner_ex owner{F_OWNER_TID, gettid()};
    if (fd < 0 || fcntl(static_cast<int>(fd), F_SETOWN_EX, &owner) != 0 ||
        fcntl(static_cast<int>(fd), F_SETSIG, SIGPROF) != 0 ||
        fcntl(static_cast<int>(fd), F_SETFL, O_ASYNC | O_NONBLOCK) != 0) {
      if (fd >= 0) close(static_cast<int>(fd));
      s_counted.store(nullptr);
      return false;
    }
    m_counter = static_cast<int>(fd);
    return true;
  }

  static void OnSignal(int, siginfo_t* info, void* context) {
    CodeSampler* self = nullptr;
    if (info->si_code == SI_TIMER) {
      self = static_cast<CodeSampler*>(info->si_value.sival_ptr);
    } else {
      self = s_counted.load(std::memory_order_relaxed);
      if (!self || info->si_fd != self->m_counter) return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!self || !uc) return;
    if (self->m_running.load(std::memory_order_relaxed)) self->Arm(self->NextInterval());
    self->m_samples.fetch_add(1, std::memory_order_relaxed);
    const auto rip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    if (self->AtSystemCall(rip)) return;
    Owner owner = self->OwnerOf(rip);
    if (owner == kNowhere) owner = kDriver;
    if (owner == kRuntime) {
      const auto* top = reinterpret_cast<const uintptr_t*>(uc->uc_mcontext.gregs[REG_RSP]);
      const Owner caller = self->OwnerOf(*top);
      if (caller == kProgram || caller == kLibraries || caller == kDriver) owner = caller;
    }
    self->m_counts[owner].fetch_add(1, std::memory_order_relaxed);
  }

  // From half the period to one and a half (xorshift; the handler and
  // Start run on the one thread sampled).
  long NextInterval() {
    uint64_t x = m_random.load(std::memory_order_relaxed);
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    m_random.store(x, std::memory_order_relaxed);
    return m_periodNs / 2 + static_cast<long>(x % static_cast<uint64_t>(m_periodNs));
  }

  // One shot after ns (0 stops it): of running time on the counter, each
  // interval setting the next one's length.
  void Arm(long ns) {
    if (!m_armed) return;
    if (m_counter >= 0) {
      if (ns == 0) {
        ioctl(m_counter, PERF_EVENT_IOC_DISABLE, 0);
        return;
      }
      uint64_t period = static_cast<uint64_t>(ns);
      ioctl(m_counter, PERF_EVENT_IOC_PERIOD, &period);
      return;
    }
    itimerspec shot{};
    shot.it_value.tv_sec = ns / 1000000000;
    shot.it_value.tv_nsec = ns % 1000000000;
    timer_settime(m_timer, 0, &shot, nullptr);
  }

  long m_periodNs;
  std::string m_root;
  std::vector<Range> m_ranges;
  std::atomic<uint64_t> m_counts[4] = {};
  std::atomic<uint64_t> m_samples{0};
  std::atomic<bool> m_running{false};
  std::atomic<uint64_t> m_random{0x9e3779b97f4a7c15u};
  struct sigaction m_previous {};
  timer_t m_timer{};
  int m_counter = -1;
  bool m_installed = false;
  bool m_armed = false;
  bool m_wallClock = false;
  // The sampler whose counter signals: the counter's signal carries its
  // descriptor, not a pointer.
  static inline std::atomic<CodeSampler*> s_counted{nullptr};
};

}  // namespace kesbench
