// The toolkit's start-up, close and reset in a Lua state, and the general
// functions of the table iup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>
#include <set>
#include <string>

#include "client/session/sessionscript.h"
#include "gk/runcontrol.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/uidispatch.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/giupdialog.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "kes_testpaths.h"
#include "lua/scriptlibraries.h"
#include "tests/iuplua5/startupfixture.h"

namespace {

using startuptest::StartupTest;

// The general functions of iup, written out here as the scripts know them.
const char* const kFunctions[] = {"Append",
                                  "Destroy",
                                  "Detach",
                                  "Flush",
                                  "Version",
                                  "GetAttribute",
                                  "GetAttributeData",
                                  "GetAttributes",
                                  "GetDialog",
                                  "GetFocus",
                                  "GetCapture",
                                  "GetType",
                                  "GetGlobal",
                                  "GetHandle",
                                  "GetLanguage",
                                  "GetName",
                                  "Help",
                                  "Hide",
                                  "Load",
                                  "LoopStep",
                                  "MainLoop",
                                  "Map",
                                  "MapFont",
                                  "Message",
                                  "GetText",
                                  "NextField",
                                  "Popup",
                                  "PreviousField",
                                  "SetAttribute",
                                  "SetAttributes",
                                  "isbutton1",
                                  "isbutton2",
                                  "isbutton3",
                                  "isshift",
                                  "iscontrol",
                                  "isdouble",
                                  "GetParent",
                                  "SetOwner",
                                  "GetNextChild",
                                  "VersionNumber",
                                  "GetBrother",
                                  "SetFocus",
                                  "SetCapture",
                                  "ReleaseCapture",
                                  "SetGlobal",
                                  "SetHandle",
                                  "SetIdle",
                                  "SetLanguage",
                                  "Show",
                                  "Refresh",
                                  "ShowXY",
                                  "StoreAttribute",
                                  "StoreGlobal",
                                  "UnMapFont",
                                  "Scanf",
                                  "GetFromC",
                                  "xCODE",
                                  "isxkey",
                                  "iupGetTable",
                                  "iupSetTable",
                                  "iupluaSetClass",
                                  "iupluaNewClass",
                                  "iupluaSetMethod",
                                  "iupluaClass",
                                  "iupluaCompareIhandle",
                                  "SetDefaultFontSize",
                                  "AddFontTexture",
                                  "AddFontGlyph",
                                  "UpdateFontGlyph",
                                  "GetFontGlyphHeights",
                                  "ChangeFont",
                                  "GetCurrentFont",
                                  "Animate",
                                  "DoDragDrop",
                                  "CancelDragDrop",
                                  "EndForceControlVisible",
                                  "ForceControlVisible",
                                  "RetrievePassword",
                                  "IsValid"};

// These creators stand apart from kFunctions so that the count of 79 checked below covers the
// general functions alone. Being listed promises only that a function exists under the name: Timer
// and FileDlg are here too, and the Creators test expects both to answer nil.
const char* const kCreators[] = {"Alarm",     "Button", "Canvas",    "Dialog",  "Fill", "Frame",      "FileDlg",
                                 "Hbox",      "Item",   "Image",     "Label",   "List", "ListDialog", "Menu",
                                 "MultiLine", "Radio",  "Separator", "Submenu", "Text", "Toggle",     "Vbox",
                                 "Zbox",      "Timer",  "Navmap",    "Tree"};

// Walks the state's table of globals with lua_next and keeps the string keys. The stack ends as it
// began, because the last lua_next pops the key and pushes nothing, so the function can be called
// between any two steps of a test.
std::set<std::string> GlobalNames(lua_State* L) {
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    // The type is checked before lua_tostring because that call turns a number key into a string
    // on the stack itself, and lua_next would then be handed a key that is not in the table.
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
    // Only the value is popped; the key stays on the stack, since lua_next needs it to find the
    // following entry.
    lua_pop(L, 1);
  }
  return names;
}

