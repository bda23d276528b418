// The call journal: counts per name, failures armed for one call, and a
// bounded list of entries.
#include "platform/audio/journal.h"

#include <gtest/gtest.h>

namespace {

TEST(ApiJournal, TheNthCallOfANameFailsWithItsCodeAndNoOther) {
  plat::ClearApiJournal();
  plat::FailApiCall("waveOutWrite", 2, 5);
  plat::FailApiCall("waveOutWrite", 4, 0x80004005LL);
  plat::FailApiCall("waveOutOpen", 0, 1);  // there is no call 0
  const int64_t want[] = {0, 5, 0, 0x80004005LL, 0};
  for (int64_t code : want) {
    EXPECT_EQ(plat::RecordApiCall("waveOutOpen"), 0);
    EXPECT_EQ(plat::RecordApiCall("waveOutWrite", "header"), code);
  }
  EXPECT_EQ(plat::CountApiCalls("waveOutWrite"), 5u);
  EXPECT_EQ(plat::CountApiCalls("waveOutClose"), 0u);
  const auto journal = plat::ApiJournal();
  ASSERT_EQ(journal.size(), 10u);
  EXPECT_EQ(journal[3].name, "waveOutWrite");
  EXPECT_EQ(journal[3].detail, "header");
  EXPECT_EQ(journal[3].failedWith, 5);

  // A failure armed for a call already made never fires.
  plat::FailApiCall("waveOutWrite", 1, 7);
  EXPECT_EQ(plat::RecordApiCall("waveOutWrite"), 0);

  // The list keeps the latest entries; the counts stay whole.
  plat::ClearApiJournal();
  for (int i = 0; i < 9000; ++i) plat::RecordApiCall("GetBuffer", std::to_string(i));
  const auto kept = plat::ApiJournal();
  EXPECT_EQ(kept.size(), 8192u);
  EXPECT_EQ(kept.back().detail, "8999");
  EXPECT_EQ(plat::CountApiCalls("GetBuffer"), 9000u);
  plat::ClearApiJournal();
  EXPECT_TRUE(plat::ApiJournal().empty());
  EXPECT_EQ(plat::RecordApiCall("waveOutWrite"), 0);  // clearing disarms
}

}  // namespace
