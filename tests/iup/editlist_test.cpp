// The toolkit's edit and list widgets: ACTION sees each key and typed
// character with the new text and may refuse it or close the dialog, a
// protected edit hides its text, clicks reach the scripts' click handlers,
// and a list's K_ANY decides who takes a key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

#include "iup/gkiupedit.h"
#include "iup/gkiuplist.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;
using testing::ElementsAre;

// What the C callbacks saw, and what they answer by key code (-2 otherwise).
std::vector<std::string> g_seen;
std::map<int, int> g_answers;

// Looks the code up with find because operator[] would insert a 0 for an unlisted code and answer
// that instead of IUP_DEFAULT.
int Answer(int code) {
  const auto found = g_answers.find(code);
  return found == g_answers.end() ? IUP_DEFAULT : found->second;
}

// Writes one line per call, such as "97 'a'". A null text is recorded as null without quotes, so a
// call without text differs from one with an empty text ("8032 null" against "27 ''"). A call with
// no arguments would give "0 null".
int RecordAction(Ihandle*, std::span<const Ivalue> args) {
  const int code = args.size() > 0 ? args[0].i : 0;
  const char* text = args.size() > 1 ? args[1].s : nullptr;
  g_seen.push_back(std::to_string(code) + " " + (text ? std::string("'") + text + "'" : std::string("null")));
  return Answer(code);
}

int RecordAnyKey(Ihandle*, std::span<const Ivalue> args) {
  const int code = args.empty() ? 0 : args[0].i;
  g_seen.push_back("k_any " + std::to_string(code));
  return Answer(code);
}

// Two records run side by side: the C callbacks fill g_seen, and the Lua handlers fill iup.seen,
// which TakeScriptSeen empties. An element reaches the C callbacks by the names "action" and
// "anykey".
class EditList : public EngineTest {
 protected:
  void SetUp() override {
    // The base opens the toolkit, so it must run before the functions and the global are set
    // below.
    EngineTest::SetUp();
    g_seen.clear();
    g_answers.clear();
    IupSetFunction("action", RecordAction);
    IupSetFunction("anykey", RecordAnyKey);
    L = luaL_newstate();
    luaL_openlibs(L);
    IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
    // The scripts' click handlers record their arguments and answer
    // iup.answer.
    ASSERT_EQ(luaL_dostring(L,
                            "iup = {seen = {}}\n"
                            "local function note(...) local t = {} for i = 1, select('#', ...) do\n"
                            "  t[i] = tostring((select(i, ...))) end table.insert(iup.seen, table.concat(t, ' ')) end\n"
                            "function iup.editclickhandler(o, code) note('click', o and o.label, code) return iup.answer end\n"
                            "function iup.dblclickhandler(o) note('double', o and o.label) return iup.answer end\n"
                            "function iup._ERRORMESSAGE(m) note('error', m) end\n"),
              0);
  }
  void TearDown() override {
    // The base destroys the elements first, while the Lua state they refer to is still open.
    // Closing the state comes last.
    EngineTest::TearDown();
    IupSetGlobal("_IUP_LUA_DEFAULT_STATE", nullptr);
    lua_close(L);
  }

  // A text element shown in a dialog, made from Lua with an object of the
  // label.
  GKiupEdit* ShowText(Ihandle* text, const char* label = "field") {
    IupSetAttribute(text, "lua5_state_context", reinterpret_cast<const char*>(L));
    lua_newtable(L);
    lua_pushstring(L, label);
    lua_setfield(L, -2, "label");
    // The attribute holds the registry reference plus one, as decimal text: reference 5 is stored
    // as "6". luaL_ref pops the object table, so the Lua stack ends as it began.
    IupSetfAttribute(text, "iuplua_object_table", "%d", luaL_ref(L, LUA_REGISTRYINDEX) + 1);
    dialog = IupDialog(IupVbox(text, nullptr));
    IupShow(dialog);
    // Gives null when the element was mapped to some other kind of widget.
    return dynamic_cast<GKiupEdit*>(text->native);
  }
  // Copies the handlers' lines in call order and puts a fresh table in place, so the next call
  // returns just what came later. It needs the global iup to be a table, so it can't be used once
  // a test has set iup to nil.
  std::vector<std::string> TakeScriptSeen() {
    std::vector<std::string> lines;
    lua_getglobal(L, "iup");
    lua_getfield(L, -1, "seen");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      lines.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setfield(L, -2, "seen");
    lua_pop(L, 1);
    return lines;
  }
  // The value is Lua source, not plain text: "nil" answers nothing, "'5'" a string and "-2" a
  // number.
  void SetScriptAnswer(const char* value) {
    ASSERT_EQ(luaL_dostring(L, (std::string("iup.answer = ") + value).c_str()), 0);
  }

