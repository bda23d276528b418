// The callback handlers: every registered name forwards its callback to
// iup.callbackhandler with the short name, the element's object and the
// values, and reads the answer as the callback's result; the matrix colour
// handlers fill their four slots; elements and states the binding does not
// know never reach Lua.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iuplua5/iupluacallbacks.h"
#include "tests/iuplua5/bindingfixture.h"

namespace {

using bindingtest::BindingTest;
using testing::ElementsAre;
using testing::HasSubstr;

// One handler as the binding's description gives it: the element kinds it
// is registered for, the short name, and what is pushed after the object.
struct Expected {
  // Element kinds separated by blanks; each is joined to the callback with an underscore to give a
  // registered name, as "tree" and "help_cb" give "tree_help_cb".
  const char* prefixes;
  const char* callback;
  // One letter for each value, in the order it is pushed; empty when only the object is passed.
  const char* kinds;  // n int, f float, d double, s text, e element, r reference
};

const char* const kFourteenFocus = "button canvas cbox dialog item list matrix multiline navmap radio tabs text toggle tree";
const char* const kFourteenWindow =
    "button canvas cbox dialog label matrix modelview multiline progressbar radar tabs text toggle tree";
const char* const kNineDrag = "button canvas label list matrix modelview multiline text tree";

// The full list of handlers but for the two matrix colour ones. The first test compares it with
// the registered names, so a handler added to or removed from the binding needs the same change
// here. A callback whose values differ by kind has several rows, as begindrag_cb, which has an int
// for list and tree and nothing for button, canvas and label.
const Expected kExpected[] = {
    {"button canvas cbox dialog item list matrix menu multiline navmap radio submenu tabs text toggle tree", "help_cb",
     ""},
    {kFourteenFocus, "getfocus_cb", ""},
    {kFourteenFocus, "killfocus_cb", "e"},
    {kFourteenFocus, "k_any", "n"},
    {kFourteenWindow, "enterwindow_cb", ""},
    {kFourteenWindow, "leavewindow_cb", ""},
    {"navmap", "click_cb", "ns"},
    {"navmap", "mouseover_cb", "ns"},
    {"navmap matrix", "enteritem_cb", "nn"},
    {"navmap matrix", "leaveitem_cb", "nn"},
    {"tree", "branchopen_cb", "n"},
    {"tree", "branchclose_cb", "n"},
    {"tree", "executeleaf_cb", "n"},
    {"tree", "showrename_cb", "n"},
    {"tree", "rightclick_cb", "n"},
    {"tree", "selection_cb", "nn"},
    {"tree", "rename_cb", "ns"},
    {"tree", "renamenode_cb", "ns"},
    {kNineDrag, "querycontinuedrag_cb", "nn"},
    {kNineDrag, "givefeedback_cb", "n"},
    {kNineDrag, "dragresult_cb", "n"},
    {kNineDrag, "dragleave_cb", ""},
    {"list tree", "begindrag_cb", "n"},
    {"button canvas label", "begindrag_cb", ""},
    {kNineDrag, "dragover_cb", "ddnn"},
    {kNineDrag, "dragenter_cb", "rddnn"},
    {kNineDrag, "drop_cb", "rddnn"},
    {"button item", "action", ""},
    {"toggle", "action", "n"},
    {"text multiline", "action", "ns"},
    {"list", "action", "snn"},
    {"list text multiline", "caret_cb", "nn"},
    {"list", "edit_cb", "ns"},
    {"item", "highlight_cb", ""},
    {"menu submenu", "open_cb", ""},
    {"menu submenu", "menuclose_cb", ""},
    {"button canvas dialog frame label", "anim_cb", "n"},
    {"dialog", "hide_cb", ""},
    {"dialog", "show_cb", "n"},
    {"dialog", "close_cb", ""},
    {"dialog canvas", "dropfiles_cb", "snnn"},
    {"dialog", "trayclick_cb", "nnn"},
    {"dialog", "beginpan_cb", "ffff"},
    {"dialog", "trackpan_cb", "ffff"},
    {"dialog", "endpan_cb", "ffff"},
    {"canvas", "scroll_cb", "nnn"},
    {"canvas", "wom_cb", "n"},
    {"timer", "action_cb", ""},
    // The game controls' bindings.
    {"tabs", "tabchange_cb", "ee"},
    {"joystick canvas cbox", "action", "nn"},
    {"matrix", "action", "nnnns"},
    {"matrix", "mousemove_cb", "nn"},
    {"matrix canvas button cbox", "button_cb", "nnnns"},
    {"matrix", "value_cb", "nn"},
    {"matrix", "dropcheck_cb", "nn"},
    {"matrix", "scroll_cb", "nn"},
    {"matrix", "dropselect_cb", "nnesnn"},
    {"matrix", "draw_cb", "nnnnnn"},
    {"matrix", "edition_cb", "nnn"},
    {"matrix", "value_edit_cb", "nns"},
    {"matrix", "click_cb", "nns"},
    {"cbox canvas", "resize_cb", "nn"},
    {"cbox canvas", "wheel_cb", "fnns"},
    {"cbox canvas dialog", "map_cb", ""},
    {"cbox canvas", "motion_cb", "nns"},
    {"cbox canvas", "keypress_cb", "nn"},
};

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Holds one bound button whose object is labelled 'obj', the word that stands for it in the
// recorded calls. Tests raise handlers on it whatever kind the handler's name mentions.
class Callbacks : public BindingTest {
 protected:
  Callbacks() {
    element = Bound(IupButton("b", nullptr));
    SetObject(element, "{label = 'obj'}");
    other = IupLabel("other");
    // luaL_ref pops the string and keeps it in the registry; the number it returns is what an 'r'
    // value carries, and the recording shows the string itself.
    lua_pushliteral(L, "dragged");
    reference = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  // Typical values of the kinds and what the recording shows of them.
  void Typical(const char* kinds, std::vector<Ivalue>* values, std::string* shown) {
    // The position n goes into the numbers so that swapped values show. For "rddnn" the text is
    // 'dragged' 1.25 2.25 10 11: the doubles stand at positions 1 and 2, the ints at 3 and 4. The
    // fractions .5 and .25 are exact in binary, so Lua prints them without rounding noise.
    int n = 0;
    for (const char* k = kinds; *k; ++k, ++n) {
      switch (*k) {
        case 'n':
          values->push_back(Ivalue::Int(7 + n));
          *shown += " " + std::to_string(7 + n);
          break;
        case 'f':
          values->push_back(Ivalue::Float(1.5f + n));
          *shown += " " + std::to_string(n + 1) + ".5";
          break;
        case 'd':
          values->push_back(Ivalue::Double(0.25 + n));
          *shown += " " + std::to_string(n) + ".25";
          break;
        case 's':
          values->push_back(Ivalue::String("abc"));
          *shown += " 'abc'";
          break;
        case 'e':
          values->push_back(Ivalue::Element(other));
          *shown += " handle";
          break;
        case 'r':
          values->push_back(Ivalue::Reference(reference));
          *shown += " 'dragged'";
          break;
      }
    }
  }

  // Calls the handler on the member element, so a test that wants another target assigns that
  // member first. A missing handler is reported and answered with 0 instead of being called, since
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  int Raise(const char* name, std::initializer_list<Ivalue> values) {
    Icallback handler = iupluaFindHandler(name);
    EXPECT_NE(handler, nullptr) << name;
    if (!handler) return 0;
    const std::vector<Ivalue> args(values);
    return handler(element, args);
  }

  Ihandle* element;
  Ihandle* other;
  int reference;
};

TEST_F(Callbacks, EveryRegisteredNameForwardsItsShortNameObjectAndValues) {
  std::vector<std::string> expectedNames;
  for (const Expected& row : kExpected) {
    std::vector<Ivalue> values;
    std::string shown;
    Typical(row.kinds, &values, &shown);
    for (const std::string& prefix : Words(row.prefixes)) {
      const std::string name = prefix + "_" + row.callback;
      expectedNames.push_back(name);
      Icallback handler = iupluaFindHandler(name.c_str());
      ASSERT_NE(handler, nullptr) << name;
      EXPECT_EQ(handler(element, values), IUP_DEFAULT) << name;
      // Taking the calls empties the list, so each name must have produced exactly one line. For
      // navmap_click_cb it reads "click_cb obj 7 'abc'".
      EXPECT_THAT(TakeCalls(), ElementsAre(std::string(row.callback) + " obj" + shown)) << name;
    }
  }
  // The colour handlers are raised in a test of their own.
  expectedNames.push_back("matrix_bgcolor_cb");
  expectedNames.push_back("matrix_fgcolor_cb");
  std::vector<std::string> registered;
  for (const IupluaHandlerName& entry : iupluaHandlerNames()) registered.push_back(entry.name);
  // Both lists are sorted because the order of registration does not matter. They stay vectors, so
  // a name registered twice would still make them differ.
  std::sort(registered.begin(), registered.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(registered, expectedNames);
  EXPECT_TRUE(TakeErrors().empty());
}

// Compares function pointers: kinds share a handler when the values match, and differ when they do
// not, as button_action has no value and toggle_action has an int. A null name finds nothing.
TEST_F(Callbacks, HandlersWithOneArgumentListShareOneFunction) {
  EXPECT_EQ(iupluaFindHandler("button_help_cb"), iupluaFindHandler("tree_help_cb"));
  EXPECT_EQ(iupluaFindHandler("text_action"), iupluaFindHandler("multiline_action"));
  EXPECT_NE(iupluaFindHandler("button_action"), iupluaFindHandler("toggle_action"));
  EXPECT_NE(iupluaFindHandler("list_begindrag_cb"), iupluaFindHandler("button_begindrag_cb"));
  EXPECT_EQ(iupluaFindHandler("button_dragover_cb"), iupluaFindHandler("text_dragover_cb"));
  EXPECT_NE(iupluaFindHandler("matrix_action"), iupluaFindHandler("joystick_action"));
  EXPECT_EQ(iupluaFindHandler("canvas_action"), iupluaFindHandler("joystick_action"));
  EXPECT_EQ(iupluaFindHandler(nullptr), nullptr);
}

TEST_F(Callbacks, RegistrationByPrefixReplacesEarlierEntries) {
  IupSetFunction("toggle_action", [](Ihandle*, std::span<const Ivalue>) { return 5; });
  // The count is the number of names of that kind. For toggle these are help, three for focus and
  // keys, two for entering and leaving the window, and action: 7.
  EXPECT_EQ(iupluaRegisterHandlers("toggle"), 7);
  EXPECT_EQ(IupGetFunction("toggle_action"), iupluaFindHandler("toggle_action"));
  EXPECT_EQ(iupluaRegisterHandlers("menu"), 3);  // not submenu's
  // A name with no function of its own gives the same function as "iup-default", which shows that
  // "menu" did not match inside "submenu".
  EXPECT_EQ(IupGetFunction("submenu_open_cb"), IupGetFunction("iup-default"));
  EXPECT_EQ(iupluaRegisterHandlers("nothing"), 0);
}

TEST_F(Callbacks, AnswersAreTheObjectMethodsResults) {
  // Methods are put on the object's table, where they give the answer while the call is still
  // recorded.
  EXPECT_EQ(Run("local o = iup.iupGetTable(_element) "
                "o.k_any = function(self, c) return c + 1 end "
                "o.action = function(self, c, text) return text end"),
            "");
  EXPECT_EQ(Raise("button_k_any", {Ivalue::Int(7)}), 8);
  // The method returns its text, and an answer that is a numeric string counts as a number: '0x10'
  // gives 16.
  EXPECT_EQ(Raise("text_action", {Ivalue::Int(65), Ivalue::String("0x10")}), 16);
  // A null text reaches Lua as nil, which answers the default.
  EXPECT_EQ(Raise("text_action", {Ivalue::Int(65), Ivalue::String(nullptr)}), IUP_DEFAULT);
  EXPECT_THAT(TakeCalls(), ElementsAre("k_any obj 7", "action obj 65 '0x10'", "action obj 65 nil"));
}

TEST_F(Callbacks, ANullStatusReachesLuaAsNil) {
  EXPECT_EQ(Raise("cbox_wheel_cb", {Ivalue::Float(-1.0f), Ivalue::Int(3), Ivalue::Int(4), Ivalue::String(nullptr)}),
            IUP_DEFAULT);
  EXPECT_EQ(Raise("canvas_motion_cb", {Ivalue::Int(3), Ivalue::Int(4), Ivalue::String(nullptr)}), IUP_DEFAULT);
  // A null element becomes nil in the same way as a null text does, and the element before it
  // still arrives as a handle.
  EXPECT_EQ(Raise("tabs_tabchange_cb", {Ivalue::Element(other), Ivalue::Element(nullptr)}), IUP_DEFAULT);
  EXPECT_THAT(TakeCalls(), ElementsAre("wheel_cb obj -1 3 4 nil", "motion_cb obj 3 4 nil", "tabchange_cb obj handle nil"));
}

TEST_F(Callbacks, AnElementWithoutObjectStillCallsWithNil) {
  // The new button has the state but no object yet. Binding nil afterwards leaves "0" as its
  // object attribute, and both cases pass nil as the object.
  element = Bound(IupButton("plain", nullptr));
  EXPECT_EQ(Raise("button_getfocus_cb", {}), IUP_DEFAULT);
  SetObject(element, "nil");
  EXPECT_STREQ(IupGetAttribute(element, "iuplua_object_table"), "0");
  EXPECT_EQ(Raise("button_killfocus_cb", {Ivalue::Element(nullptr)}), IUP_DEFAULT);
  EXPECT_THAT(TakeCalls(), ElementsAre("getfocus_cb nil", "killfocus_cb nil nil"));
}

// A handler reached through another kind's name, or given values the
// callback does not have, pushes nil where a value is missing or of another
// kind; extra values are not pushed.
TEST_F(Callbacks, MissingOrMismatchedValuesReachLuaAsNil) {
  EXPECT_EQ(Raise("text_action", {}), IUP_DEFAULT);
  // A float in the place of an int is still a number and arrives as 2.5; an int in the place of a
  // text becomes nil.
  EXPECT_EQ(Raise("text_action", {Ivalue::Float(2.5f), Ivalue::Int(3)}), IUP_DEFAULT);
  // The drop handler takes five values. An int is not accepted as a reference even when its number
  // is a valid one, a reference is not accepted as a double, and the last three are missing, so
  // all five are nil.
  EXPECT_EQ(Raise("tree_drop_cb", {Ivalue::Int(reference), Ivalue::Reference(0)}), IUP_DEFAULT);
  EXPECT_EQ(Raise("button_help_cb", {Ivalue::Int(1), Ivalue::String("x")}), IUP_DEFAULT);
  EXPECT_THAT(TakeCalls(), ElementsAre("action obj nil nil", "action obj 2.5 nil", "drop_cb obj nil nil nil nil nil",
                                       "help_cb obj"));
}

// Covers three ways to have no usable state: no state attribute, an attribute holding an ordinary
// text, and no element at all. Each gives the default and records nothing.
TEST_F(Callbacks, ElementsAndStatesOutsideTheBindingNeverReachLua) {
  const char* const notAState = "a script's text";
  Ihandle* plain = IupButton("plain", nullptr);  // made outside the binding
  Ihandle* forged = IupButton("forged", nullptr);
  IupSetAttribute(forged, "lua5_state_context", notAState);
  Icallback handler = iupluaFindHandler("button_action");
  EXPECT_EQ(handler(plain, {}), IUP_DEFAULT);
  EXPECT_EQ(handler(forged, {}), IUP_DEFAULT);
  EXPECT_EQ(handler(nullptr, {}), IUP_DEFAULT);
  EXPECT_TRUE(TakeCalls().empty());
}

// During or after the binding's close the table iup is gone: nothing is
// called. A missing callbackhandler is a Lua error the message handler sees.
TEST_F(Callbacks, AMissingTableIupOrCallbackHandler) {
  const int top = lua_gettop(L);
  for (const char* setting : {"iup = nil", "iup = 5"}) {
    // The chunk keeps the real table in _saved on the first pass; on the second, "_saved or iup"
    // finds it there already and so does not lose it to the nil left by the first.
    EXPECT_EQ(Run("_saved = _saved or iup " + std::string(setting)), "");
    EXPECT_EQ(Raise("button_action", {}), IUP_DEFAULT) << setting;
    EXPECT_EQ(lua_gettop(L), top);
  }
  // The table must be back before TakeErrors, which reads its list from the global iup. The error
  // answer -3 then comes out as IUP_CLOSE.
  EXPECT_EQ(Run("iup = _saved iup.callbackhandler = nil iup.erroranswer = -3"), "");
  EXPECT_EQ(Raise("button_action", {}), IUP_CLOSE);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("attempt to call")));
  // The failed call must leave the Lua stack as high as it was before the loop.
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(Callbacks, AnErrorInACallbackReachesTheMessageHandlerWhoseAnswerCounts) {
  EXPECT_EQ(Run("iup.iupGetTable(_element).action = function() error('boom') end"), "");
  struct Case {
    const char* answer;
    int result;
  };
  // The message handler's answer is read like a callback's: nil gives the default, the string '-1'
  // counts as a number, and -3.5 is cut to -3, which is IUP_CLOSE.
  for (const Case& c : {Case{"nil", IUP_DEFAULT}, Case{"'-1'", IUP_IGNORE}, Case{"-3.5", IUP_CLOSE}}) {
    EXPECT_EQ(Run(std::string("iup.erroranswer = ") + c.answer), "");
    EXPECT_EQ(Raise("button_action", {}), c.result) << c.answer;
    EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("boom"))) << c.answer;
  }
}

