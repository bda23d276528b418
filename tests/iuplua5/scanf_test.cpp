// iup.Scanf: the format's fields, the defaults shown, the read-back of the
// edited texts, and the formats refused before any dialog shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gk/runcontrol.h"
#include "iup/giupdialog.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "iuplua5/iupluascanf.h"
#include "tests/iuplua5/startupfixture.h"

namespace {

// Parsed fields are flattened into one string so that accepted and refused formats go through the
// same comparison. A format parsed into no fields would give an empty string, not "refused", so
// "Title only\n" must fail in the parser itself.
TEST(ScanfFormat, FieldsAndRefusals) {
  struct Case {
    const char* format;
    const char* fields;  // "prompt|max|width|conversion|printed" per field, or "refused"
  };
  // In "%20.10%s" the 20 is the maximum length and the 10 the width. The last column shows that
  // the printing conversion can differ from the one given: %lg prints with %g, %Lf with %f and %hs
  // with %s, while %hd and %ls stay as they are.
  const Case cases[] = {
      {"Title\nName:%20.10%s\n", "Name:|20|10|%s|%s"},
      {"T\nA%5.2%5.2f\nB %3.3%hd\nC%9.4%lg\nD%8.8%-+ #0x\n",
       "A|5|2|%5.2f|%5.2f B |3|3|%hd|%hd C|9|4|%lg|%g D|8|8|%-+ #0x|%-+ #0x"},
      {"T\nA%1.1%Lf\nB%2.2%li\nC%3.3%hs\nD%4.4%ls\n", "A|1|1|%Lf|%f B|2|2|%li|%i C|3|3|%hs|%s D|4|4|%ls|%s"},
      {"Title only\n", "refused"},
      {"no newline at all", "refused"},
      {"T\nA%5.2%d", "refused"},                 // the field's line has no newline
      {"T\nA%5.2%d %s\n", "refused"},            // two conversions
      {"T\nA%5.2%n\n", "refused"},               // no such letter
      {"T\nA%5.2%c\n", "refused"},
      {"T\nA%5.2%*d\n", "refused"},
      {"T\nA%5.2%Ld\n", "refused"},              // L with an integer
      {"T\nA%5.2%hf\n", "refused"},              // h with a floating letter
      {"T\nA%5.2%d\nB\n", "refused"},            // the second line lacks its %
      {"T\nA%5%d\n", "refused"},                 // one size
      {"T\nA%-5.2%d\n", "refused"},              // a negative length
      {"T\nA%99999.2%d\n", "refused"},           // past the largest field
      {"T\nA%5.2%999999999d\n", "refused"},      // past the largest width
      {"T\nA%5.2\n", "refused"},                 // no conversion
      {"T\nA%5.2%-----------------------------------d\n", "refused"},  // longer than 31
  };
  for (const Case& c : cases) {
    const auto format = ParseScanfFormat(c.format);
    std::string seen;
    if (!format) {
      seen = "refused";
    } else {
      // Fields are joined by one space, and a prompt keeps its own trailing blank, so "B %3.3%hd"
      // appears as "B |3|3|%hd|%hd".
      for (const ScanfField& f : format->fields) {
        if (!seen.empty()) seen += " ";
        seen += f.prompt + "|" + std::to_string(f.maxLength) + "|" + std::to_string(f.width) + "|" + f.conversion +
                "|" + f.printed;
      }
    }
    EXPECT_EQ(seen, c.fields) << c.format;
  }
}

// Defaults arrive as doubles and are converted to the field's type before printing; only then is
// the text cut to the maximum length.
TEST(ScanfFormat, DefaultsAreFormattedAndCut) {
  struct Case {
    const char* line;
    double value;
    const char* shown;
  };
  // 3.9 loses its fraction, 70000 wraps to 70000 - 65536 = 4464 in 16 bits, and 1e12 stops at the
  // largest 32-bit integer. The .5 width of the field never pads the text; the blank in " 1.00"
  // comes from the 5 in %5.2f.
  const Case cases[] = {
      {"T\nA%20.5%d\n", 3.9, "3"},          {"T\nA%20.5%5.2f\n", 1, " 1.00"},
      {"T\nA%20.5%hd\n", 70000, "4464"},    {"T\nA%20.5%d\n", 1e12, "2147483647"},
      {"T\nA%20.5%x\n", 255, "ff"},         {"T\nA%20.5%f\n", 0.1, "0.100000"},
      {"T\nA%20.5%.10f\n", 0.1, "0.1000000015"},  // rounded to a float first
      {"T\nA%20.5%.10lf\n", 0.1, "0.1000000000"},
      {"T\nA%3.5%d\n", 123456, "123"},      // cut at the maximum length
      {"T\nA%0.5%d\n", 7, ""},
      // A 16-bit field shows a negative default in its own 16 bits.
      {"T\nA%20.5%hu\n", -1, "65535"},     {"T\nA%20.5%hx\n", -1, "ffff"},
      {"T\nA%20.5%ho\n", -1, "177777"},    {"T\nA%20.5%hX\n", -32768, "8000"},
      {"T\nA%5.5%hu\n", -1, "65535"},      {"T\nA%20.5%hd\n", -1, "-1"},
      {"T\nA%20.5%u\n", -1, "4294967295"}, {"T\nA%20.5%lx\n", -1, "ffffffff"},
  };
  for (const Case& c : cases) {
    const auto format = ParseScanfFormat(c.line);
    // The assertion ends the test here, because the next line dereferences the parsed format.
    ASSERT_TRUE(format) << c.line;
    EXPECT_EQ(ScanfFormatNumber(format->fields[0], c.value), c.shown) << c.line;
  }
  // The first field cuts at 4 characters. The second pads "ab" on the right to 6, which its
  // maximum of 9 leaves whole.
  const auto text = ParseScanfFormat("T\nA%4.4%s\nB%9.4%-6s\n");
  ASSERT_TRUE(text);
  EXPECT_EQ(ScanfFormatString(text->fields[0], "abcdef"), "abcd");
  EXPECT_EQ(ScanfFormatString(text->fields[1], "ab"), "ab    ");
}

// Results are compared as the text Lua makes of the pushed value, so numbers and strings share one
// table.
TEST(ScanfFormat, EditedTextsReadBack) {
  struct Case {
    const char* line;
    const char* text;
    const char* value;
  };
  // Text is read up to the first character that does not fit: %d takes only the 0 of "0x10", while
  // %i sees the prefix and gives 16. Hex 11170 is 70000, which wraps to 4464 in 16 bits. %f passes
  // through a float, hence 1.1000000238419, where %lf keeps 1.1.
  const Case cases[] = {
      {"%d", "42", "42"},     {"%d", "0x10", "0"},   {"%i", "0x10", "16"},  {"%i", "010", "8"},
      {"%i", "ff", "0"},      {"%x", "ff", "255"},   {"%X", "FF", "255"},   {"%x", "0xff", "255"},
      {"%x", "-ff", "-255"},  {"%x", "ffffffff", "-1"}, {"%x", "zz", "0"},  {"%hx", "ffff", "-1"},
      {"%hx", "11170", "4464"}, {"%lx", "10", "16"}, {"%o", "10", "8"},    {"%o", "010", "8"},
      {"%o", "9", "0"},       {"%ho", "177777", "-1"}, {"%lo", "777", "511"},
      {"%hd", "70000", "4464"}, {"%ld", "-5", "-5"},
      {"%f", "1.1", "1.1000000238419"}, {"%lf", "1.1", "1.1"}, {"%Lg", "2.5", "2.5"},  {"%f", "x", "0"},
      {"%d", "", "0"},        {"%s", "as typed", "as typed"},
  };
  // A bare state without libraries is enough, since only its stack is used.
  lua_State* L = luaL_newstate();
  for (const Case& c : cases) {
    const auto format = ParseScanfFormat(std::string("T\nA%20.5") + c.line + "\n");
    ASSERT_TRUE(format) << c.line;
    ScanfPushValue(L, format->fields[0], c.text);
    // The string belongs to the value on the stack, so it is compared before the pop.
    EXPECT_STREQ(lua_tostring(L, -1), c.value) << c.line << " " << c.text;
    lua_pop(L, 1);
  }
  lua_close(L);
}

// Kept at file scope because the popup loop hook receives only its LoopLeave and has no way to
// reach the fixture.
std::function<void()> g_user;
int g_shown = 0;

// Stands in for the popup's event loop: it counts the dialog, plays the prepared input once and
// returns, so no test waits for a real user.
void ActAsUser(const LoopLeave*) {
  ++g_shown;
  if (g_user) g_user();
}

class Scanf : public startuptest::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    Open();
    // The previous loop is kept so that TearDown can put it back for other tests.
    m_before = koSetPopupLoop(ActAsUser);
    g_shown = 0;
  }
  void TearDown() override {
    koSetPopupLoop(m_before);
    // The stored action holds a pointer to a vector local to the test body, which is gone by now.
    g_user = nullptr;
    StartupTest::TearDown();
  }
  // The form's text fields, in order.
  static std::vector<Ihandle*> Fields() {
    std::vector<Ihandle*> texts;
    Ihandle* ok = IupGetHandle("iupDataEntryOkButton");
    // The walk starts at the dialog that owns the OK button and goes breadth first, so texts at
    // the same depth come out in their sibling order. Without that button the queue holds a single
    // null, which is skipped, and the result is empty.
    std::vector<Ihandle*> todo{ok ? IupGetDialog(ok) : nullptr};
    while (!todo.empty()) {
      Ihandle* e = todo.front();
      todo.erase(todo.begin());
      if (!e) continue;
      if (e->type == TEXT_) texts.push_back(e);
      for (Ihandle* c = e->firstchild; c; c = c->brother) todo.push_back(c);
    }
    return texts;
  }
  // Answers the form: records the texts shown, types the new ones given,
  // then presses Enter (OK) or Escape (Cancel).
  void Answer(std::vector<std::string>* shown, std::vector<std::string> typed, int key) {
    // The typed texts are captured by value because this runs later, inside iup.Scanf, after
    // Answer has returned. The vector behind shown must outlive that call.
    g_user = [shown, typed, key] {
      const std::vector<Ihandle*> fields = Fields();
      for (size_t i = 0; i < fields.size(); ++i) {
        const char* value = IupGetAttribute(fields[i], "VALUE");
        // The default is recorded before it is overwritten. Fields beyond the end of typed keep
        // what they showed.
        shown->push_back(value ? value : "");
        if (i < typed.size()) IupStoreAttribute(fields[i], "VALUE", typed[i].c_str());
      }
      Ihandle* dialog = IupGetDialog(IupGetHandle("iupDataEntryOkButton"));
      auto* window = dynamic_cast<GiupDialog*>(dialog->native);
      ASSERT_NE(window, nullptr);
      window->HandleKey(key, 1, 0);
      window->HandleKey(key, 0, 0);
    };
  }
  KoPopupLoop m_before = nullptr;
};