TEST_F(StartupTest, TheOpenFillsIupAndMakesNoOtherGlobal) {
  // Scripts have to be written before Open, which is when they run. This one assigns a plain
  // global, and the checks below expect it inside iup and not among the globals, so it also shows
  // which environment the element scripts run in.
  Script("button.lua", "button = 'from the script'");
  // The snapshot is taken after the standard libraries were opened and before the toolkit is, so
  // the difference holds only what Open added.
  const std::set<std::string> before = GlobalNames(L);
  Open();
  std::set<std::string> added;
  for (const std::string& name : GlobalNames(L))
    if (!before.count(name)) added.insert(name);
  EXPECT_EQ(added, (std::set<std::string>{"iup"}));
  // Guards the list itself: a name dropped from kFunctions by accident would otherwise go
  // unnoticed, because the loop checks only the names that are there. A new general function needs
  // both a row and a new count.
  EXPECT_EQ(sizeof kFunctions / sizeof *kFunctions, 79u);
  // rawget is needed because iup falls back to the globals for names it lacks, as iup.print shows
  // below. A plain iup[name] could find a global of that name and hide a missing entry.
  for (const char* name : kFunctions)
    EXPECT_EQ(Run(std::string("return type(rawget(iup, '") + name + "'))"), "function") << name;
  for (const char* name : kCreators)
    EXPECT_EQ(Run(std::string("return type(rawget(iup, '") + name + "'))"), "function") << name;
  // Lua compares functions by identity, so true means that one function value is stored under both
  // names. Show and Hide are the counter-example that keeps the comparison honest.
  EXPECT_EQ(Run("return iup.SetAttribute == iup.StoreAttribute, iup.NextField == iup.PreviousField, "
                "iup.MapFont == iup.UnMapFont, iup.MainLoop == iup.LoopStep, iup.Show == iup.Hide"),
            "true true true true false");
  // Key constants, the scripts' own names, the element script's, the
  // fallback to the globals.
  EXPECT_EQ(Run("return type(rawget(iup, 'K_exclam')), type(rawget(iup, 'callbackhandler')), "
                "rawget(iup, 'IUP_DEFAULT'), rawget(iup, 'button'), iup.print == print"),
            "number function -2 from the script true");
  // The attribute holds the address of the state, not text, so the pointers are compared and the
  // value must not be read as a string.
  EXPECT_EQ(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"), reinterpret_cast<char*>(L));
  EXPECT_NE(IupGetFunction("button_action"), nullptr);
  // getfenv(0) is the environment of the running thread. The scripts' names land in iup, yet after
  // the open, code loaded into the state must again see the ordinary globals.
  EXPECT_EQ(Run("return getfenv(0) == _G"), "true");
}

// Two kinds of failure are planted: run-time errors in iuplua.lua and button.lua, and a syntax
// error in label.lua. Only the one from iuplua.lua appears in the expected output. The native
// creators and the constant IUP_CLOSE must still be there afterwards, and the thread's environment
// must be _G even though a script stopped half-way.
TEST_F(StartupTest, AFailingToolkitScriptIsPrintedAndStartUpGoesOn) {
  Script("iuplua.lua", "error('broken')");
  Script("button.lua", "error('also broken')");
  Script("label.lua", "local x = = 1");
  testing::internal::CaptureStdout();
  Open();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "lua error: lua/iup/iuplua.lua:1: broken\n");
  EXPECT_EQ(Run("return type(iup.Button), type(iup.Label), rawget(iup, 'IUP_CLOSE'), getfenv(0) == _G"),
            "function function -3 true");
}