TEST_F(Callbacks, MatrixColoursFromFiveAnswers) {
  struct Case {
    const char* answers;
    int result;
    std::vector<uint32_t> colours;
  };
  const std::vector<uint32_t> untouched = {101, 102, 103, 104};
  // The last five answers count: four colours, then the status. Seven answers 0 to 6 thus give
  // colours 2, 3, 4, 5 and status 6. A status of -1, '-1' or nil, or fewer than five answers,
  // gives IUP_IGNORE and writes no colour. Answers that are not numbers, such as true or a table,
  // become 0, and fractions are cut, so 255.9 gives 255 and -0.5 gives 0.
  const Case cases[] = {
      {"10, 20, 30, 40, -2", IUP_DEFAULT, {10, 20, 30, 40}},
      {"10, 20, 30, 40, 'any'", IUP_DEFAULT, {10, 20, 30, 40}},
      {"0, 1, 2, 3, 4, 5, 6", IUP_DEFAULT, {2, 3, 4, 5}},
      {"'7', '0x10', true, {}, 0", IUP_DEFAULT, {7, 16, 0, 0}},
      {"255.9, -0.5, 8, 9, -2", IUP_DEFAULT, {255, 0, 8, 9}},
      {"10, 20, 30, 40, -1", IUP_IGNORE, untouched},
      {"10, 20, 30, 40, '-1'", IUP_IGNORE, untouched},
      {"10, 20, 30, 40, nil", IUP_IGNORE, untouched},
      {"", IUP_IGNORE, untouched},
      {"1, 2, -2", IUP_IGNORE, untouched},
  };
  for (const char* name : {"matrix_bgcolor_cb", "matrix_fgcolor_cb"}) {
    for (const Case& c : cases) {
      // name + 7 skips "matrix_", leaving the method's short name, such as "bgcolor_cb".
      EXPECT_EQ(Run(std::string("iup.iupGetTable(_element).") + (name + 7) + " = function() return " + c.answers +
                    " end"),
                "");
      // Starting values that no case answers with, so a slot that was not written can be told from
      // one that was.
      uint32_t colours[4] = {101, 102, 103, 104};
      const int top = lua_gettop(L);
      EXPECT_EQ(Raise(name, {Ivalue::Int(3), Ivalue::Int(4), Ivalue::OutInt(&colours[0]),
                             Ivalue::OutInt(&colours[1]), Ivalue::OutInt(&colours[2]), Ivalue::OutInt(&colours[3])}),
                c.result)
          << name << " " << c.answers;
      EXPECT_EQ(std::vector<uint32_t>(colours, colours + 4), c.colours) << name << " " << c.answers;
      EXPECT_EQ(lua_gettop(L), top);
      // Only the two ints appear in the recording: the four slots are for the results and are not
      // passed to Lua.
      EXPECT_THAT(TakeCalls(), ElementsAre(std::string(name + 7) + " obj 3 4"));
    }
  }
}

// An error in a colour handler leaves the message handler's one answer:
// never five values.
TEST_F(Callbacks, AFailingColourHandlerLeavesTheColours) {
  // The answer 5 would be an accepted status after four colours, but alone it is one value where
  // five are needed, so the result is IUP_IGNORE and the slots keep 1 to 4.
  EXPECT_EQ(Run("iup.erroranswer = 5 iup.iupGetTable(_element).bgcolor_cb = function() error('no colour') end"), "");
  uint32_t colours[4] = {1, 2, 3, 4};
  EXPECT_EQ(Raise("matrix_bgcolor_cb", {Ivalue::Int(1), Ivalue::Int(1), Ivalue::OutInt(&colours[0]),
                                        Ivalue::OutInt(&colours[1]), Ivalue::OutInt(&colours[2]),
                                        Ivalue::OutInt(&colours[3])}),
            IUP_IGNORE);
  EXPECT_EQ(std::vector<uint32_t>(colours, colours + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("no colour")));
}

}  // namespace
