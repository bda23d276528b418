// tools/fuzz, the CI fuzz step, on a target whose inputs libFuzzer's own time
// limit cannot end (stuck/stuck.cpp): the step must end all the same, and
// fail that target as a hang, naming the seed that repeats it. Without an
// outer limit the step would wait until CI's own limit, naming nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kes_testpaths.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kSeed = 4242;

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct StuckCase {
  const char* where;                // where the stuck input runs
  std::vector<const char*> corpus;  // the target's committed inputs
  const char* stopped;              // what the report says was stopped
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.where; }

// A clone as tools/fuzz finds it, holding the one target "stuck": the tool
// (a link, so that it works in this folder), the target's corpus and floor,
// and the target where the sanitize tree keeps its own. The build is done
// already: a cmake that does nothing stands first on the path.
class FuzzStep : public testing::TestWithParam<StuckCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(m_root.file("tools").c_str(), 0700), 0);
    ASSERT_EQ(symlink(KES_SOURCE_TREE_PATH("tools/fuzz"), m_root.file("tools/fuzz").c_str()), 0);
    for (const char* input : GetParam().corpus) m_root.write(std::string("fuzz/corpus/stuck/") + input, input);
    m_root.write("fuzz/coverage-floors.txt", "stuck 1\n");
    std::filesystem::create_directories(m_root.file("build/sanitize/fuzz"));
    ASSERT_EQ(symlink(KES_FUZZ_STUCK, m_root.file("build/sanitize/fuzz/fuzz_stuck").c_str()), 0);
    const std::string cmake = m_root.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(cmake.c_str(), 0700), 0);
  }

  // The step's wait status once it has ended; what it said in m_said.
  int RunStep() {
    kestest::ChildProgram step;
    step.arguments = {"/bin/bash", m_root.file("tools/fuzz"), "--preset", "sanitize", "--seconds", "1", "--jobs", "1",
                      "--seed",    std::to_string(kSeed),     "stuck"};
    step.outputPath = m_root.file("step.out");
    const char* path = std::getenv("PATH");
    // Limits of a few seconds, so that the test stays short.
    step.environment = {{"PATH", m_root.file("bin") + ":" + (path ? path : "/usr/bin:/bin")},
                        {"KES_FUZZ_HANG_SECONDS", "1"},
                        {"KES_FUZZ_REPLAY_SECONDS", "2"},
                        {"KES_FUZZ_KILL_SECONDS", "1"}};
    const pid_t child = kestest::StartChildProgram(m_root.path(), step);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    m_said = FileText(m_root.file("step.out"));
    return status;
  }

  kestest::TempDir m_root;
  std::string m_said;
};

TEST_P(FuzzStep, AnInputLibFuzzersLimitCannotEndFailsTheTargetAsAHangWithItsSeed) {
  const int status = RunStep();
  ASSERT_TRUE(WIFEXITED(status)) << m_said;
  EXPECT_NE(WEXITSTATUS(status), 0) << m_said;
  const std::string seed = std::to_string(kSeed);
  EXPECT_NE(m_said.find("fuzz_stuck: FAILED (hang) with seed " + seed + ": " + GetParam().stopped), std::string::npos)
      << m_said;
  EXPECT_NE(m_said.find("fuzz: 0 passed, 1 failed (seed " + seed + ")"), std::string::npos) << m_said;
  // The end of the target's log comes with the report, under its name.
  EXPECT_NE(m_said.find("fuzz_stuck:   | "), std::string::npos) << m_said;
}

INSTANTIATE_TEST_SUITE_P(Stuck, FuzzStep,
                         testing::Values(StuckCase{"TimedRun", {"pass"}, "its timed run"},
                                         StuckCase{"CorpusReplay", {"pass", "stuck"}, "its corpus replay"}),
                         [](const testing::TestParamInfo<StuckCase>& info) { return info.param.where; });

}  // namespace
