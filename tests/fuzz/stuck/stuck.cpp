// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: every input but the one its corpus starts from runs on
// where libFuzzer's own time limit cannot end it, as when the limit's handler
// waits for ever on a lock that the input it interrupted holds. The limit's
// signal and the polite stop's are kept from the whole process from the
// start (every thread libFuzzer starts inherits the mask), so the step's own
// stop at its outer limit (SIGABRT, on which libFuzzer writes out the input
// and prints where it is) is what ends such an input. Built three times:
// kes_fuzz_wedged so; kes_fuzz_stuck (KES_STUCK_STOP_HANDLER) with that
// stop's handler stuck as well, as the lock would hold it too, so that only
// a kill ends the run and nothing is written out; kes_fuzz_empty
// (KES_STUCK_ON_EMPTY) stuck on the empty input alone, whose unit written out
// is empty as a run stopped between two inputs writes one. The waits are bounded all
// the same: a fuzz step that failed to stop the run still ends, and its test
// fails instead of waiting.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The input that runs clean, and how long any other waits at most.
constexpr char kClean[] = "pass";
constexpr int kStuckSeconds = 30;

// Waits until kStuckSeconds from now however often a signal breaks the wait
// (clock_nanosleep may be called from a signal handler).
void WaitStuck() {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += kStuckSeconds;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

#ifdef KES_STUCK_ON_EMPTY
constexpr bool kStuckOnEmpty = true;
#else
constexpr bool kStuckOnEmpty = false;
#endif

#ifdef KES_STUCK_STOP_HANDLER
void StuckStop(int, siginfo_t*, void*) { WaitStuck(); }
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sigset_t kept;
  sigemptyset(&kept);
  sigaddset(&kept, SIGALRM);  // libFuzzer's limit of an input's time
  sigaddset(&kept, SIGTERM);
  sigaddset(&kept, SIGINT);
  sigprocmask(SIG_BLOCK, &kept, nullptr);
#ifdef KES_STUCK_STOP_HANDLER
  // Set before libFuzzer sets its handlers, which leaves a handler it finds
  // in place.
  struct sigaction stop {};
  stop.sa_sigaction = StuckStop;
  stop.sa_flags = SA_SIGINFO;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGABRT, &stop, nullptr);
#endif
  return 0;
}

// For a test that must know where the run is: a byte to the descriptor
// KES_STUCK_SAY_FD names, if it names one.
void Say(char what) {
  if (const char* fd = std::getenv("KES_STUCK_SAY_FD")) (void)!write(std::atoi(fd), &what, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer runs an empty input before any other.
  const bool clean = size == sizeof kClean - 1 && std::memcmp(data, kClean, size) == 0;
  if (kStuckOnEmpty ? size == 0 : size != 0 && !clean) {
    Say('s');  // stuck from now on
    WaitStuck();
    Say('e');  // the wait ended of itself: nothing stopped the run
  }
  return 0;
}
