/*
 * Follows injected keys, characters and mouse buttons to the messages a window receives and to the
 * two views of key state, then checks the layout lookups without a window. Window tests either
 * take messages one by one with PeekWindowMessage or let Pump deliver them and read what Recorder
 * kept. The asynchronous state changes on injection, the thread's state when the message is taken,
 * so the order of injecting, taking and checking matters.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/message.h"
#include "platform/windowinput.h"
#include "windowfixture.h"

namespace {

using namespace plat;
using wintest::Recorder;

// Creating the window may leave messages behind. Pump delivers them and Clear then drops the
// record, in that order, so a test counts just what it injects.
class KeyboardTest : public wintest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    m_w = Create();
    ASSERT_NE(m_w, 0u);
    Pump();
    Recorder::Clear();
  }
  WindowHandle m_w = 0;
};

TEST_F(KeyboardTest, ShiftAndOneTranslateToTheExclamationMark) {
  ASSERT_TRUE(InjectKey(m_w, VK_SHIFT, true));
  ASSERT_TRUE(InjectKey(m_w, '1', true));
  // Held right now, but this thread has not taken the messages yet.
  EXPECT_LT(AsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(KeyState(VK_SHIFT), 0);
  ASSERT_TRUE(InjectKey(m_w, '1', false));
  ASSERT_TRUE(InjectKey(m_w, VK_SHIFT, false));

  Message m;
  // By now both keys are up again, but the thread's state follows the messages it takes, so '1' is
  // still handled with Shift held.
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, VK_SHIFT);
  DispatchWindowMessage(m);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 0x31u);
  EXPECT_EQ(static_cast<uint64_t>(m.lParam) & 0xFFFFu, 1u);  // repeat count
  DispatchWindowMessage(m);
  ASSERT_EQ(Recorder::Of(WM_KEYDOWN).size(), 2u);
  EXPECT_LT(Recorder::Of(WM_KEYDOWN)[1].shiftState, 0);  // shift held while '1' was handled

  // The character comes from the thread's key state, so it must be made before Shift's key-up is
  // taken. The WM_CHAR range then picks it out while both key-ups wait in the queue.
  ASSERT_TRUE(TranslateKeyMessage(m));
  ASSERT_TRUE(PeekWindowMessage(m, 0, WM_CHAR, WM_CHAR));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, static_cast<uintptr_t>('!'));
  EXPECT_FALSE(PeekWindowMessage(m, 0, WM_CHAR, WM_CHAR));  // only the character was taken

  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYUP);
  // Exactly 3 means bits 30 and 31 are set and nothing above them, so the value was not
  // sign-extended to 64 bits.
  EXPECT_EQ(static_cast<uint64_t>(m.lParam) >> 30, 3u);  // was down, being released
  EXPECT_FALSE(TranslateKeyMessage(m));
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYUP);
  EXPECT_EQ(m.wParam, VK_SHIFT);
  EXPECT_GE(KeyState(VK_SHIFT), 0);
  EXPECT_GE(AsyncKeyState(VK_SHIFT), 0);
}

TEST_F(KeyboardTest, AltMakesSystemKeysAndCharacters) {
  ASSERT_TRUE(InjectKey(m_w, VK_LMENU, true));
  ASSERT_TRUE(InjectKey(m_w, VK_RETURN, true));
  ASSERT_TRUE(InjectKey(m_w, VK_RETURN, false));
  ASSERT_TRUE(InjectKey(m_w, VK_LMENU, false));
  Pump();
  const auto all = Recorder::All();
  // Alt down, Enter down, its character, Enter up, Alt up: Pump translates key-downs as well as
  // dispatching them.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(all[0].wParam, VK_MENU);  // either side arrives as VK_MENU
  EXPECT_EQ(all[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(all[1].wParam, VK_RETURN);
  EXPECT_NE(static_cast<uint64_t>(all[1].lParam) & (1u << 29), 0u);  // Alt held
  EXPECT_EQ(all[2].message, WM_SYSCHAR);
  EXPECT_EQ(all[2].wParam, static_cast<uintptr_t>('\r'));
  EXPECT_EQ(all[3].message, WM_SYSKEYUP);
  EXPECT_EQ(all[4].message, WM_SYSKEYUP);
  EXPECT_EQ(all[4].wParam, VK_MENU);

  // Control with Alt is not a system key; F10 always is.
  Recorder::Clear();
  InjectKey(m_w, VK_CONTROL, true);
  InjectKey(m_w, VK_MENU, true);
  InjectKey(m_w, 'A', true);
  InjectKey(m_w, 'A', false);
  InjectKey(m_w, VK_MENU, false);
  InjectKey(m_w, VK_CONTROL, false);
  InjectKey(m_w, VK_F10, true);
  InjectKey(m_w, VK_F10, false);
  Pump();
  std::vector<uint32_t> numbers;
  for (const auto& s : Recorder::All()) numbers.push_back(s.message);
  // Control is held across the whole Alt press, so A yields ordinary key messages, and no
  // character appears in the list.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_KEYUP, WM_KEYUP,
                                            WM_SYSKEYDOWN, WM_SYSKEYUP}));
}

TEST_F(KeyboardTest, RepeatsTogglesAndCharactersFromTheLayout) {
  InjectKey(m_w, 'A', true);
  InjectKey(m_w, 'A', true);  // auto-repeat
  InjectKey(m_w, 'A', false);
  InjectKey(m_w, VK_CAPITAL, true);
  InjectKey(m_w, VK_CAPITAL, false);
  InjectKey(m_w, 'B', true);
  InjectKey(m_w, 'B', false);
  InjectKey(m_w, VK_F1, true);
  InjectKey(m_w, VK_F1, false);
  InjectKey(m_w, 'C', true, 0x263A);  // a character above 0xFF is never delivered
  InjectKey(m_w, 'C', false);
  EXPECT_FALSE(InjectCharacter(m_w, 0x263A));
  EXPECT_TRUE(InjectCharacter(m_w, 0xE9));
  Pump();
  // The repeat types a second 'a' and Caps Lock makes 'B' a capital. F1 types nothing, and the
  // character passed with 'C' replaces the layout's, so no 'C' appears either.
  std::string typed;
  for (const auto& s : Recorder::Of(WM_CHAR)) typed += static_cast<char>(s.wParam);
  EXPECT_EQ(typed, "aaB\xE9");
  const auto downs = Recorder::Of(WM_KEYDOWN);
  ASSERT_GE(downs.size(), 2u);
  // Bit 30 tells whether the key was already down: clear on the first press, set on the repeat.
  EXPECT_EQ(static_cast<uint64_t>(downs[0].lParam) & (1u << 30), 0u);
  EXPECT_NE(static_cast<uint64_t>(downs[1].lParam) & (1u << 30), 0u);
  EXPECT_EQ(KeyState(VK_CAPITAL) & kKeyToggled, kKeyToggled);
  EXPECT_EQ(AsyncKeyState(VK_CAPITAL) & kKeyToggled, kKeyToggled);
  InjectKey(m_w, VK_CAPITAL, true);  // Caps Lock off again for the next test
  InjectKey(m_w, VK_CAPITAL, false);
  Pump();
  EXPECT_EQ(KeyState(VK_CAPITAL), 0);
}

TEST_F(KeyboardTest, MouseButtonsShowInTheThreadKeyState) {
  InjectMouseButton(m_w, MouseButton::kLeft, true, 5, 5);
  Message m;
  // Taking the message is enough to change the thread's key state; nothing is dispatched in this
  // test.
  ASSERT_TRUE(PeekWindowMessage(m, 0, WM_LBUTTONDOWN, WM_LBUTTONDOWN));
  EXPECT_LT(KeyState(VK_LBUTTON), 0);
  InjectMouseButton(m_w, MouseButton::kLeft, false, 5, 5);
  ASSERT_TRUE(PeekWindowMessage(m, 0, WM_LBUTTONUP, WM_LBUTTONUP));
  EXPECT_GE(KeyState(VK_LBUTTON), 0);
}

TEST_F(KeyboardTest, LanguageChangeReachesTheFocusWindow) {
  ASSERT_TRUE(InjectLanguageChange(0));
  Pump();
  const auto seen = Recorder::Of(WM_INPUTLANGCHANGE);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].window, m_w);
}

TEST(KeyboardLayout, KeyScansOfTheUsLayout) {
  // The punctuation and digits a game's layout table is built from.
  const char* characters = "1234567890!@#$%^&*()-_=+[{]};:'\",<.>/?\\|`~";
  // The low byte is the key and 0x100 means Shift: '!' is 0x131, Shift with 0x31, the key of '1'.
  const int16_t expected[] = {0x31,  0x32,  0x33,  0x34,  0x35,  0x36,  0x37,  0x38,  0x39,  0x30,  0x131,
                              0x132, 0x133, 0x134, 0x135, 0x136, 0x137, 0x138, 0x139, 0x130, 0xBD,  0x1BD,
                              0xBB,  0x1BB, 0xDB,  0x1DB, 0xDD,  0x1DD, 0xBA,  0x1BA, 0xDE,  0x1DE, 0xBC,
                              0x1BC, 0xBE,  0x1BE, 0xBF,  0x1BF, 0xDC,  0x1DC, 0xC0,  0x1C0};
  ASSERT_EQ(std::strlen(characters), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < std::strlen(characters); ++i) {
    EXPECT_EQ(KeyScanForCharacter(static_cast<uint8_t>(characters[i])), expected[i]) << "character " << characters[i];
  }
  EXPECT_EQ(KeyScanForCharacter('a'), 0x41);
  EXPECT_EQ(KeyScanForCharacter('A'), 0x141);
  EXPECT_EQ(KeyScanForCharacter(' '), 0x20);
  // Enter keeps its own key, although 13 is also Control with M. Character 1 does go through
  // Control, marked by 0x200, with A (0x41).
  EXPECT_EQ(KeyScanForCharacter('\r'), 0x0D);
  EXPECT_EQ(KeyScanForCharacter(0x01), 0x241);
  EXPECT_EQ(KeyScanForCharacter(0xE9), -1);
}

TEST(KeyboardLayout, CharactersOfKeys) {
  struct Case {
    uint32_t vk;
    uint32_t plain;
  };
  // This lookup gives the unshifted character but letters in upper case, unlike CharacterForKey
  // below; 0 means the key types nothing.
  const Case cases[] = {{'A', 'A'},        {'1', '1'},        {VK_F1, 0},         {VK_LEFT, 0},
                        {VK_SHIFT, 0},     {VK_OEM_1, ';'},   {VK_OEM_7, '\''},   {VK_SPACE, ' '},
                        {VK_RETURN, '\r'}, {VK_NUMPAD5, '5'}, {VK_MULTIPLY, '*'}, {VK_ESCAPE, 0x1B}};
  for (const Case& c : cases) EXPECT_EQ(CharacterForVirtualKey(c.vk), c.plain) << "key " << c.vk;
  // The flags after the key are Shift, Control and Caps Lock. Shift and Caps Lock cancel out on a
  // letter.
  EXPECT_EQ(CharacterForKey('A', false, false, false), static_cast<uint32_t>('a'));
  EXPECT_EQ(CharacterForKey('A', true, false, false), static_cast<uint32_t>('A'));
  EXPECT_EQ(CharacterForKey('A', true, false, true), static_cast<uint32_t>('a'));
  EXPECT_EQ(CharacterForKey('1', false, false, true), static_cast<uint32_t>('1'));  // Caps Lock leaves digits
  EXPECT_EQ(CharacterForKey(VK_OEM_2, true, false, false), static_cast<uint32_t>('?'));
  // Control with a letter gives its low five bits: 0x43 becomes 3.
  EXPECT_EQ(CharacterForKey('C', false, true, false), 3u);
  EXPECT_EQ(CharacterForKey(VK_F5, true, false, false), 0u);
}

}  // namespace
