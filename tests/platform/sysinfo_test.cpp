/*
 * Tests the readers of system texts on fixed strings, then the queries on the machine running the
 * test. The parsers take their text as an argument, so missing keys, broken syntax and oversized
 * numbers can be tried without a system that has them. The live queries have no known answers, so
 * mostly relations between their values are checked.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

TEST(OSReleaseName, PrettyNameElseName) {
  const std::pair<std::string, std::string> table[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora"},
      {"PRETTY_NAME='Single \"quoted\"'\n", "Single \"quoted\""},
      {"PRETTY_NAME=\"Escaped \\\"name\\\" \\\\ here\"\n", "Escaped \"name\" \\ here"},
      {"PRETTY_NAME=\"\"\nNAME=Fallback\n", "Fallback"},
      {"ID=debian\n", ""},
      {"", ""},
      {"=no key\nPRETTY_NAME=\"unterminated\n", "unterminated"},
  };
  // PRETTY_NAME wins even when NAME comes first, but an empty one falls back to NAME. Quotes are
  // removed and backslash escapes resolved, a missing closing quote is tolerated, and with neither
  // key the result is empty.
  for (const auto& [text, name] : table) EXPECT_EQ(plat::OSReleaseName(text), name) << text;
  // Long names are cut to 255 characters.
  EXPECT_EQ(plat::OSReleaseName("PRETTY_NAME=" + std::string(1000, 'a')).size(), 255u);
}

TEST(ParseKernelRelease, LeadingNumbers) {
  struct Case {
    const char* text;
    unsigned major, minor, build;
  };
  // Reading stops at the first character that does not fit, so "6.1.0-18-amd64" gives build 0, not
  // 18. Missing parts and a null text give 0, and a huge number is held at 999999999.
  const Case table[] = {{"6.1.0-18-amd64", 6, 1, 0},
                        {"5.15", 5, 15, 0},
                        {"4.19.304", 4, 19, 304},
                        {"", 0, 0, 0},
                        {"abc", 0, 0, 0},
                        {nullptr, 0, 0, 0},
                        {"6.18.44-fc-v16", 6, 18, 44},
                        {"99999999999999.1", 999999999, 1, 0}};
  for (const Case& c : table) {
    // Starting from 7 shows that the parser writes all three outputs, even for empty or null text.
    unsigned major = 7, minor = 7, build = 7;
    plat::ParseKernelRelease(c.text, &major, &minor, &build);
    EXPECT_EQ(major, c.major) << (c.text ? c.text : "null");
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
  }
}

// The readers of /proc and sysfs texts, over what those files hold and over
// values no machine has (found by fuzz_platformtext).
TEST(SystemTexts, ProcessorListsAndKeyedLines) {
  uint64_t mask = 1;
  // Bits 0 to 3 give 0xF, bit 8 gives 0x100 and bits 10 and 11 give 0xC00, together 0xD0F.
  EXPECT_TRUE(plat::ParseCpuList("0-3,8,10-11\n", &mask));
  EXPECT_EQ(mask, 0xD0Fu);
  // The range is cut at bit 63, the last one the mask has. The bits of the previous call are gone,
  // so the mask is replaced, not added to.
  EXPECT_TRUE(plat::ParseCpuList("60-99999999999", &mask));
  EXPECT_EQ(mask, 0xF000000000000000u);
  for (const char* bad : {"", "3-1", "x", "1-", "1;2"}) EXPECT_FALSE(plat::ParseCpuList(bad, &mask)) << bad;

  const std::string meminfo = "MemTotal:       16318480 kB\nMemAvailable:   9876543 kB\n";
  EXPECT_EQ(plat::MemInfoBytes(meminfo, "MemAvailable"), int64_t{9876543} * 1024);
  // An absent key gives -1, which cannot be mistaken for an amount of 0.
  EXPECT_EQ(plat::MemInfoBytes(meminfo, "SwapFree"), -1);
  // More kilobytes than bytes can count: as many bytes as they can.
  const int64_t most = std::numeric_limits<int64_t>::max() / 1024 * 1024;
  EXPECT_EQ(plat::MemInfoBytes("MemAvailable: 99999999999999999999 kB\n", "MemAvailable"), most);
  // This is 2^53 + 1 kilobytes. It fits in 64 bits itself, but times 1024 it passes 2^63, so the
  // limit has to be applied before multiplying.
  EXPECT_EQ(plat::MemInfoBytes("MemAvailable: 9007199254740993 kB\n", "MemAvailable"), most);
  // The tab before the colon is not part of the key, and a 0x prefix is read as hexadecimal.
  EXPECT_EQ(plat::CpuInfoNumber("cpu family\t: 0x19\nmodel\t\t: 85\n", "cpu family"), 0x19u);
  EXPECT_EQ(plat::CpuInfoField("model name\t: Some CPU  \n", "model name"), "Some CPU");
}

TEST(SystemInfo, ThisMachineAnswers) {
  plat::OSVersion os = plat::QueryOSVersion();
  EXPECT_FALSE(os.name.empty());
  EXPECT_EQ(os.platformId, 2u);

  plat::MemoryStatus memory;
  ASSERT_TRUE(plat::QueryMemoryStatus(&memory));
  EXPECT_GT(memory.totalPhysical, 0u);
  EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
  EXPECT_LE(memory.loadPercent, 100u);
  // The page file total counts physical memory in, so it cannot be smaller even on a machine
  // without swap.
  EXPECT_GE(memory.totalPageFile, memory.totalPhysical);

  uint64_t process = 0, system = 0;
  ASSERT_TRUE(plat::QueryAffinityMasks(&process, &system));
  EXPECT_NE(process, 0u);
  // The process may only run on processors that the system mask has too.
  EXPECT_EQ(process & ~system, 0u);

  std::vector<plat::ProcessorRelation> relations;
  // A machine that does not describe its processors passes: the core count is checked only when
  // the query succeeds.
  if (plat::QueryProcessorRelations(&relations)) {
    int cores = 0;
    for (const auto& r : relations) cores += r.relationship == plat::ProcessorRelation::kCore;
    EXPECT_GE(cores, 1);
  }
}

}  // namespace
