// tools/fuzz, the CI fuzz step, on targets of the tests' own. A target whose
// inputs libFuzzer's own time limit cannot end (stuck/stuck.cpp): the step
// must end all the same and fail that target as a hang, naming the seed that
// repeats it, and, unless the stop's handler is stuck as well, the input it
// was running and where it was. Without an outer limit the step would wait
// until CI's own limit, naming nothing. A target whose rig ends the run with
// its own reason (rigs/): the step's summary says that reason, not only the
// signal it ended with, in a corpus replay as in the timed run. The step
// interrupted leaves nothing of itself running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kes_testpaths.h"
#include "tests/fuzz/fuzzstepclone.h"

namespace {

constexpr int kSeed = kestest::kFuzzStepSeed;
using kestest::FileText;

// The step's clone, its target's committed inputs each holding its own
// name, run with limits of a few seconds so that the test stays short.
class FuzzStepClone : public kestest::FuzzStepClone {
 public:
  FuzzStepClone(const std::string& target, const char* binary, const std::vector<const char*>& corpus)
      : kestest::FuzzStepClone(target, binary) {
    for (const char* input : corpus) Seed(input, input);
  }

  // The step's wait status once it has ended: killSeconds from the stop to
  // the kill. What it said in Said().
  int RunStep(int killSeconds) { return EndOfStep(StartStep(killSeconds)); }

  // The step started, leading a session (and so a process group) of its
  // own when asked, with the environment's additions; its pid.
  pid_t StartStep(int killSeconds, bool ownSession = false,
                  const std::vector<std::pair<std::string, std::string>>& more = {}) {
    std::vector<std::pair<std::string, std::string>> environment = {
        {"KES_FUZZ_HANG_SECONDS", "1"},
        {"KES_FUZZ_REPLAY_SECONDS", "2"},
        {"KES_FUZZ_KILL_SECONDS", std::to_string(killSeconds)}};
    environment.insert(environment.end(), more.begin(), more.end());
    return kestest::FuzzStepClone::StartStep({}, environment, ownSession);
  }