TEST_F(StartupTest, TheCloseDestroysDialogsAndLoneElementsAndClearsIup) {
  Open();
  // The results are kept in Lua globals so that the same handles can be asked about again after
  // the close.
  ASSERT_EQ(Run("dialog = iup.Dialog(iup.Vbox()) iup.Show(dialog) lone = iup.Hbox() image = iup.Image({{1}}) "
                "return iup.IsValid(dialog), iup.IsValid(lone)"),
            "true true");
  // Four elements are alive: the dialog, the Vbox inside it, the lone Hbox and the image.
  ASSERT_EQ(s_livehandles->size(), 4u);
  CloseIupLibraries(L);
  EXPECT_TRUE(s_livehandles->empty());
  EXPECT_EQ(Run("return iup"), "nil");
  // IsValid is itself a function of iup, so the toolkit has to be opened again before the old
  // handles can be tested. The second open also gives the fixture's TearDown, which closes
  // whenever Open has run, something to close.
  Open();
  EXPECT_EQ(Run("return iup.IsValid(dialog), iup.IsValid(lone), iup.IsValid(image)"), "false false false");
}

TEST_F(StartupTest, ResetIupAnswersNothingAndGivesANewIup) {
  Open();
  // ResetIup is registered by the test; the first test of this file shows that Open adds no global
  // but iup.
  lua_register(L, "ResetIup", LuaResetIup);
  // The global first keeps the old table alive, so the later iup ~= first compares two existing
  // tables. The field stored is a marker that would betray a table that was emptied only in part
  // or reused.
  ASSERT_EQ(Run("first = iup first.stored = 1 button = iup.Button('b') dialog = iup.Dialog(iup.Label('l'))"), "");
  // Several rounds show that a reset also works on an iup that itself came from a reset.
  for (int round = 0; round < 3; ++round) {
    // select('#', ...) counts the results, which tells no value at all from a single nil.
    EXPECT_EQ(Run("return select('#', ResetIup())"), "0");
    ASSERT_EQ(Run("return iup ~= first, iup.stored, type(iup.Button), iup.IsValid(button), iup.IsValid(dialog)"),
              "true nil function false false");
    // Plants the marker and the elements afresh in the new table; without this the next round
    // would compare against a table and handles that were already dead.
    ASSERT_EQ(Run("first = iup first.stored = 1 button = iup.Button('b') dialog = iup.Dialog(iup.Label('l'))"), "");
  }
  EXPECT_EQ(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"), reinterpret_cast<char*>(L));
}

// With the maps gone, Open still makes the table iup but puts nothing in it, so next(iup) is nil.
// This is the case for which the fixture's Open asks whether iupluaSetMethod exists before calling
// it.
TEST_F(StartupTest, WithoutTheNativeLayerIupStaysEmpty) {
  koDestroyMaps();
  Open();
  EXPECT_EQ(Run("return type(iup), next(iup)"), "table nil");
  // The maps are put back before the fixture's TearDown closes the toolkit and takes the engine
  // down. The check above is an EXPECT, so this line is reached even when it fails.
  koCreateMaps();
}

// For tests that need no element scripts of their own: iup is already open when the body starts,
// so a script written there would come too late. Tests that add scripts or change the working
// directory use StartupTest and call Open themselves.
class Functions : public StartupTest {
 protected:
  void SetUp() override {
    // The base class makes the folder, its two scripts and the Lua state, all of which Open needs.
    StartupTest::SetUp();
    Open();
  }
};

TEST_F(Functions, VersionLanguageAndKeys) {
  // The results come back joined by blanks, so the blank at the end of the expected text stands
  // before an empty language.
  EXPECT_EQ(Run("return iup.VersionNumber(), iup.Version(), iup.GetLanguage()"), "204000 2.4.0 ");
  EXPECT_EQ(Run("iup.SetLanguage('PORTUGUESE') return iup.GetLanguage()"), "PORTUGUESE");
  EXPECT_STREQ(IupGetLanguage(), "PORTUGUESE");
  // xCODE cuts the fraction off and adds 256: 65.9 becomes 65 and then 321. isxkey answers the bit
  // itself, 321 & 256 = 256, or 0 for 65. Since 0 counts as true in Lua, a script has to compare
  // the answer with 0.
  EXPECT_EQ(Run("return iup.xCODE(65), iup.xCODE(65.9), iup.isxkey(321), iup.isxkey(65)"), "321 321 256 0");
  EXPECT_EQ(Run("return select('#', iup.MainLoop()), select('#', iup.LoopStep()), select('#', iup.Flush()), "
                "iup.MapFont('f')"),
            "0 0 0 nil");
}

// Each function looks at one fixed position: S, C, 1, 2, 3 and D at the first to sixth character.
// In "SC1234" the sixth is 4, so isdouble answers nil. Letters must be capitals, and a text too
// short for a position answers nil, as "S" and the empty text show. A hit is the number 1, not
// true.
TEST_F(Functions, StatusTextLetters) {
  struct Case {
    const char* status;
    const char* answers;  // isshift iscontrol isbutton1 isbutton2 isbutton3 isdouble
  };
  const Case cases[] = {
      {"SC123D", "1 1 1 1 1 1"},         {"SC1234", "1 1 1 1 1 nil"},     {"  1   ", "nil nil 1 nil nil nil"},
      {"S", "1 nil nil nil nil nil"},    {"", "nil nil nil nil nil nil"}, {"sc123 ", "nil nil 1 1 1 nil"},
      {" C  3 ", "nil 1 nil nil 1 nil"},
  };
  for (const Case& c : cases) {
    // The status is pasted into the chunk as a single-quoted Lua string, so a case must not
    // contain a quote or a backslash.
    const std::string s = std::string("'") + c.status + "'";
    EXPECT_EQ(Run("return iup.isshift(" + s + "), iup.iscontrol(" + s + "), iup.isbutton1(" + s + "), iup.isbutton2(" +
                  s + "), iup.isbutton3(" + s + "), iup.isdouble(" + s + ")"),
              c.answers)
        << c.status;
  }
}

TEST_F(Functions, AttributesSetRemovedAndRefused) {
  // The first value is read into a local before the attribute is removed. An explicit nil removes
  // it, and a number is stored as its text. The global h stays for the following chunks.
  EXPECT_EQ(Run("h = iup.Label() iup.SetAttribute(h, 'MINE', 'one') local a = iup.GetAttribute(h, 'MINE') "
                "iup.StoreAttribute(h, 'OURS', 2) iup.SetAttribute(h, 'MINE', nil) "
                "return a, iup.GetAttribute(h, 'MINE'), iup.GetAttribute(h, 'OURS')"),
            "one nil 2");
  // Leaving the value out is not the same as passing nil: the missing third argument is an error,
  // so that a forgotten value does not remove an attribute.
  EXPECT_THAT(Run("iup.SetAttribute(h, 'MINE')"), testing::HasSubstr("bad argument #3"));
  EXPECT_THAT(Run("iup.SetAttribute(h, 'MINE', {})"), testing::HasSubstr("bad argument #3"));
  EXPECT_THAT(Run("iup.SetAttribute(nil, 'X', 'v')"), testing::HasSubstr("bad argument #1"));
  // The blank after the comma does not become part of the name: the second attribute is found as
  // B. The call answers its own element, which allows chaining.
  EXPECT_EQ(Run("return iup.SetAttributes(h, 'A=1, B=two') == h, iup.GetAttribute(h, 'B')"), "true two");
  EXPECT_EQ(Run("iup.StoreGlobal('G', 5) return iup.GetGlobal('G')"), "5");
}

TEST_F(Functions, TheTree) {
  // Append answers the parent, or nil when the child already has one: a stays in box when other
  // asks for it. GetNextChild gives the first child for nil or no second argument, and otherwise
  // the brother of the one given. Comparing handles with == relies on the __eq method that the
  // fixture's Open installs.
  EXPECT_EQ(Run("box = iup.Vbox() a = iup.Label('a') b = iup.Label('b') other = iup.Hbox() "
                "return iup.Append(box, a) == box, iup.Append(box, b) == box, iup.Append(other, a), "
                "iup.GetParent(a) == box, iup.GetBrother(a) == b, iup.GetBrother(b), iup.GetNextChild(box, nil) == a, "
                "iup.GetNextChild(box, a) == b, iup.GetNextChild(other), iup.GetType(box)"),
            "true true nil true true nil true true nil vbox");
  EXPECT_EQ(Run("iup.Detach(b) return iup.GetParent(b), iup.GetBrother(a)"), "nil nil");
  // SetHandle answers the element that held the name before: nil at first, then b when the name
  // moves to a. GetName is asked before that move.
  EXPECT_EQ(
      Run("return iup.SetHandle('bee', b), iup.GetHandle('bee') == b, iup.GetName(b), iup.SetHandle('bee', a) == b"),
      "nil true bee true");
  // A string in place of a handle is ignored, not an error, or the chunk would not get to its
  // return. The name bee survives the destruction of b because it belongs to a by now.
  EXPECT_EQ(Run("iup.Destroy(b) iup.Destroy('not a handle') return iup.IsValid(b), iup.GetHandle('bee') == a"),
            "false true");
}

TEST_F(Functions, ShowingHidingAndTheFocus) {
  // GetNextChild(d) is the Vbox, the dialog's only child, so the three fields become brothers in
  // it. Hiding elements that were never shown answers 1.
  EXPECT_EQ(Run("t1 = iup.Text() t2 = iup.Text() t3 = iup.Text() d = iup.Dialog(iup.Vbox()) "
                "iup.Append(iup.GetNextChild(d), t1) iup.Append(iup.GetNextChild(d), t2) "
                "iup.Append(iup.GetNextChild(d), t3) return iup.Hide(d), iup.Hide(t1)"),
            "1 1");
  EXPECT_EQ(Run("return iup.Show(d)"), "0");
  // Both calls step forward, since the two names hold one function: PreviousField goes from t2 to
  // t3, not back to t1. Each answers the field it reached and moves the focus there.
  EXPECT_EQ(Run("iup.SetFocus(t2) return iup.PreviousField(t2) == t3, iup.GetFocus() == t3, "
                "iup.NextField(t1) == t2, iup.GetFocus() == t2"),
            "true true true true");
  // SetFocus answers nil for something that is no handle, and Popup refuses a text field with 1.
  // Hide now answers 0, where it gave 1 before the dialog was shown.
  EXPECT_EQ(Run("return iup.SetFocus('x'), iup.Popup(t1, 0, 0), iup.Hide(t1), iup.Hide(d)"), "nil 1 0 0");
}

// A menu pops up where the software cursor is, whatever coordinates it is
// given: numbers, placement codes or none that fit the screen.
TEST_F(Functions, APopupMenuOpensAtTheCursorWhateverItsCoordinates) {
  struct Case {
    float cursorX, cursorY;
    const char* coordinates;
  };
  const Case cases[] = {{120, 80, "5, 5"}, {300, 40, "-1, -1"}, {640, 500, "-2, -3"}, {10, 700, "99999, -99999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coordinates);
    // The cursor has to be in place before Popup runs, because the menu takes its position from it
    // at that moment.
    const enginetest::SoftwareCursor cursor(c.cursorX, c.cursorY);
    ASSERT_EQ(Run(std::string("menu = iup.Menu() iup.Append(menu, iup.Item('one')) "
                              "return iup.Popup(menu, ") +
                  c.coordinates + ")"),
              "0");
    Ihandle* menu = Global("menu");
    ASSERT_NE(menu, nullptr);
    // The native widget is checked with ASSERT because the lines below read through it.
    ASSERT_NE(menu->native, nullptr);
    EXPECT_EQ(menu->native->x, c.cursorX);
    EXPECT_EQ(menu->native->y, c.cursorY);
    EXPECT_TRUE(menu->native->IsShown());
    // Each menu is destroyed before the next case puts a new one in the same global.
    EXPECT_EQ(Run("iup.Destroy(menu)"), "");
  }
}

TEST_F(Functions, CaptureFollowsTheMappedElement) {
  // SetCapture answers the previous holder: nil, then b. The button lone is in no dialog and so is
  // not mapped; asking for it takes the capture from b and gives it to nobody.
  EXPECT_EQ(Run("b = iup.Button('b') d = iup.Dialog(b) iup.Show(d) lone = iup.Button('l') "
                "return iup.SetCapture(b), iup.GetCapture() == b, iup.SetCapture(lone) == b, iup.GetCapture()"),
            "nil true true nil");
  // ReleaseCapture ends the capture whichever element is named: here b holds it and lone is
  // passed.
  EXPECT_EQ(Run("iup.SetCapture(b) iup.ReleaseCapture(lone) return iup.GetCapture()"), "nil");
}

TEST_F(Functions, Creators) {
  EXPECT_EQ(Run("local b = iup.Button() return iup.GetAttribute(b, 'TITLE'), iup.GetAttribute(b, 'ACTION')"),
            "nil nil");
  // A nil argument leaves its attribute unset without shifting the next one: the title is absent,
  // the action is a.
  EXPECT_EQ(Run("local b = iup.Button(nil, 'a') return iup.GetAttribute(b, 'TITLE'), iup.GetAttribute(b, 'ACTION')"),
            "nil a");
  EXPECT_EQ(Run("local b = iup.Toggle(1, 'x') return iup.GetAttribute(b, 'TITLE'), iup.GetType(b)"), "1 toggle");
  EXPECT_THAT(Run("iup.Button({})"), testing::HasSubstr("bad argument #1"));
  EXPECT_EQ(Run("return iup.Timer(), iup.FileDlg(), iup.GetType(iup.Navmap()), iup.GetType(iup.Tree())"),
            "nil nil navmap tree");
  // Radio answers nil because the label already has the frame as its parent, and a child is not
  // taken from one parent by another.
  EXPECT_EQ(Run("local l = iup.Label('x') local f = iup.Frame(l) return iup.GetParent(l) == f, iup.Radio(l), "
                "iup.GetType(iup.Submenu('s', iup.Menu()))"),
            "true nil submenu");
  ASSERT_EQ(Run("made = iup.Button('b')"), "");
  Ihandle* button = Global("made");
  ASSERT_NE(button, nullptr);
  // Each element made from Lua carries the address of its state; again pointers are compared, not
  // text.
  EXPECT_EQ(IupGetAttribute(button, "lua5_state_context"), reinterpret_cast<char*>(L));
}

TEST_F(Functions, TheGameControlClassesCreateTheirElements) {
  for (const char* name : {"progressbar", "modelview", "radar", "joystick", "matrix"}) {
    // The null ends the list of children, so each control is created empty.
    Ihandle* e = IupCreate(name, nullptr);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->type, "user") << name;
    IupDestroy(e);
  }
}

TEST_F(Functions, ImagesTakeTheirBytesAndColours) {
  struct Case {
    const char* rows;
    const char* bytes;
  };
  // Short rows are filled with zeros, and a row that is no table still counts in the height: 'row'
  // gives 0 0. An entry that is no number becomes 0, a numeric string counts as its number, and
  // other values keep their low byte: 258.9 is cut to 258 and stored as 2, -1 as 255.
  const Case cases[] = {
      {"{{1, 2}, {3, 4}}", "2x2 1 2 3 4"},
      {"{{1, 2}, {3}}", "2x2 1 2 3 0"},
      {"{{'7', 'x', 258.9, -1}}", "4x1 7 0 2 255"},
      {"{{1, 2}, 'row', {5, 6}}", "2x3 1 2 0 0 5 6"},
      {"{}", "0x0"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string("image = iup.Image(") + c.rows + ")"), "") << c.rows;
    Ihandle* image = Global("image");
    ASSERT_NE(image, nullptr) << c.rows;
    std::string seen = std::string(IupGetAttribute(image, "WIDTH")) + "x" + IupGetAttribute(image, "HEIGHT");
    const int count = IupGetInt(image, "WIDTH") * IupGetInt(image, "HEIGHT");
    // The bytes lie row after row without padding, width times height of them. For the empty image
    // the count is 0 and the data is not touched.
    for (int i = 0; i < count; ++i) seen += " " + std::to_string(static_cast<unsigned char*>(image->data)[i]);
    EXPECT_EQ(seen, c.bytes) << c.rows;
  }
  // The colours become attributes named by their index from 1; a number is stored as text, and an
  // entry that is a table sets nothing.
  EXPECT_EQ(Run("local i = iup.Image({{0}}, {'255 0 0', 7, {}}) "
                "return iup.GetAttribute(i, '1'), iup.GetAttribute(i, '2'), iup.GetAttribute(i, '3')"),
            "255 0 0 7 nil");
  // Past 4096 x 4096 pixels: nil, nothing allocated.
  EXPECT_EQ(Run("local row = {} for i = 1, 4097 do row[i] = 0 end local rows = {} "
                "for i = 1, 4096 do rows[i] = row end return iup.Image(rows)"),
            "nil");
}

}  // namespace