  lua_State* L = nullptr;
  Ihandle* dialog = nullptr;
};

TEST_F(EditList, ActionRefusingATypedCharacterRestoresTheText) {
  Ihandle* text = IupText("action");
  GKiupEdit* edit = ShowText(text);
  ASSERT_NE(edit, nullptr);
  g_answers['x'] = IUP_IGNORE;
  for (char c : std::string("abxc")) EXPECT_EQ(edit->HandleChar(c), 1);
  EXPECT_STREQ(edit->Text(), "abc");
  EXPECT_EQ(edit->Caret(), 3);
  // The refused x is seen as 'abx' and then taken back, so the next character is added to "ab" and
  // gives 'abc'. HandleChar answers 1 for the refused character too.
  EXPECT_THAT(g_seen, ElementsAre("97 'a'", "98 'ab'", "120 'abx'", "99 'abc'"));
  EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "abc");
}

TEST_F(EditList, KeysReachActionAfterTheEditHandledThem) {
  Ihandle* text = IupText("action");
  GKiupEdit* edit = ShowText(text);
  for (char c : std::string("abc")) edit->HandleChar(c);
  g_seen.clear();
  edit->SetFocus();
  g_answers[KEY_DELETE] = IUP_IGNORE;
  EXPECT_EQ(edit->HandleKey(KEY_BACKSPACE, 1, 0), 1);
  EXPECT_STREQ(edit->Text(), "ab");
  EXPECT_EQ(edit->HandleKey(KEY_HOME, 1, 0), 1);
  EXPECT_EQ(edit->HandleKey(KEY_DELETE, 1, 0), 1);
  EXPECT_STREQ(edit->Text(), "ab");
  EXPECT_EQ(edit->Caret(), 0);
  // Backspace turns "abc" into "ab" and Home moves the caret to 0. Delete is reported with 'b',
  // the text it would leave, and the refusal then brings back "ab" with the caret still at 0.
  EXPECT_THAT(g_seen, ElementsAre("8 'ab'", "3876 'ab'", "3886 'b'"));
  g_seen.clear();
  // Keys outside the list and released keys pass without ACTION.
  edit->HandleKey(KEY_INSERT, 1, 0);
  edit->HandleKey(KEY_BACKSPACE, 0, 0);
  EXPECT_TRUE(g_seen.empty());
  // With the long-press flag a released key goes to ACTION alone.
  edit->SetFlags(edit->flags | WNDFLAG_LONGPRESS);
  EXPECT_EQ(edit->HandleKey(KEY_PAD_A, 0, 0), 1);
  EXPECT_THAT(g_seen, ElementsAre("8032 null"));
}

TEST_F(EditList, EscapeAnsweredWithCloseClosesTheDialog) {
  Ihandle* text = IupText("action");
  GKiupEdit* edit = ShowText(text);
  g_answers[KEY_ESCAPE] = IUP_IGNORE;
  EXPECT_EQ(edit->HandleChar(KEY_ESCAPE), 1);
  EXPECT_TRUE(dialog->native->IsShown());
  // The same key and text now close the dialog, so it is the answer and not the key that decides.
  // HandleChar gives 1 both times.
  g_answers[KEY_ESCAPE] = IUP_CLOSE;
  EXPECT_EQ(edit->HandleChar(KEY_ESCAPE), 1);
  EXPECT_FALSE(dialog->native->IsShown());
  EXPECT_THAT(g_seen, ElementsAre("27 ''", "27 ''"));
}