  // The step's wait status once it has ended, for runs that end of
  // themselves: limits that only bound a run gone wrong (well inside
  // ctest's), so that a loaded machine's slow start or a symboliser's
  // long stack is not taken for a hang.
  int RunUnhurriedStep() {
    return EndOfStep(kestest::FuzzStepClone::StartStep({}, {{"KES_FUZZ_HANG_SECONDS", "20"},
                                                            {"KES_FUZZ_REPLAY_SECONDS", "60"},
                                                            {"KES_FUZZ_KILL_SECONDS", "5"}}));
  }
};

struct StuckCase {
  const char* name;
  // stuck: the stop's handler stuck too; wedged: only the input; empty:
  // only the empty input, which libFuzzer runs first.
  const char* target;
  const char* binary;
  std::vector<const char*> corpus;  // the target's committed inputs
  const char* stopped;              // what the report says was stopped
  // What the input written out holds ("": any input but the clean one);
  // null: none is named, and then what the report says instead.
  const char* input;
  const char* instead;
  int killSeconds;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class FuzzStep : public testing::TestWithParam<StuckCase> {};

TEST_P(FuzzStep, AnInputLibFuzzersLimitCannotEndFailsTheTargetAsAHangWithItsSeed) {
  const StuckCase& c = GetParam();
  FuzzStepClone clone(c.target, c.binary, c.corpus);
  const int status = clone.RunStep(c.killSeconds);
  const std::string& said = clone.Said();
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_NE(WEXITSTATUS(status), 0) << said;
  const std::string seed = std::to_string(kSeed);
  EXPECT_TRUE(clone.Says("FAILED (hang) with seed " + seed + ": " + c.stopped)) << said;
  EXPECT_NE(said.find("fuzz: 0 passed, 1 failed (seed " + seed + ")"), std::string::npos) << said;
  // The end of the target's log comes with the report, under its name.
  EXPECT_TRUE(clone.Says("  | ")) << said;
  const std::string written = clone.After("the input it was running, as libFuzzer wrote it out: ");
  if (!c.input) {
    EXPECT_TRUE(clone.Says(c.instead)) << said;
    EXPECT_EQ(written, "") << said;
    return;
  }
  // The input, and where it was: the stack of the input's run.
  ASSERT_NE(written, "") << said;
  const std::string input = FileText(written);
  if (*c.input)
    EXPECT_EQ(input, c.input) << said;
  else
    EXPECT_FALSE(input.empty() || input == "pass") << said;
  EXPECT_TRUE(clone.Says("where it was when stopped")) << said;
  const size_t stack = said.find("where it was when stopped");
  EXPECT_NE(said.find("in LLVMFuzzerTestOneInput", stack), std::string::npos) << said;
}

constexpr const char* kNoInput = "libFuzzer wrote out no input";
constexpr const char* kEmptyInput = "libFuzzer wrote out an empty input";

// The handler stuck: a kill one second after the stop. The input alone
// stuck: a long grace, which the run does not use up (it ends as it writes
// the input out).
INSTANTIATE_TEST_SUITE_P(
    Stuck, FuzzStep,
    testing::Values(
        StuckCase{"TimedRun", "stuck", KES_FUZZ_STUCK, {"pass"}, "its timed run", nullptr, kNoInput, 1},
        StuckCase{
            "CorpusReplay", "stuck", KES_FUZZ_STUCK, {"pass", "stuck"}, "its corpus replay", nullptr, kNoInput, 1},
        StuckCase{"WedgedTimedRun", "wedged", KES_FUZZ_WEDGED, {"pass"}, "its timed run", "", nullptr, 60},
        StuckCase{"WedgedCorpusReplay",
                  "wedged",
                  KES_FUZZ_WEDGED,
                  {"pass", "stuck"},
                  "its corpus replay",
                  "stuck",
                  nullptr,
                  60},
        StuckCase{"EmptyInput", "empty", KES_FUZZ_EMPTY, {"pass"}, "its corpus replay", nullptr, kEmptyInput, 60}),
    [](const testing::TestParamInfo<StuckCase>& info) { return info.param.name; });

struct ReasonCase {
  const char* name;
  const char* target;
  const char* binary;
  std::vector<const char*> corpus;  // the target's committed inputs
  bool inCorpus;                    // failed on its corpus, else in its timed run
  std::vector<const char*> reasons;  // lines (or their starts) the summary quotes
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class FuzzStepReasons : public testing::TestWithParam<ReasonCase> {};

// Whether the summary quotes a line of the target's log holding the text.
bool Quotes(const std::string& said, const std::string& target, const std::string& text) {
  const std::string quoted = "fuzz_" + target + ":   | ";
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(quoted, 0) == 0 && line.find(text, quoted.size()) != std::string::npos) return true;
  return false;
}

TEST_P(FuzzStepReasons, AFailedRunsSummaryQuotesTheRigsOwnReasonOrTheSanitizersReport) {
  const ReasonCase& c = GetParam();
  FuzzStepClone clone(c.target, c.binary, c.corpus);
  const int status = clone.RunUnhurriedStep();
  const std::string& said = clone.Said();
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_NE(WEXITSTATUS(status), 0) << said;
  EXPECT_TRUE(clone.Says(c.inCorpus ? std::string("FAILED on its corpus")
                                    : "FAILED (seed " + std::to_string(kSeed) + ")"))
      << said;
  for (const char* reason : c.reasons) EXPECT_TRUE(Quotes(said, c.target, reason)) << reason << "\n" << said;
}

// A target whose corpus replay takes longer than the time it is given to
// fuzz (its seed "slow" takes two seconds, the step gives it one): libFuzzer
// counts its time from the process's start, so the step must count the
// fuzzing's from the end of the replay, or the target replays its seeds and
// ends, fuzzing nothing, as the slowest of the step's own targets did. The
// summary says how many inputs the timed run ran, its replay's among them.
TEST(FuzzStepTime, ATargetSlowToReplayStillFuzzesForItsSecondsAfterTheReplay) {
  FuzzStepClone clone("slowreplay", KES_FUZZ_SLOWREPLAY, {"fast", "slow"});
  const int status = clone.RunUnhurriedStep();
  const std::string& said = clone.Said();
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  const std::string ran = clone.After("ok, ");
  ASSERT_NE(ran, "") << said;
  // The replay runs three (the empty input first); any fuzzing at all, on
  // however loaded a machine, runs far more in its second.
  EXPECT_GT(std::stol(ran), 20) << said;
}

// Reads the descriptor to its end within the time given; false when it has
// not ended by then. What was read goes to out.
bool ReadToEnd(int fd, std::chrono::seconds within, std::string* out) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n == 0) return true;
    if (n == 1) *out += c;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The step interrupted while a run is under way (its process group
// signalled, as a CI cancel, a terminal's ^C or a hang-up does) takes the run
// along and leaves nothing behind: the run leads a process group of its own,
// which the signal does not reach, and the guard's nap, which as an
// asynchronous command ignores a ^C, would otherwise go on to its time, the
// replay's allowance, holding the target's lock that the clone's next step
// waits on. Every process the step starts holds the writing end of a pipe:
// once all have gone the read ends, and nothing holds the lock. The stuck
// input says on the pipe when it is stuck and when its wait ends of itself.
class FuzzStepInterrupted : public testing::TestWithParam<int> {};

TEST_P(FuzzStepInterrupted, TakesItsRunAlongAndLeavesNothingHoldingTheLock) {
  FuzzStepClone clone("wedged", KES_FUZZ_WEDGED, {"pass", "stuck"});
  int says[2];
  ASSERT_EQ(pipe2(says, O_CLOEXEC), 0);
  // The writing end, for the step and what it starts: a copy without
  // close-on-exec.
  const int writer = fcntl(says[1], F_DUPFD, 3);
  ASSERT_GE(writer, 0);
  close(says[1]);
  // An allowance far past the wait below, so that a nap left behind is seen.
  const pid_t step = clone.StartStep(
      1, true, {{"KES_STUCK_SAY_FD", std::to_string(writer)}, {"KES_FUZZ_REPLAY_SECONDS", "900"}});
  close(writer);
  ASSERT_GT(step, 0);
  char said = 0;
  const ssize_t got = read(says[0], &said, 1);
  if (got == 1 && said == 's') kill(-step, GetParam());
  const int status = clone.EndOfStep(step);
  ASSERT_EQ(got, 1) << "the run never got stuck\n" << clone.Said();
  ASSERT_EQ(said, 's') << clone.Said();
  ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << clone.Said();
  std::string after;
  const bool gone = ReadToEnd(says[0], std::chrono::seconds(60), &after);
  close(says[0]);
  EXPECT_TRUE(gone) << "a process the step started still runs a minute after it ended";
  EXPECT_EQ(after, "") << "the run went on after the step was stopped ('e': its stuck input ended of itself)";
  const int lock = open(clone.File("build/fuzz/work/wedged.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the target's lock is still held";
  close(lock);
}

INSTANTIATE_TEST_SUITE_P(Signals, FuzzStepInterrupted, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "TERM"
                                              : info.param == SIGINT ? "INT"
                                                                     : "HUP");
                         });

INSTANTIATE_TEST_SUITE_P(
    Rigs, FuzzStepReasons,
    testing::Values(ReasonCase{"leak", "leak", KES_FUZZ_LEAK, {"pass"}, false,
                               {"fuzz: descriptor limit reached: leak? (a socket the input opened:"}},
                    ReasonCase{"verdict", "verdict", KES_FUZZ_VERDICT, {"pass"}, false, {"fuzz: verdict: an input of "}},
                    ReasonCase{"deepverdictincorpus", "verdict", KES_FUZZ_VERDICT, {"pass", "deep"}, true,
                               {"fuzz: verdict: an input of 4 bytes broke the rig's own check, 64 calls down"}},
                    // The report's verdict, the first frame of its stack
                    // (where the freed block was read) and its summary, which
                    // its map of shadow bytes pushes out of the log's end.
                    ReasonCase{"useafterfreeincorpus",
                               "verdict",
                               KES_FUZZ_VERDICT,
                               {"pass", "freed"},
                               true,
                               {"==ERROR: AddressSanitizer: heap-use-after-free", "READ of size 1",
                                "in (anonymous namespace)::ReadFreedBlock(unsigned long) ",
                                "SUMMARY: AddressSanitizer: heap-use-after-free"}},
                    // A script's error box written earlier in the replay says
                    // "ERROR: " too: the verdict quoted is still the report's.
                    ReasonCase{"useafterfreeafterascripterror",
                               "verdict",
                               KES_FUZZ_VERDICT,
                               {"pass", "lua", "freed"},
                               true,
                               {"==ERROR: AddressSanitizer: heap-use-after-free", "READ of size 1",
                                "in (anonymous namespace)::ReadFreedBlock(unsigned long) ",
                                "SUMMARY: AddressSanitizer: heap-use-after-free"}},
                    // Undefined behaviour: the report's "runtime error" line,
                    // the stack the sanitizer is asked to print, its summary
                    // and where the input was written, in the replay, after
                    // half a line, and in the timed run.
                    ReasonCase{"undefinedbehaviourincorpus",
                               "ubsan",
                               KES_FUZZ_UBSAN,
                               {"pass", "over"},
                               true,
                               {"runtime error: signed integer overflow", "in (anonymous namespace)::Overflow(unsigned long)",
                                "SUMMARY: UndefinedBehaviorSanitizer"}},
                    ReasonCase{"undefinedbehaviourafterahalfline",
                               "ubsan",
                               KES_FUZZ_UBSAN,
                               {"pass", "half"},
                               true,
                               {"runtime error: signed integer overflow", "in (anonymous namespace)::Overflow(unsigned long)",
                                "SUMMARY: UndefinedBehaviorSanitizer"}},
                    ReasonCase{"undefinedbehaviourinthetimedrun",
                               "ubsan",
                               KES_FUZZ_UBSAN,
                               {"pass"},
                               false,
                               {"runtime error: signed integer overflow", "in (anonymous namespace)::Overflow(unsigned long)",
                                "SUMMARY: UndefinedBehaviorSanitizer", "Test unit written to"}}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

}  // namespace