namespace {

// A left press and release at the widget's centre, as the input layer hands
// them to the dialogs.
void ClickCentre(GKWnd* w) {
  const WindowDispatchScope scope;
  const float cx = w->x + w->width / 2, cy = w->y + w->height / 2;
  // MOUSE_PRESSED marks the press; the same button without it is the release.
  DispatchMouseButton(MOUSE_LEFT | MOUSE_PRESSED, cx, cy, 0);
  // The press may have given a widget the mouse capture. The release then goes straight to that
  // widget, and only without a capture is it dispatched by position.
  if (CaptureTarget)
    CaptureTarget->HandleMouseButton(MOUSE_LEFT, cx, cy, 0);
  else
    DispatchMouseButton(MOUSE_LEFT, cx, cy, 0);
}

// The sample data tree's toolkit scripts: a dialog built from constructor
// tables, whose button's Lua action runs once per click and retitles it.
TEST_F(StartupTest, TheSampleTreeScriptsBuildADialogWhoseButtonRunsItsAction) {
  // Open finds the toolkit's scripts relative to the working directory, so the change from the
  // fixture's folder to the sample tree has to come first.
  const kestest::ScopedChdir sample(std::string(KES_SOURCE_DIR) + "/tools/sampledata");
  testing::internal::CaptureStdout();
  Open();
  // A failing script is printed and does not stop the start-up, so empty output is what shows that
  // the scripts ran without a reported error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(Run("pressed = 0 "
                "button = iup.button{title = 'Press', action = function(self) pressed = pressed + 1 "
                "self.title = 'Pressed' .. pressed end} "
                "dialog = iup.dialog{iup.vbox{iup.label{title = 'Sample'}, button}; title = 'Sample'} "
                "return iup.Show(dialog.handle), iup.GetType(dialog.handle), button.title"),
            "0 dialog Press");
  // The lower-case constructors answer a table that keeps the element in its field handle.
  // Global() would give null for such a table, so the field is fetched by hand; the two values
  // pushed are popped together afterwards.
  lua_getglobal(L, "button");
  lua_getfield(L, -1, "handle");
  Ihandle* button = iupluaTestIhandle(L, -1);
  lua_pop(L, 2);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->native, nullptr);
  ClickCentre(button->native);
  // The new title is checked on both sides: through the Lua table here and as the element's own
  // attribute below.
  EXPECT_EQ(Run("return pressed, button.title"), "1 Pressed1");
  EXPECT_STREQ(IupGetAttribute(button, "TITLE"), "Pressed1");
}