TEST_F(Scanf, TheDefaultsShowAndTheEditedValuesComeBack) {
  std::vector<std::string> shown;
  Answer(&shown, {"xyz", "12", "2.5"}, KEY_ENTER);
  // The doubled backslash leaves \n for Lua to turn into a newline. Run gives the script's results
  // separated by spaces.
  EXPECT_EQ(Run("return iup.Scanf('Entry\\nName:%20.10%s\\nCount:%5.5%d\\nRate:%8.8%5.2f\\n', 'abc', 3.9, 1)"),
            "xyz 12 2.5");
  EXPECT_EQ(shown, (std::vector<std::string>{"abc", "3", " 1.00"}));
  EXPECT_EQ(g_shown, 1);
}

// A single form carries the whole table, so each default must survive printing and reading back
// beside its neighbours. For example, -300 shows as FED4 (65536 - 300 = 65236) in 16 bits and
// reads back as -300.
TEST_F(Scanf, EachIntegerFieldConfirmedUnchangedGivesItsDefaultBack) {
  struct Case {
    const char* field;  // "<max>.<width><conversion>"
    const char* value;  // the default, as Lua text
    const char* shown;
  };
  const Case cases[] = {
      {"12.6%d", "-1", "-1"},       {"12.6%i", "255", "255"},    {"12.6%u", "7", "7"},
      {"12.6%x", "255", "ff"},      {"12.6%X", "255", "FF"},     {"12.6%#x", "255", "0xff"},
      {"12.6%x", "-1", "ffffffff"}, {"12.6%lx", "4096", "1000"}, {"12.6%o", "8", "10"},
      {"12.6%#o", "8", "010"},      {"12.6%lo", "64", "100"},    {"12.6%hd", "-1", "-1"},
      {"12.6%hu", "-1", "65535"},   {"12.6%hx", "-1", "ffff"},   {"12.6%ho", "-1", "177777"},
      {"5.5%hu", "-1", "65535"},    {"12.6%ho", "8", "10"},      {"12.6%hX", "-300", "FED4"},
  };
  std::string format = "Every letter\\n", defaults, shownWant, back;
  for (const Case& c : cases) {
    format += std::string("F%") + c.field + "\\n";
    // Each default brings its own leading comma, so the list can follow the format literal
    // directly in the call.
    defaults += std::string(", ") + c.value;
    shownWant += std::string(shownWant.empty() ? "" : "|") + c.shown;
    back += std::string(back.empty() ? "" : " ") + c.value;
  }
  std::vector<std::string> shown;
  Answer(&shown, {}, KEY_ENTER);
  EXPECT_EQ(Run("return iup.Scanf('" + format + "'" + defaults + ")"), back);
  std::string shownSeen;
  for (const std::string& text : shown) shownSeen += (shownSeen.empty() ? "" : "|") + text;
  EXPECT_EQ(shownSeen, shownWant);
  EXPECT_EQ(g_shown, 1);
}

