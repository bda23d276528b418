/*
 * Checks setting, reading and emptying clipboard text against a headless backend. Text goes in and
 * out through the plat functions, while the fixture's backend pointer looks at what is held and
 * switches refusal on and off.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

namespace {

using namespace plat;

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_headless = UseHeadlessBackend();
    ASSERT_TRUE(m_headless);
  }
  std::shared_ptr<HeadlessBackend> m_headless;
};

TEST_F(ClipboardTest, TextRoundTripsAndAnEmptySetEmptiesIt) {
  EXPECT_FALSE(GetClipboardText());
  ASSERT_TRUE(SetClipboardText("hello world", 5));  // only the given bytes
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("hello"));
  EXPECT_EQ(m_headless->Clipboard(), std::optional<std::string>("hello"));
  ASSERT_TRUE(SetClipboardText("a\0b", 3));  // read back as a C string
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("a"));
  // Zero length succeeds and leaves no value to read, not an empty string.
  ASSERT_TRUE(SetClipboardText("ignored", 0));
  EXPECT_FALSE(GetClipboardText());
  ASSERT_TRUE(SetClipboardText("again", 5));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(GetClipboardText());
}

TEST_F(ClipboardTest, ARefusedClipboardKeepsWhatItHeld) {
  ASSERT_TRUE(SetClipboardText("kept", 4));
  m_headless->RefuseClipboard(true);
  EXPECT_FALSE(SetClipboardText("new", 3));
  EXPECT_FALSE(EmptyClipboard());
  // Lifted before the read, so the text shows that neither refused call changed it.
  m_headless->RefuseClipboard(false);
  EXPECT_EQ(GetClipboardText(), std::optional<std::string>("kept"));
}

}  // namespace