// The sample tree's scripts of the game controls build one dialog of them
// all from constructor tables, with callbacks through the kinds' handlers.
TEST_F(StartupTest, TheSampleTreeScriptsBuildTheGameControls) {
  const kestest::ScopedChdir sample(std::string(KES_SOURCE_DIR) + "/tools/sampledata");
  testing::internal::CaptureStdout();
  Open();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The last value shows how a callback is kept: the attribute holds the name of the kind's
  // handler, tabs_tabchange_cb, while the Lua function stays on the Lua side.
  ASSERT_EQ(Run("changed = 0 "
                "local t = iup.tabs{iup.vbox{iup.tree{}}, iup.label{title = 'second'}; "
                "tabchange_cb = function(self, new, old) changed = changed + 1 end} "
                "local box = iup.vbox{t, iup.matrix{numlin = 2, numcol = 2}, iup.progressbar{}, iup.radar{}, "
                "iup.navmap{lock = 'YES'}, iup.cbox{iup.label{title = 'placed', cx = 4, cy = 5}}, "
                "iup.sbox{iup.canvas{}}, iup.joystick{}, iup.modelview{}} "
                "games = iup.dialog{box; title = 'Games'} "
                "return iup.Show(games.handle), iup.GetType(t.handle), iup.GetAttribute(t.handle, 'TABCHANGE_CB')"),
            "0 tabs tabs_tabchange_cb");
  lua_getglobal(L, "games");
  lua_getfield(L, -1, "handle");
  Ihandle* dialog = iupluaTestIhandle(L, -1);
  lua_pop(L, 2);
  ASSERT_NE(dialog, nullptr);
  int controls = 0;
  // Counts the direct children of the outer vbox only: tabs, matrix, progressbar, radar, navmap,
  // cbox, sbox, joystick and modelview. The tree and the canvas lie deeper and are not counted.
  for (Ihandle* c = dialog->firstchild->firstchild; c; c = c->brother) ++controls;
  EXPECT_EQ(controls, 9);
}

}  // namespace

