/*
 * Checks the processor topology helpers and the system report. The NextCpuCore tests write the
 * topology globals by hand and read off the order of cores, while the CountProcessors test lets
 * the real machine fill them. The report is read back from the named log sysinfo.log, split into
 * lines and matched against patterns, because its numbers differ between machines. Log and globals
 * are shared by the whole process, so tests that set the globals hold a TopologyScope, and a new
 * report has to replace the old text.
 */
#include "gk/sysreport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gk/cputopology.h"
#include "gk/namedlog.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// Walks the pattern with i as the position in the line, each token consuming what it accepts. '*'
// accepts the rest at once; without it the line must be used up to its end. '~' counts blanks and
// digits together: five blanks and "42" make 7 and pass, four blanks and "42" fail.
bool LineMatches(const std::string& line, const std::string& pattern) {
  size_t i = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == '*') return true;
    if (c == '#') {
      size_t start = i;
      while (i < line.size() && IsDigit(line[i])) ++i;
      if (i == start) return false;
    } else if (c == '$') {
      for (int k = 0; k < 8; ++k, ++i) {
        if (i >= line.size() || !IsHex(line[i])) return false;
      }
    } else if (c == '~') {
      size_t start = i;
      while (i < line.size() && line[i] == ' ') ++i;
      size_t digits = i;
      while (i < line.size() && IsDigit(line[i])) ++i;
      if (i == digits || i - start < 7) return false;
    } else {
      if (i >= line.size() || line[i] != c) return false;
      ++i;
    }
  }
  return i == line.size();
}

// Keeps the topology globals of the run around a test that sets them.
class TopologyScope {
 public:
  TopologyScope() : m_counts(g_processor_counts), m_mask(g_process_affinity_mask), m_next(g_next_core) {}
  // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
  ~TopologyScope() {
    g_processor_counts = m_counts;
    g_process_affinity_mask = m_mask;
    g_next_core = m_next;
  }

 private:
  ProcessorCounts m_counts;
  uint64_t m_mask;
  int m_next;
};

TEST(NextCpuCore, HandsOutTheAllowedCoresInRisingOrderAndWraps) {
  TopologyScope keep;
  g_processor_counts = ProcessorCounts();
  g_processor_counts.logical = 4;
  g_process_affinity_mask = 0b1010;
  g_next_core = 1;  // the lowest allowed, as counting leaves it
  // A call returns g_next_core and moves it on: from 1 to 3, the next set bit of 0b1010, then past
  // the last counted core back to 1.
  EXPECT_EQ(NextCpuCore(), 1);
  EXPECT_EQ(NextCpuCore(), 3);
  EXPECT_EQ(NextCpuCore(), 1);
}

TEST(NextCpuCore, NoAllowedCoreAmongTheCountedOnesKeepsTheSameCore) {
  TopologyScope keep;
  g_processor_counts = ProcessorCounts();
  g_processor_counts.logical = 4;
  // The set bit is core 4, but with four processors counted only cores 0 to 3 are candidates.
  g_process_affinity_mask = 0b10000;
  g_next_core = 2;
  EXPECT_EQ(NextCpuCore(), 2);
  EXPECT_EQ(NextCpuCore(), 2);
}

TEST(NextCpuCore, NothingCountedGivesTheSameCoreEveryTime) {
  TopologyScope keep;
  g_processor_counts = ProcessorCounts();
  g_process_affinity_mask = 0b1010;
  g_next_core = 0;
  EXPECT_EQ(NextCpuCore(), 0);
  EXPECT_EQ(NextCpuCore(), 0);
}

TEST(CountProcessors, StartsAtTheLowestAllowedProcessor) {
  TopologyScope keep;
  CountProcessors();
  ASSERT_NE(g_process_affinity_mask, 0u);
  EXPECT_TRUE(g_process_affinity_mask >> g_next_core & 1);
  // No allowed processor lies below the chosen one: with mask 0b1010 and core 1 the right operand
  // is 0b1, and the result is 0.
  EXPECT_EQ(g_process_affinity_mask & ((uint64_t{1} << g_next_core) - 1), 0u);
  EXPECT_GE(g_processor_counts.logical, 1);
  // A core outside the allowed set, or no core, is refused quietly.
  RaiseAndPinCurrentThread(-1);
  RaiseAndPinCurrentThread(64);
}

