// tools/fuzz's reach floors (fuzz/reach-floors.txt) on a target of the
// tests' own whose seeds reach two readers of one file (rigs/reach.cpp): the
// floors written from the whole corpus hold it, and a corpus that no longer
// reaches one of the readers fails the step, naming the file, though the
// target's whole coverage stays above its floor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kes_testpaths.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kReachFile = "tests/fuzz/rigs/reachpaths.cpp";

std::string FloorFileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A clone as tools/fuzz finds it, with the reach target, its two seeds, a
// whole-coverage floor it passes without either reader, and a reach floor
// line for the readers' file. The build is done: a cmake that does nothing
// stands first on the path.
class ReachClone {
 public:
  ReachClone() {
    EXPECT_EQ(mkdir(m_root.file("tools").c_str(), 0700), 0);
    EXPECT_EQ(symlink(KES_SOURCE_TREE_PATH("tools/fuzz"), m_root.file("tools/fuzz").c_str()), 0);
    m_root.write("fuzz/corpus/reach/words", "awords, in a line\nand more");
    m_root.write("fuzz/corpus/reach/digits", "b12x4\n99");
    m_root.write("fuzz/coverage-floors.txt", "reach 1\n");
    m_root.write("fuzz/reach-floors.txt", std::string("# floors\nreach ") + kReachFile + " 0\n");
    std::filesystem::create_directories(m_root.file("build/sanitize/fuzz"));
    EXPECT_EQ(symlink(KES_FUZZ_REACH, m_root.file("build/sanitize/fuzz/fuzz_reach").c_str()), 0);
    const std::string cmake = m_root.write("bin/cmake", "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(chmod(cmake.c_str(), 0700), 0);
  }

  // The step over the target (writing its floors when asked); its exit
  // status, -1 when it did not exit. What it said in Said().
  int Step(bool writeFloors) {
    kestest::ChildProgram step;
    step.arguments = {"/bin/bash", m_root.file("tools/fuzz"), "--preset", "sanitize", "--seconds", "1",
                      "--jobs",    "1",                        "--seed",   "4242"};
    if (writeFloors) step.arguments.push_back("--write-floors");
    step.arguments.push_back("reach");
    step.outputPath = m_root.file("step.out");
    const char* path = std::getenv("PATH");
    step.environment = {{"PATH", m_root.file("bin") + ":" + (path ? path : "/usr/bin:/bin")}};
    int status = -1;
    const pid_t child = kestest::StartChildProgram(m_root.path(), step);
    if (child > 0) waitpid(child, &status, 0);
    m_said = FloorFileText(m_root.file("step.out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The committed reach floor of the readers' file; -1 when none.
  long Floor() const {
    std::istringstream lines(FloorFileText(m_root.file("fuzz/reach-floors.txt")));
    std::string target, file;
    long edges = -1;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      if (fields >> target >> file >> edges && target == "reach" && file == kReachFile) return edges;
    }
    return -1;
  }
  void DropSeed(const char* name) { std::remove(m_root.file(std::string("fuzz/corpus/reach/") + name).c_str()); }
  // A whole-coverage floor any replay passes.
  void LowCoverageFloor() { m_root.write("fuzz/coverage-floors.txt", "reach 1\n"); }
  const std::string& Said() const { return m_said; }

 private:
  kestest::TempDir m_root;
  std::string m_said;
};

TEST(ReachFloors, ACorpusThatStopsReachingAReaderOfTheFileFailsTheStep) {
  ReachClone clone;
  ASSERT_EQ(clone.Step(true), 0) << clone.Said();
  const long floor = clone.Floor();
  // Both readers' branches, less the margin.
  EXPECT_GE(floor, 10) << clone.Said();
  clone.LowCoverageFloor();

  EXPECT_EQ(clone.Step(false), 0) << clone.Said();

  clone.DropSeed("digits");
  EXPECT_NE(clone.Step(false), 0) << clone.Said();
  EXPECT_NE(clone.Said().find(std::string("edges of ") + kReachFile + ", below the committed floor " +
                              std::to_string(floor)),
            std::string::npos)
      << clone.Said();
}

}  // namespace