namespace {

// Presses Enter on the list dialog once it is up.
void ConfirmTheList(const LoopLeave*) {
  Ihandle* ok = IupGetHandle("IupListOkButton");
  // Each step may give null, when the button has no such name yet or its dialog is not a
  // GiupDialog, and then no key is sent.
  auto* window = ok ? dynamic_cast<GiupDialog*>(IupGetDialog(ok)->native) : nullptr;
  if (window) {
    // The second argument tells press from release; both are sent, as a real key would.
    window->HandleKey(KEY_ENTER, 1, 0);
    window->HandleKey(KEY_ENTER, 0, 0);
  }
}

TEST_F(Functions, AMultipleListDialogWritesItsMarksBack) {
  // The popup loop would otherwise wait for a user. The replacement holds for the whole program,
  // so the old one is kept and put back at the end; the checks between are EXPECTs, which do not
  // leave the test early.
  const KoPopupLoop before = koSetPopupLoop(ConfirmTheList);
  // Any non-zero mark selects; what comes back is 1 or 0. The list and the
  // marks may be shorter than the size: the missing items are empty rows,
  // the missing marks 0.
  EXPECT_EQ(Run("marks = {0, 2, 0} local r = iup.ListDialog(2, 'Pick', 4, {'a', 'b', 'c'}, 1, 10, 5, marks) "
                "return r == marks, marks[1], marks[2], marks[3], marks[4]"),
            "true 0 1 0 0");
  // With type 1 a single item is chosen. The starting item counts from 1 and the answer from 0, so
  // confirming the second item unchanged gives 1.
  EXPECT_EQ(Run("return iup.ListDialog(1, 'Pick', 2, {'a', 'b'}, 2, 10, 5, {})"), "1");
  // A size of 100000 is refused with nil before any marks come back.
  EXPECT_EQ(Run("return iup.ListDialog(2, 'Pick', 100000, {}, 1, 1, 1, {})"), "nil");
  koSetPopupLoop(before);
}

}  // namespace
