// The key code constants: 259 names in their order, the navigation and
// function keys on the window toolkit's codes, and their registration into
// the current globals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gk/widgets/wndtypes.h"
#include "iuplua5/iupluakeys.h"
#include "tests/iuplua5/bindingfixture.h"

namespace {

using Keys = std::vector<std::pair<std::string, int>>;

// The constants rebuilt from their description: the printable and control
// keys, the four names of each navigation key, the digits, the letters and
// the function keys.
Keys ExpectedKeys() {
  // The order of the pairs matters, since the test compares whole vectors. The blank at the end of
  // "K_semicolon " belongs to the expected name, and K_grave and K_quoteleft share one code.
  Keys keys = {{"K_exclam", '!'},      {"K_grave", '`'},       {"K_quotedbl", '"'},      {"K_numbersign", '#'},
               {"K_dollar", '$'},      {"K_percent", '%'},     {"K_ampersand", '&'},     {"K_apostrophe", '\''},
               {"K_parentleft", '('},  {"K_parentright", ')'}, {"K_asterisk", '*'},      {"K_plus", '+'},
               {"K_comma", ','},       {"K_minus", '-'},       {"K_period", '.'},        {"K_slash", '/'},
               {"K_colon", ':'},       {"K_semicolon ", ';'},  {"K_less", '<'},          {"K_equal", '='},
               {"K_greater", '>'},     {"K_question", '?'},    {"K_bracketleft", '['},   {"K_backslash", '\\'},
               {"K_bracketright", ']'}, {"K_circum", '^'},     {"K_underscore", '_'},    {"K_quoteleft", '`'},
               {"K_at", '@'},          {"K_braceleft", '{'},   {"K_bar", '|'},           {"K_braceright", '}'},
               {"K_tilde", '~'},       {"K_ESC", 27},          {"K_BS", 8},              {"K_PAUSE", 326},
               {"K_CR", 13},           {"K_sCR", 270},         {"K_SP", ' '},            {"K_sSP", 464},
               {"K_cSP", 465},         {"K_TAB", 9},           {"K_sTAB", 271},          {"K_cTAB", 404},
               {"K_mTAB", 421}};
  // The plain code of a key, then the codes of its names with the prefixes s, c and m.
  struct Navigation {
    const char* name;
    int plain, s, c, m;
  };
  const Navigation navigation[] = {
      {"HOME", KEY_HOME, 456, 375, 407},  {"UP", KEY_UP, 457, 397, 408},        {"PGUP", KEY_PAGEUP, 458, 388, 409},
      {"LEFT", KEY_LEFT, 459, 371, 411},  {"RIGHT", KEY_RIGHT, 460, 372, 413},  {"END", KEY_END, 461, 373, 415},
      {"DOWN", KEY_DOWN, 462, 401, 416},  {"PGDN", KEY_PAGEDOWN, 463, 374, 417}, {"INS", KEY_INSERT, 466, 402, 418},
      {"DEL", KEY_DELETE, 467, 403, 419},
  };
  // The four names of one key stand next to each other before the next key begins: K_HOME,
  // K_sHOME, K_cHOME, K_mHOME, K_UP and so on.
  for (const Navigation& n : navigation) {
    keys.push_back({std::string("K_") + n.name, n.plain});
    keys.push_back({std::string("K_s") + n.name, n.s});
    keys.push_back({std::string("K_c") + n.name, n.c});
    keys.push_back({std::string("K_m") + n.name, n.m});
  }
  keys.push_back({"K_MIDDLE", 332});
  keys.push_back({"K_cMIDDLE", 399});
  // Indexed by digit. The codes follow the order 1 to 9 and then 0, so K_m1 is 376 and K_m9 is
  // 384, while K_m0 is 385 and breaks a simple sum of base and digit.
  const int altDigits[] = {385, 376, 377, 378, 379, 380, 381, 382, 383, 384};
  for (int d = 0; d < 10; ++d) {
    keys.push_back({"K_" + std::to_string(d), '0' + d});
    keys.push_back({"K_m" + std::to_string(d), altDigits[d]});
  }
  // The PC keyboard's scan codes of the letter keys, row by row.
  const std::string rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // The scan code of the first key in each row; the letter's place in its row is added to it.
  const int rowStart[] = {16, 30, 44};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Each letter occurs in exactly one row, so the loop sets this once. Q is at place 0 of the
    // first row and gets 16, which makes K_mQ 256 + 16 = 272.
    int scan = 0;
    for (int r = 0; r < 3; ++r)
      if (const size_t at = rows[r].find(letter); at != std::string::npos) scan = rowStart[r] + static_cast<int>(at);
    const std::string upper(1, letter), lower(1, static_cast<char>(letter - 'A' + 'a'));
    keys.push_back({"K_" + upper, letter});
    keys.push_back({"K_" + lower, lower[0]});
    // The control codes 1 to 26: K_cA is 1 and K_cZ is 26.
    keys.push_back({"K_c" + upper, letter - 'A' + 1});
    keys.push_back({"K_m" + upper, 256 + scan});
  }
  for (int f = 1; f <= 12; ++f) {
    const std::string n = "F" + std::to_string(f);
    keys.push_back({"K_" + n, 3951 + f});
    // F11 and F12 do not continue the runs of F1 to F10, hence two formulas. K_sF1 to K_sF10 are
    // 340 to 349, but K_sF11 is 391; K_mF12 is 384 + 12 = 396.
    keys.push_back({"K_s" + n, f <= 10 ? 339 + f : 380 + f});
    keys.push_back({"K_c" + n, f <= 10 ? 349 + f : 382 + f});
    keys.push_back({"K_m" + n, f <= 10 ? 359 + f : 384 + f});
  }
  return keys;
}

TEST(KeyConstants, TwoHundredFiftyNineNamesInTheirOrder) {
  Keys actual;
  // The table has no count: an entry with a null name ends it.
  for (const IupluaKey* key = iupluaKeys(); key->name; ++key) actual.push_back({key->name, key->code});
  const Keys expected = ExpectedKeys();
  // Checks the rebuilt list itself: 45 fixed names, 40 of navigation keys, 2 of the middle key, 20
  // of digits, 104 of letters and 48 of function keys.
  ASSERT_EQ(expected.size(), 259u);
  EXPECT_EQ(actual, expected);
}

class KeyRegistration : public bindingtest::BindingTest {};

TEST_F(KeyRegistration, TheConstantsAreNumbersOfTheTableIup) {
  EXPECT_EQ(Run("return iup.K_F1, iup.K_sF1, iup.K_grave, iup.K_quoteleft, iup.K_mQ, iup.K_cZ, iup.K_mF12"),
            "3952 340 96 96 272 26 396");
  // The name with the blank can be reached only with brackets. The same name without it is nil,
  // and so is K_F1 as a plain global, because the constants go into the table iup.
  EXPECT_EQ(Run("return iup['K_semicolon '], iup.K_semicolon, K_F1"), "59 nil nil");
  // Table keys are unique, so a name registered twice would lower this count and an additional K_
  // name would raise it.
  EXPECT_EQ(Run("local n = 0 for k, v in pairs(iup) do if k:sub(1, 2) == 'K_' then n = n + 1 end end return n"),
            "259");
}

}  // namespace
