#include "platform/x11keymap.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/latin1.h"

namespace {

using namespace plat;

// Keysyms of the X protocol, written out so this test needs no X header.
constexpr uint32_t kXa = 0x61;
constexpr uint32_t kXA = 0x41;
constexpr uint32_t kXexclam = 0x21;
constexpr uint32_t kXF1 = 0xFFBE;
constexpr uint32_t kXShiftR = 0xFFE2;
constexpr uint32_t kXKPEnd = 0xFF9C;
constexpr uint32_t kXKP1 = 0xFFB1;
constexpr uint32_t kXKPEnter = 0xFF8D;
constexpr uint32_t kXeacute = 0xE9;

TEST(KeysymTable, KeysymsNameTheKeysOfTheUsLayout) {
  struct Case {
    uint32_t keysym;
    uint32_t vk;
  };
  const Case cases[] = {
      {kXa, 'A'},
      {kXA, 'A'},
      {0x31, '1'},
      {kXexclam, '1'},
      {kXF1, VK_F1},
      {0xFFD5, VK_F24},
      {kXShiftR, VK_RSHIFT},
      {0xFFE9, VK_LMENU},
      {0xFFE4, VK_RCONTROL},
      {kXKP1, VK_NUMPAD1},
      {kXKPEnd, VK_END},
      {kXKPEnter, VK_RETURN},
      {0x2F, VK_OEM_2},
      {0x3F, VK_OEM_2},
      {0x60, VK_OEM_3},
      {0xFF51, VK_LEFT},
      {0xFFFF, VK_DELETE},
      {0xFF08, VK_BACK},
      {0xFF1B, VK_ESCAPE},
      {kXeacute, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyForKeysym(c.keysym), c.vk) << std::hex << c.keysym;
  EXPECT_TRUE(IsKeypadKeysym(kXKPEnd));
  EXPECT_FALSE(IsKeypadKeysym(kXF1));
}

TEST(KeysymTable, EveryKeyOfTheTableIsTypedByTheKeysymItNames) {
  int known = 0;
  for (uint32_t vk = 1; vk < 0xFF; ++vk) {
    const uint32_t keysym = KeysymForVirtualKey(vk);
    if (keysym == 0) continue;
    ++known;
    uint32_t back = VirtualKeyForKeysym(keysym);
    // A side-less modifier is typed by its left key.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
      back = back == VK_LSHIFT ? VK_SHIFT : back == VK_LCONTROL ? VK_CONTROL : back == VK_LMENU ? VK_MENU : back;
    EXPECT_EQ(back, vk) << "virtual key 0x" << std::hex << vk;
  }
  // Letters, digits, 24 function keys, the keypad, punctuation, modifiers.
  EXPECT_GT(known, 110);
  EXPECT_EQ(KeysymForVirtualKey('Q'), 0x71u);  // typed unshifted
  EXPECT_EQ(KeysymForVirtualKey(VK_LBUTTON), 0u);
}

TEST(Latin1, TextCrossesToUtf8AndBack) {
  const std::string latin1 = "caf\xE9 \xA0\xFF!";
  const std::string utf8 = Latin1ToUtf8(latin1);
  EXPECT_EQ(utf8, "caf\xC3\xA9 \xC2\xA0\xC3\xBF!");
  EXPECT_EQ(Utf8ToLatin1(utf8), latin1);
  struct Case {
    const char* utf8;
    const char* latin1;
  };
  const Case cases[] = {
      {"\xE2\x82\xAC", "?"},        // the euro sign is beyond Latin-1
      {"\xF0\x9F\x98\x80x", "?x"},  // so is anything beyond the first plane
      {"a\x80z", "a?z"},            // a stray continuation byte
      {"\xC3", "?"},                // cut off
      {"\xC3(", "?("},              // broken
      {"\xC0\xAF", "??"},           // an overlong '/'
      {"\xE0\x80\xAF", "???"},      // and another
      {"\xFF\xFE", "??"},           // no lead byte at all
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToLatin1(c.utf8), c.latin1) << c.utf8;
}

}  // namespace
