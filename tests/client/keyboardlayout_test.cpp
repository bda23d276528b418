/*
 * Checks the key code a virtual key gives, which depends on two pieces of global state: the layout
 * table and g_shift_down. The fixture builds the table and clears shift before each test, so a
 * test that frees the table does not affect the next one here.
 */
#include "client/input/keyboardlayout.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace {

class KeyCodes : public testing::Test {
 protected:
  void SetUp() override {
    BuildKeyboardLayoutTable();
    g_shift_down = 0;
  }
  void TearDown() override { g_shift_down = 0; }
};

TEST_F(KeyCodes, FollowTheLayoutTheShiftKeyAndTheKeysWithoutCharacters) {
  struct Case {
    uint32_t vk;
    int shift;
    int32_t code;
  };
  const Case cases[] = {
      {'1', 0, '1'},
      {'1', 1, '!'},  // 0x21
      {'2', 1, '@'},
      {'A', 0, 'a'},  // 0x61
      {'A', 1, 'A'},  // 0x41
      {'Z', 0, 'z'},
      {plat::VK_OEM_2, 0, '/'},
      {plat::VK_OEM_2, 1, '?'},
      {plat::VK_OEM_7, 1, '"'},
      {plat::VK_OEM_5, 0, '\\'},
      {plat::VK_OEM_3, 1, '~'},
      {plat::VK_SPACE, 0, ' '},
      {plat::VK_RETURN, 0, '\r'},
      {plat::VK_F1, 0, 0xF70},
      {plat::VK_F1, 1, 0xF70},
      {plat::VK_CONTROL, 0, 0xF11},
      {plat::VK_LEFT, 0, 0xF25},
  };
  for (const Case& c : cases) {
    // Must come before the lookup, which takes only the key and gets shift from this global.
    g_shift_down = c.shift;
    EXPECT_EQ(KeyCodeFromVirtualKey(c.vk), c.code) << "vk 0x" << std::hex << c.vk << " shift " << c.shift;
  }
}

TEST_F(KeyCodes, BuildingTheTableAgainKeepsItAndWithoutItShiftedKeysKeepTheirPlainCharacter) {
  BuildKeyboardLayoutTable();
  g_shift_down = 1;
  EXPECT_EQ(KeyCodeFromVirtualKey('1'), '!');
  // With no table a digit ignores shift, so '1' gives '1' and not '!', while a letter still
  // follows it: 'A' when down, 'a' when up.
  FreeKeyboardLayoutTable();
  EXPECT_EQ(KeyCodeFromVirtualKey('1'), '1');
  EXPECT_EQ(KeyCodeFromVirtualKey('A'), 'A');
  g_shift_down = 0;
  EXPECT_EQ(KeyCodeFromVirtualKey('A'), 'a');
}

}  // namespace
