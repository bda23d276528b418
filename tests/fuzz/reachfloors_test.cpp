// tools/fuzz's reach floors (fuzz/reach-floors.txt) on a target of the
// tests' own whose seeds reach two readers of one file (rigs/reach.cpp): the
// floors written from the whole corpus hold it, and a corpus that no longer
// reaches one of the readers fails the step, naming the file, though the
// target's whole coverage stays above its floor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kes_testpaths.h"
#include "tests/fuzz/fuzzstepclone.h"

namespace {

constexpr const char* kReachFile = "tests/fuzz/rigs/reachpaths.cpp";

// The step's clone with the reach target, its two seeds, a whole-coverage
// floor it passes without either reader, and a reach floor line for the
// readers' file.
class ReachClone {
 public:
  ReachClone() {
    m_clone.Seed("words", "awords, in a line\nand more");
    m_clone.Seed("digits", "b12x4\n99");
    m_clone.Write("fuzz/reach-floors.txt", std::string("# floors\nreach ") + kReachFile + " 0\n");
  }

  // The step over the target (writing its floors when asked); its exit
  // status, -1 when it did not exit. What it said in Said().
  int Step(bool writeFloors) {
    std::vector<std::string> options;
    if (writeFloors) options.push_back("--write-floors");
    const int status = m_clone.EndOfStep(m_clone.StartStep(options, {}));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The committed reach floor of the readers' file; -1 when none.
  long Floor() const {
    std::istringstream lines(kestest::FileText(m_clone.File("fuzz/reach-floors.txt")));
    std::string target, file;
    long edges = -1;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      if (fields >> target >> file >> edges && target == "reach" && file == kReachFile) return edges;
    }
    return -1;
  }
  void DropSeed(const char* name) { std::remove(m_clone.File(std::string("fuzz/corpus/reach/") + name).c_str()); }
  // A whole-coverage floor any replay passes.
  void LowCoverageFloor() { m_clone.Write("fuzz/coverage-floors.txt", "reach 1\n"); }
  const std::string& Said() const { return m_clone.Said(); }

 private:
  kestest::FuzzStepClone m_clone{"reach", KES_FUZZ_REACH};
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