TEST(SystemReport, LinesKeepTheirFormats) {
  TopologyScope keep;
  testing::internal::CaptureStdout();
  // The report has to come first: it starts sysinfo.log anew, and CountProcessors then adds the
  // topology lines expected at the end.
  WriteSystemReport();
  CountProcessors();
  const std::string out = testing::internal::GetCapturedStdout();
  auto text = GetNamedLogText("sysinfo.log");
  ASSERT_TRUE(text.has_value());

  // One pattern per line: '#' digits, '$' eight hex digits, '~' a number
  // right-aligned in at least seven places, '*' any text.
  const std::vector<std::string> lines = {
      "Windows #.#.# (platform 2) ",
      "service pack 0.0",
      "suite mask 0",
      "product type 1",
      "processor name: *",
      "processor vendor: *",
      "processor arch 0x$",
      "page size #",
      "active procmask 0x$",
      "num processors #",
      "processor level #",
      "processor revision 0x$",
      "There is  ~ percent of memory in use.",
      "There are ~ total KB of physical memory.",
      "There are ~ free  KB of physical memory.",
      "There are ~ total KB of paging file.",
      "There are ~ free  KB of paging file.",
      "There are ~ total KB of virtual memory.",
      "There are ~ free  KB of virtual memory.",
      "There are ~ free  KB of extended memory.",
      "",
      "GetLogicalProcessorInformation results:",
      "Number of NUMA nodes: #",
      "Number of physical processor packages: #",
      "Number of processor cores: #",
      "Number of logical processors: #",
      "Number of processor L1/L2/L3 caches: #/#/#",
  };
  std::vector<std::string> got;
  size_t from = 0;
  // from ends up just behind the last line end, so a text without a closing line end fails the
  // size check below.
  for (size_t end; (end = text->find('\n', from)) != std::string::npos; from = end + 1) {
    got.push_back(text->substr(from, end - from));
  }
  EXPECT_EQ(from, text->size()) << "the report ends with a line end";
  ASSERT_EQ(got.size(), lines.size()) << *text;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(LineMatches(got[i], lines[i])) << got[i];
  // The minor version is written with two digits at least.
  EXPECT_TRUE(IsDigit(got[0][got[0].find('.') + 2])) << got[0];
  EXPECT_LE(got[5].size(), std::string("processor vendor: ").size() + 12);

  // No management service here: the failure line, and the report ends
  // after the memory lines (the topology is counted after it).
  EXPECT_NE(out.find("Failed to initialize COM library. Error code = 0x80004001\n"), std::string::npos) << out;

  // The scripts' system name and version are kept all the same.
  EXPECT_GT(std::strlen(g_os_name_text), 0u);
  EXPECT_TRUE(LineMatches(g_os_version_text, "#.#.#")) << g_os_version_text;
}

TEST(SystemReport, ASecondReportReplacesTheFirst) {
  WriteSystemReport();
  NamedLogAppendf("sysinfo.log", "left over\n");
  testing::internal::CaptureStdout();
  WriteSystemReport();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetNamedLogText("sysinfo.log")->find("left over"), std::string::npos);
}

TEST(GetProcessorBrandString, FillsAtMostFortyEightCharacters) {
  char brand[64];
  // The x filling proves that the zeros from 48 on are written by the call, which therefore needs
  // a buffer of 64 bytes.
  std::memset(brand, 'x', sizeof brand);
  GetProcessorBrandString(brand);
  for (int i = 48; i < 64; ++i) EXPECT_EQ(brand[i], '\0') << i;
#if defined(__x86_64__)
  EXPECT_GT(std::strlen(brand), 0u);
#endif
}

}  // namespace
