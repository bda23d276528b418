/*
 * Exercises the allocation helpers and the assertion macro by comparing what a failure sends to
 * the assert hook, to standard output and back to the caller. A test that expects a report
 * installs a hook and captures output, makes one call, then undoes both before it checks the
 * results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/gkmalloc.h"

namespace {

struct Report {
  std::string file;
  unsigned line;
  std::string expr;
};

TEST(GkMalloc, ExhaustedHeapReportsThenThrowsFive) {
  std::vector<Report> reports;
  auto old = SetAssertHook([&](const char* f, unsigned l, const char* e) { reports.push_back({f, l, e}); });
  testing::internal::CaptureStdout();
  int thrown = 0;
  try {
    gkmalloc(SIZE_MAX - 4096);
  } catch (int code) {
    thrown = code;
  }
  std::string out = testing::internal::GetCapturedStdout();
  // Restored before the checks: ASSERT_EQ may return early, and the hook refers to locals of this
  // test.
  SetAssertHook(old);
  EXPECT_EQ(thrown, 5);
  ASSERT_EQ(reports.size(), 1u);
  // This is the source line of the assertion in the allocator, so moving that line means changing
  // this number and the one in the output text.
  EXPECT_EQ(reports[0].line, 55u);
  EXPECT_EQ(reports[0].expr, "ptr");
  EXPECT_NE(reports[0].file.find("gkmalloc"), std::string::npos);
  EXPECT_EQ(out, "\nAssertion failed!\n" + reports[0].file + ":55\nExpression: ptr\n");
}

TEST(GkMalloc, StrdupCopiesAndPassesNullThrough) {
  EXPECT_EQ(gkstrdup(nullptr), nullptr);
  char* empty = gkstrdup("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  char* copy = gkstrdup("archive");
  EXPECT_STREQ(copy, "archive");
  std::free(empty);
  std::free(copy);
  void* zero = gkmalloc(0);  // whatever the heap gives; glibc gives a block
  std::free(zero);
}

TEST(GkAssert, ReportsAndContinues) {
  int seen = 0;
  auto old = SetAssertHook([&](const char*, unsigned, const char* e) {
    EXPECT_STREQ(e, "1 == 2");
    ++seen;
  });
  testing::internal::CaptureStdout();
  bool ok = GK_ASSERT(1 == 2);
  std::string out = testing::internal::GetCapturedStdout();
  SetAssertHook(old);
  EXPECT_FALSE(ok);
  EXPECT_EQ(seen, 1);
  EXPECT_NE(out.find("\nAssertion failed!\n"), std::string::npos);
  EXPECT_NE(out.find("\nExpression: 1 == 2\n"), std::string::npos);
  EXPECT_TRUE(GK_ASSERT(2 == 2));
}

}  // namespace
