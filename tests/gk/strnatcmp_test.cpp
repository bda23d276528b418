/*
 * Checks the natural-order string comparison, on its own and as a sort order, and then the folder
 * listing that merges named logs with the files on disk. The listing tests pass a recording
 * callback to EnumerateFiles and compare what it collected, along with the returned number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gk/enumeratefiles.h"
#include "gk/gkassert.h"
#include "gk/namedlog.h"
#include "gk/strnatcmp.h"
#include "tests/support/tempdir.h"

namespace {

TEST(Strnatcmp, Cases) {
  struct Case {
    const char* a;
    const char* b;
    // Nonzero makes letters match whatever their case.
    int fold;
    int expected;
  } cases[] = {
      {"file2", "file10", 0, -1},
      {"file10", "file2", 0, 1},
      {"file02", "file010", 0, 1},  // leading zeros compare digit by digit
      {"file010", "file02", 0, -1},
      {"a  b", "a b", 0, 0},        // white space is skipped on both sides
      {"abc", "ABC", 1, 0},
      {"abc", "ABC", 0, 1},
      {"\xe9t\xe9", "ete", 0, -1},  // a byte above 127 is a negative char
      {"x1y2", "x1y10", 0, -1},
      {"", "", 0, 0},
      {"a", "", 0, 1},
      {"a100", "a100", 0, 0},
      {"a0100", "a0100", 0, 0},
      {"pic 7", "pic7", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(strnatcmp(c.a, c.b, c.fold), c.expected) << c.a << " vs " << c.b;
}

TEST(Strnatcmp, NullIsReportedAndComparedAsEmpty) {
  int reports = 0;
  // The hook writes to a local by reference, so the old one must be back before this test returns.
  auto old = SetAssertHook([&](const char*, unsigned, const char* e) {
    EXPECT_STREQ(e, "a && b");
    ++reports;
  });
  testing::internal::CaptureStdout();
  int r1 = strnatcmp(nullptr, "a", 0);
  int r2 = strnatcmp("", nullptr, 0);
  testing::internal::GetCapturedStdout();
  SetAssertHook(old);
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(reports, 2);
}

TEST(Strnatcmp, SortsNaturally) {
  std::vector<std::string> v = {"x10", "x9", "x1", "x100", "x09"};
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return strnatcmp(a.c_str(), b.c_str(), 0) < 0; });
  // x09 leads because its zero brings digit-by-digit comparison, and 0 is below 1; x9 precedes x10
  // by value, where plain byte order would put it last.
  EXPECT_EQ(v, (std::vector<std::string>{"x09", "x1", "x9", "x10", "x100"}));
}

// The kind is appended straight to the name: "f:real.txt2" is real.txt of kind 2.
struct Listing : EnumerateFilesCallbackIF {
  std::vector<std::string> order;
  void OnFile(const char* name, int kind, const char*) override { order.push_back("f:" + std::string(name) + std::to_string(kind)); }
  void OnDirectory(const char* name, int kind, const char*) override { order.push_back("d:" + std::string(name) + std::to_string(kind)); }
};

TEST(EnumerateFiles, NamedLogsFirstThenDisk) {
  kestest::TempDir dir;
  dir.write("real.txt", "");
  dir.write("sub/x", "");
  std::string logName = dir.path() + "/inmemory.log";
  OpenNamedLog(logName.c_str(), "w");
  Listing l;
  EXPECT_EQ(EnumerateFiles(dir.path().c_str(), &l), 2);
  // front() on an empty vector is undefined, so stop here if nothing was listed.
  ASSERT_FALSE(l.order.empty());
  EXPECT_EQ(l.order.front(), "f:inmemory.log2");
  std::vector<std::string> rest(l.order.begin() + 1, l.order.end());
  // Disk order varies by file system, so only the log's first place is checked as delivered. In
  // the sorted list ".." precedes "." because '.' is below the kind digit '1'.
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"d:..1", "d:.1", "d:sub1", "f:real.txt2"}));
}

TEST(EnumerateFiles, MissingDirectoryStillListsLogs) {
  OpenNamedLog("enum-missing-dir/only-in-memory.txt", "w");
  Listing l;
  EXPECT_EQ(EnumerateFiles("enum-missing-dir", &l), 1);
  EXPECT_EQ(l.order, (std::vector<std::string>{"f:only-in-memory.txt2"}));
  std::string longName(260, 'd');
  Listing l2;
  EXPECT_EQ(EnumerateFiles(longName.c_str(), &l2), 1);
}

}  // namespace
