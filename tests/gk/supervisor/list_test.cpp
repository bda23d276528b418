/*
 * Exercises GKList, an array of pointers to objects that stay with the caller, through its growth,
 * its resizing and its refusals. The tests add addresses of local variables, then read the list's
 * public fields to see the count, the capacity and the array itself. Refusals show as assertion
 * text, caught by an AssertCapture, or by a hook of the test's own where the reporting file
 * matters too.
 */
#include "gk/supervisor/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gk/supervisor/reports.h"

namespace {

using supervisortest::AssertCapture;

TEST(GKList, GrowsFromSixteenByDoublingKeepingOrder) {
  AssertCapture reports;
  GKList<int> list;
  EXPECT_EQ(list.element, nullptr);
  EXPECT_EQ(list.array_size, 0);
  std::vector<int> values(40);
  const struct {
    int adds;
    int capacity;
  } steps[] = {{1, 16}, {16, 16}, {17, 32}, {33, 64}, {40, 64}};
  int added = 0;
  for (const auto& step : steps) {
    while (added < step.adds) list.Add(&values[added++]);
    EXPECT_EQ(list.num, step.adds);
    EXPECT_EQ(list.array_size, step.capacity) << step.adds;
  }
  for (int i = 0; i < list.num; ++i) EXPECT_EQ(list[i], &values[i]) << i;
  EXPECT_TRUE(reports.expressions.empty());
}

TEST(GKList, SetSizeKeepsEntriesAndRefusesBadCapacities) {
  AssertCapture reports;
  GKList<int> list;
  int a = 1, b = 2, c = 3;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  int** const before = list.element;
  list.SetSize(16);  // the current capacity: no new array
  EXPECT_EQ(list.element, before);
  EXPECT_TRUE(reports.expressions.empty());

  const struct {
    int32_t size;
    const char* report;
  } bad[] = {{0, "s>0"}, {-5, "s>0"}, {2, "s>=num"}};
  // Three entries are held, so 2 is positive but would lose one; its last report is therefore the
  // second check.
  for (const auto& bc : bad) {
    list.SetSize(bc.size);
    ASSERT_FALSE(reports.expressions.empty());
    EXPECT_EQ(reports.expressions.back(), bc.report) << bc.size;
    EXPECT_EQ(list.array_size, 16);
    EXPECT_EQ(list.element, before);
  }

  list.SetSize(3);  // shrinking to the count is allowed
  EXPECT_EQ(list.array_size, 3);
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list[2], &c);
}

TEST(GKList, AtChecksTheIndexAndReportsFromTheHeader) {
  GKList<int> list;
  int a = 1, b = 2;
  list.Add(&a);
  list.Add(&b);
  EXPECT_EQ(list.At(1), &b);
  list.At(0) = &b;  // entries are writable through the reference
  EXPECT_EQ(list[0], &b);

  std::vector<std::string> files;
  auto previous =
      SetAssertHook([&](const char* file, unsigned, const char* e) { files.push_back(std::string(file) + "|" + e); });
  testing::internal::CaptureStdout();
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.At(2), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // The hook refers to the local vector, so the previous one goes back before the test ends.
  SetAssertHook(previous);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    EXPECT_NE(f.find("gk/supervisor/list.h|i>=0 && i<num"), std::string::npos) << f;
  }
  EXPECT_NE(out.find("\nAssertion failed!\n"), std::string::npos);
  EXPECT_NE(out.find("Expression: i>=0 && i<num\n"), std::string::npos);
  EXPECT_EQ(list[1], &b);  // the failed reads left the entries alone
}

TEST(GKList, AddRefusesABrokenCount) {
  AssertCapture reports;
  GKList<int> list;
  int a = 1;
  list.Add(&a);
  list.num = list.array_size + 1;
  list.Add(&a);
  ASSERT_EQ(reports.expressions.size(), 1u);
  EXPECT_EQ(reports.expressions[0], "num<=array_size");
  EXPECT_EQ(list.num, 17);
  // One entry is really held; the count is put right before the list goes out of scope.
  list.num = 1;
}

}  // namespace