TEST_F(EditList, ATypedCharacterAnsweredWithCloseClosesTheDialog) {
  GKiupEdit* edit = ShowText(IupText("action"));
  g_answers['q'] = IUP_CLOSE;
  edit->HandleChar('q');
  EXPECT_FALSE(dialog->native->IsShown());
}

TEST_F(EditList, AProtectedEditHidesItsText) {
  Ihandle* text = IupText("action");
  IupSetAttribute(text, "PROTECTED", "YES");
  GKiupEdit* edit = ShowText(text);
  // An empty protected edit gives an empty value, not the mask.
  EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "");
  for (char c : std::string("s3cret")) EXPECT_EQ(edit->HandleChar(c), 1);
  // Typed characters of a protected edit don't reach ACTION, although the element has one.
  EXPECT_TRUE(g_seen.empty());
  EXPECT_STREQ(edit->Text(), "s3cret");
  // The mask has three dots for the six characters typed, and still three after the backspace
  // below leaves five, so it doesn't tell the length.
  EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "...");
  const char* shown = nullptr;
  EXPECT_EQ(edit->GetProperty(WNDPROP_TEXT, &shown), WNDPROPTYPE_STRING);
  EXPECT_STREQ(shown, "...");
  // Keys still reach ACTION, with the mask for the text.
  edit->SetFocus();
  edit->HandleKey(KEY_BACKSPACE, 1, 0);
  EXPECT_THAT(g_seen, ElementsAre("8 '...'"));
  EXPECT_STREQ(edit->Text(), "s3cre");
}

TEST_F(EditList, ClicksReachTheScriptsClickHandlers) {
  GKiupEdit* edit = ShowText(IupText(nullptr), "name");
  const float cx = edit->x + edit->width / 2, cy = edit->y + edit->height / 2;
  SetScriptAnswer("nil");
  EXPECT_EQ(edit->HandleMouseButton(MOUSE_LEFT, cx, cy, 0), IUP_DEFAULT);
  // The handler gets the button code with the high modifier bit added: 0x10000000 + 8 = 268435464.
  // The bit 0x4 is not passed on.
  EXPECT_EQ(edit->HandleMouseButton(MOUSE_LEFT, cx, cy, 0x10000000 | 0x4), IUP_DEFAULT);
  SetScriptAnswer("'5'");
  // A string answer is read as a number, so '5' gives 5. The double click calls its own handler
  // alone, with no code and no extra click line.
  EXPECT_EQ(edit->HandleMouseButton(0x800000 | MOUSE_LEFT, cx, cy, 0), 5);
  EXPECT_THAT(TakeScriptSeen(), ElementsAre("click name 8", "click name 268435464", "double name"));
  // A press, or a release outside the edit, is the edit's own.
  edit->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, cx, cy, 0);
  edit->HandleMouseButton(MOUSE_LEFT, edit->x - 5, cy, 0);
  EXPECT_TRUE(TakeScriptSeen().empty());
  // Without the handlers: the double click answers 1.
  ASSERT_EQ(luaL_dostring(L, "iup.dblclickhandler = nil iup.editclickhandler = 5"), 0);
  // A handler that is not a function, here the number 5, counts as missing.
  EXPECT_EQ(edit->HandleMouseButton(0x800000 | MOUSE_LEFT, cx, cy, 0), 1);
  EXPECT_EQ(edit->HandleMouseButton(MOUSE_LEFT, cx, cy, 0), IUP_DEFAULT);
  ASSERT_EQ(luaL_dostring(L, "iup = nil"), 0);
  // With the whole iup table gone the answers stay the same and no Lua error is raised.
  EXPECT_EQ(edit->HandleMouseButton(0x800000 | MOUSE_LEFT, cx, cy, 0), 1);
  // The paths above, with and without handlers, leave the Lua stack as they found it.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(EditList, GamepadPressesWithoutActionGoToTheClickHandler) {
  GKiupEdit* edit = ShowText(IupText(nullptr), "pad");
  edit->SetFocus();
  SetScriptAnswer("-2");
  // The element has no ACTION, so the pad key goes to the click handler with its key code in place
  // of a button code.
  EXPECT_EQ(edit->HandleKey(KEY_PAD_A, 1, 0), IUP_DEFAULT);
  SetScriptAnswer("1");
  edit->HandleKey(KEY_PAD_ENTER, 1, 0);
  EXPECT_THAT(TakeScriptSeen(), ElementsAre("click pad 8032", "click pad 7959"));
  // A read-only edit keeps them to itself.
  edit->readOnly = 1;
  edit->HandleKey(KEY_PAD_A, 1, 0);
  EXPECT_TRUE(TakeScriptSeen().empty());
}

