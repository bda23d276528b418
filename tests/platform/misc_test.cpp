/*
 * Checks three small platform helpers that share no state with each other: C runtime style random
 * numbers and number parsing, the debugger break, and the recorded message box. The random and
 * message box tests depend on the order of their calls, since a seed restarts the sequence and a
 * recorder sees only what is shown during its life.
 */
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/debugger.h"
#include "platform/msgbox.h"

namespace {

TEST(CrtRand, MatchesTheFifteenBitGenerator) {
  plat::CrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(plat::CrtRand(), e);
  // Seeding with 1 again must restart the sequence, so 41 comes first once more.
  plat::CrtSrand(1);
  EXPECT_EQ(plat::CrtRand(), 41);
  for (int i = 0; i < 1000; ++i) {
    int v = plat::CrtRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, plat::kCrtRandMax);
  }
}

// The signed and unsigned parsers part ways on negative text: -99999999999 clamps to INT32_MIN in
// one and UINT32_MAX in the other, while -1 wraps to 0xFFFFFFFF. In base 10, "0x10" stops at the x
// and gives 0.
TEST(CrtNumbers, ClampToThirtyTwoBits) {
  struct Case {
    const char* text;
    int32_t l;
    uint32_t ul;
  } cases[] = {
      {"12abc", 12, 12u},
      {"99999999999", INT32_MAX, UINT32_MAX},
      {"-99999999999", INT32_MIN, UINT32_MAX},
      {"-1", -1, 0xFFFFFFFFu},
      {"0x10", 0, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::StrToL32(c.text, nullptr, 10), c.l) << c.text;
    EXPECT_EQ(plat::StrToUL32(c.text, nullptr, 10), c.ul) << c.text;
  }
  EXPECT_EQ(plat::StrToUL32("0x10", nullptr, 16), 16u);
  EXPECT_EQ(plat::AtoI32("  -7"), -7);
}

TEST(Debugger, BreakIsHarmlessWithoutADebugger) {
  if (plat::IsDebuggerAttached()) GTEST_SKIP() << "running under a debugger";
  plat::DebugBreakIfAttached();  // must return
  SUCCEED();
}

// Boxes are kept only for the recorders alive when they show, so a
// program that shows many holds nothing for them.
TEST(MessageBox, IsRecordedByTheRecordersAliveAndDoesNotBlock) {
  EXPECT_EQ(plat::ShowMessageBox("before any recorder", "Unseen"), 1);
  plat::MessageBoxRecorder outer;
  EXPECT_EQ(plat::ShowMessageBox("Out of memory.", "Fatal Error"), 1);
  {
    // Created after "Fatal Error" was shown, so it must hold only the box that follows.
    const plat::MessageBoxRecorder inner;
    EXPECT_EQ(plat::ShowMessageBox("second", "Both", 0x40), 1);
    const auto boxes = inner.Records();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Both");
    EXPECT_EQ(boxes[0].flags, 0x40u);
  }
  EXPECT_EQ(plat::ShowMessageBox("third", "Outer only"), 1);
  // The outer recorder was alive for three boxes, including the one the inner recorder also kept,
  // and holds them in the order shown.
  auto boxes = outer.Records();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Fatal Error");
  EXPECT_EQ(boxes[0].text, "Out of memory.");
  EXPECT_EQ(boxes[1].text, "second");
  EXPECT_EQ(boxes[2].text, "third");
  outer.Clear();
  EXPECT_TRUE(outer.Records().empty());
  EXPECT_TRUE(plat::MessageBoxRecorder().Records().empty());
}

}  // namespace