TEST_F(Scanf, CancelGivesNoValueAtAll) {
  std::vector<std::string> shown;
  Answer(&shown, {"changed"}, KEY_ESCAPE);
  // Counting with select tells no results apart from a single nil; the text typed before Escape is
  // dropped.
  EXPECT_EQ(Run("return select('#', iup.Scanf('T\\nName:%20.10%s\\n', 'abc'))"), "0");
  EXPECT_EQ(g_shown, 1);
}

TEST_F(Scanf, UnusableFormatsEndBeforeAnyDialog) {
  // The number 12 is accepted as a format string and then refused like the others: no results and
  // no error.
  for (const char* format : {"'Title only\\n'", "'T\\nA%5.5%d %s\\n'", "'T\\nA%5.5%n\\n'", "12"})
    EXPECT_EQ(Run(std::string("return select('#', iup.Scanf(") + format + ", 1, 2))"), "0") << format;
  EXPECT_EQ(g_shown, 0);
  // An argument that is neither string nor number, or none at all, raises an error instead. Only
  // the end of the message is matched, as other text precedes it.
  for (const char* format : {"{}", "nil", "true", ""})
    EXPECT_THAT(Run(std::string("iup.Scanf(") + format + ")"),
                testing::EndsWith(": IupScanf: incorrect arguments to function"))
        << format;
}

TEST_F(Scanf, StringFieldsTakeNumbersAndIgnoreOtherDefaults) {
  std::vector<std::string> shown;
  Answer(&shown, {}, KEY_ENTER);
  // The number 12.5 becomes text, the table leaves its field empty, and 'x' counts as 0 in a %d
  // field. The empty middle result is why two spaces stand side by side.
  EXPECT_EQ(Run("return iup.Scanf('T\\nA%9.5%s\\nB%9.5%s\\nC%9.5%d\\n', 12.5, {}, 'x')"), "12.5  0");
  EXPECT_EQ(shown, (std::vector<std::string>{"12.5", "", "0"}));
}

}  // namespace