TEST_F(EditList, AListsAnyKeyDecidesWhoTakesTheKey) {
  Ihandle* list = IupList(nullptr);
  IupSetAttribute(list, "CONTROL", "YES");
  IupSetAttribute(list, "K_ANY", "anykey");
  IupShow(IupDialog(IupVbox(list, nullptr)));
  auto* widget = dynamic_cast<GKiupList*>(list->native);
  ASSERT_NE(widget, nullptr);
  // Three kinds of answer are set up. IUP_CONTINUE hands the key to the widget's own handling,
  // IUP_IGNORE makes HandleKey give 0, and other values, such as 7 or the IUP_DEFAULT for b, come
  // back unchanged.
  g_answers[KEY_DOWN] = IUP_CONTINUE;
  g_answers[KEY_UP] = IUP_IGNORE;
  g_answers['a'] = 7;
  EXPECT_EQ(widget->HandleKey(KEY_DOWN, 1, 0), 1);  // the list box's scroll bar takes it
  EXPECT_EQ(widget->HandleKey(KEY_UP, 1, 0), 0);
  EXPECT_EQ(widget->HandleKey('a', 1, 0), 7);
  EXPECT_EQ(widget->HandleKey('b', 1, 0), IUP_DEFAULT);
  // A released key doesn't reach K_ANY, so the record below has four lines for five keys.
  widget->HandleKey(KEY_DOWN, 0, 0);
  EXPECT_THAT(g_seen, ElementsAre("k_any 3880", "k_any 3878", "k_any 97", "k_any 98"));
}


// A callback may destroy its own dialog (scripts often do in an ACTION):
// the widget then touches nothing of itself or its element afterwards.
int DestroyDialog(Ihandle* e, std::span<const Ivalue>) {
  // Takes the element e away together with its dialog. The answer that follows would make an edit
  // put its former text back, so an edit that still used itself after the callback would touch
  // freed memory.
  IupDestroy(IupGetDialog(e));
  return IUP_IGNORE;
}

TEST_F(EditList, CallbacksThatDestroyTheirDialogLeaveNothingBehind) {
  IupSetFunction("destroy", DestroyDialog);
  struct Case {
    const char* type;
    int (*raise)(GKWnd* widget);
  };
  const Case cases[] = {
      {"char", [](GKWnd* w) { return w->HandleChar('z'); }},
      {"escape", [](GKWnd* w) { return w->HandleChar(KEY_ESCAPE); }},
      {"key", [](GKWnd* w) {
         w->SetFocus();
         return w->HandleKey(KEY_HOME, 1, 0);
       }},
      {"list", [](GKWnd* w) { return w->HandleKey(KEY_DOWN, 1, 0); }},
  };
  for (const Case& c : cases) {
    Ihandle* element;
    // The list is reached through K_ANY, the edits through ACTION.
    if (std::string(c.type) == "list") {
      element = IupList(nullptr);
      IupSetAttribute(element, "CONTROL", "YES");
      IupSetAttribute(element, "K_ANY", "destroy");
    } else {
      element = IupText("destroy");
    }
    Ihandle* d = IupDialog(IupVbox(element, nullptr));
    IupShow(d);
    ASSERT_NE(element->native, nullptr) << c.type;
    c.raise(element->native);
    // The handle d is gone by now, so it is just looked up and must not be dereferenced.
    EXPECT_FALSE(koIsLiveHandle(d)) << c.type;
  }
}

}  // namespace
