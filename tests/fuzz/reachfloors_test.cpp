// tools/fuzz's reach floors (fuzz/reach-floors.txt) on a target of the
// tests' own whose seeds reach two readers of one file (rigs/reach.cpp): the
// floors written from the whole corpus hold it; a corpus that no longer
// reaches one of the readers fails the step, naming the file, and one that
// no longer reaches a path inside a reader, which a single seed alone takes
// and which costs the file too few edges to fall below its floor, fails it
// naming the reader's function and the path its floor holds; though the
// target's whole coverage stays above its floor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kes_testpaths.h"
#include "tests/fuzz/fuzzstepclone.h"

namespace {

constexpr const char* kReachFile = "tests/fuzz/rigs/reachpaths.cpp";
constexpr const char* kSumPlace = "tests/fuzz/rigs/reachpaths.cpp:ReachSumDigits";
constexpr const char* kSumPath = "a letter x taken off the sum (minus)";

// The step's clone with the reach target, its seeds (one alone takes the
// letter x of the digits' reader), a whole-coverage floor it passes
// without either reader, and reach floor lines for the readers' file and
// for the digits' reader, with what that one holds.
class ReachClone {
 public:
  ReachClone() {
    m_clone.Seed("words", "awords, in a line\nand more");
    m_clone.Seed("digits", "b1234567890\n99");
    m_clone.Seed("minus", "b7x");
    m_clone.Write("fuzz/reach-floors.txt", std::string("# floors\nreach ") + kReachFile + " 0 both readers\nreach " +
                                               kSumPlace + " 0 " + kSumPath + "\n");
  }

  // The step over the target (writing its floors when asked); its exit
  // status, -1 when it did not exit. What it said in Said().
  int Step(bool writeFloors) {
    std::vector<std::string> options;
    if (writeFloors) options.push_back("--write-floors");
    const int status = m_clone.EndOfStep(m_clone.StartStep(options, {}));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The committed reach floor of a place; -1 when none.
  long Floor(const std::string& place) const {
    std::istringstream lines(kestest::FileText(m_clone.File("fuzz/reach-floors.txt")));
    std::string target, where;
    long edges = -1;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      if (fields >> target >> where >> edges && target == "reach" && where == place) return edges;
    }
    return -1;
  }
  std::string FloorsText() const { return kestest::FileText(m_clone.File("fuzz/reach-floors.txt")); }
  void DropSeed(const std::string& name) { std::remove(m_clone.File("fuzz/corpus/reach/" + name).c_str()); }
  // A whole-coverage floor any replay passes.
  void LowCoverageFloor() { m_clone.Write("fuzz/coverage-floors.txt", "reach 1\n"); }
  const std::string& Said() const { return m_clone.Said(); }

 private:
  kestest::FuzzStepClone m_clone{"reach", KES_FUZZ_REACH};
};

struct DropCase {
  const char* name;
  std::vector<const char*> dropped;  // the seeds taken out of the corpus
  const char* place;                 // the place whose floor the step names
  const char* holds;                 // what the failure quotes that floor holds
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class ReachFloors : public testing::TestWithParam<DropCase> {};

TEST_P(ReachFloors, ACorpusThatStopsReachingWhatAFloorHoldsFailsTheStepNamingIt) {
  const DropCase& c = GetParam();
  ReachClone clone;
  ASSERT_EQ(clone.Step(true), 0) << clone.Said();
  // Both readers' branches, less the file's margin; the digits' reader,
  // edge for edge, with what it holds kept.
  EXPECT_GE(clone.Floor(kReachFile), 10) << clone.Said();
  EXPECT_GE(clone.Floor(kSumPlace), 4) << clone.Said();
  EXPECT_NE(clone.FloorsText().find(std::string(kSumPlace) + " " + std::to_string(clone.Floor(kSumPlace)) + " " +
                                    kSumPath + "\n"),
            std::string::npos)
      << clone.FloorsText();
  clone.LowCoverageFloor();

  EXPECT_EQ(clone.Step(false), 0) << clone.Said();

  for (const char* seed : c.dropped) clone.DropSeed(seed);
  EXPECT_NE(clone.Step(false), 0) << clone.Said();
  EXPECT_NE(clone.Said().find(std::string(" edges of ") + c.place + ", below the committed floor " +
                              std::to_string(clone.Floor(c.place)) + " (fuzz/reach-floors.txt), which holds: " +
                              c.holds),
            std::string::npos)
      << clone.Said();
}

INSTANTIATE_TEST_SUITE_P(
    Drops, ReachFloors,
    testing::Values(DropCase{"AReader", {"digits", "minus"}, kReachFile, "both readers"},
                    // One edge or two of a file of some thirty: above the
                    // file's floor, below the function's.
                    DropCase{"APathOneSeedAloneTakes", {"minus"}, kSumPlace, kSumPath}),
    [](const testing::TestParamInfo<DropCase>& info) { return info.param.name; });

}  // namespace
