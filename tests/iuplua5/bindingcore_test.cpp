// The binding core: element handles and their checks, the elements' Lua
// objects, answers read as callback results, the protected call and the
// error reports, the binding's own chunks, the globals switch, the classes
// of the toolkit scripts, GetFromC, handle arrays and the idle function.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iup/iup.h"
#include "iuplua5/iuplua.h"
#include "platform/msgbox.h"
#include "tests/iuplua5/bindingfixture.h"

// AddressSanitizer counts the bytes the heap holds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// Tests the binding from both sides: Lua snippets go through Run, which returns their results or
// their error as one text, while C calls such as iupluaCall and iupluaPushIhandle work on the Lua
// state L directly. SetGlobalHandle gives snippets an element under a global name, and TakeErrors
// hands over the reports that reached the message handler. A test's snippets and C calls share one
// state, so what one leaves behind is seen by the next: tests that swap out the table iup put it
// back, and several compare the stack height before and after.
#define KES_HEAP_IS_COUNTED 1
#endif
#endif

namespace {

using bindingtest::BindingTest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

class BindingCore : public BindingTest {};

TEST_F(BindingCore, ChecksReportAndRaiseForNonHandlesAndDeletedElements) {
  Ihandle* gone = IupButton("gone", nullptr);
  SetGlobalHandle("gone", gone);
  // Destroys the element while the Lua value stays: the global is still a userdata of the handle
  // class, but what it points to is no longer live.
  IupDestroy(gone);
  struct Case {
    const char* argument;
    const char* message;
  };
  // Besides plain values there are two userdata that are no handles: io.stdout has the class of
  // Lua's files, and newproxy(true) has a fresh, empty metatable.
  const Case cases[] = {
      {"5", "iup handle expected"},
      {"{}", "iup handle expected"},
      {"nil", "iup handle expected"},
      {"io.stdout", "iup handle expected"},
      {"newproxy(true)", "iup handle expected"},
      {"gone", "deleted iup handle referenced"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so the count of one box below belongs to this call alone.
    const plat::MessageBoxRecorder recorder;
    testing::internal::CaptureStdout();
    const std::string result = Run(std::string("return iup.iupGetTable(") + c.argument + ")");
    // Capturing ends before the first check, so that a failure message is not swallowed with the
    // output.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, std::string("error: test:1: bad argument #1 to 'iupGetTable' (") + c.message + ")") << c.argument;
    const auto boxes = recorder.Records();
    ASSERT_EQ(boxes.size(), 1u) << c.argument;
    EXPECT_EQ(boxes[0].caption, "lua ERROR");
    EXPECT_THAT(boxes[0].text, StartsWith(std::string("*** Lua error: ") + c.message + "\n*** Stack trace:\n"));
    EXPECT_THAT(printed, HasSubstr(c.message));
    // IsValid and iupluaCompareIhandle answer false where iupGetTable raises, so a script can use
    // them to ask about a value. Even a value compared with itself is false when it is no live
    // handle.
    EXPECT_EQ(Run(std::string("return iup.IsValid(") + c.argument + ")"), "false") << c.argument;
    EXPECT_EQ(Run(std::string("return iup.iupluaCompareIhandle(") + c.argument + ", " + c.argument + ")"), "false");
  }
}

// A script that catches handle errors in a loop keeps nothing of their
// reports: the heap holds as much after a thousand more as before them.
TEST_F(BindingCore, CaughtHandleErrorsLeaveNothingBehind) {
#ifdef KES_HEAP_IS_COUNTED
  Ihandle* gone = IupButton("gone", nullptr);
  SetGlobalHandle("gone", gone);
  IupDestroy(gone);
  // The count returned proves that all 1000 calls raised. Lua frees a userdata with a finalizer
  // only in the cycle after the one that ran the finalizer, hence two collections.
  const std::string errors =
      "local caught = 0 for i = 1, 1000 do if not pcall(iup.iupGetTable, gone) then caught = caught + 1 end end "
      "collectgarbage('collect') collectgarbage('collect') return caught";
  // Every report is also printed; capturing starts before the first measurement and ends after the
  // second, so it adds the same to both.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The first round grows what grows once (the string table, buffers).
  const std::string first = Run(errors);
  // Only the second round lies between the two measurements.
  const size_t before = __sanitizer_get_current_allocated_bytes();
  const std::string second = Run(errors);
  const size_t after = __sanitizer_get_current_allocated_bytes();
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, "1000");
  EXPECT_EQ(second, "1000");
  // Each report's text is a few hundred bytes: a thousand kept would be
  // hundreds of kilobytes.
  EXPECT_LT(after, before + 32 * 1024) << after - before << " bytes more";
#else
  GTEST_SKIP() << "the heap is counted by AddressSanitizer";
#endif
}

// Only a full userdata of the handle's size with the handle class counts:
// a light userdata or a bigger block given the class by a script does not.
TEST_F(BindingCore, OnlyEightByteUserdataOfTheHandleClassIsAHandle) {
  Ihandle* button = IupButton("b", nullptr);
  lua_pushlightuserdata(L, button);
  lua_setglobal(L, "light");
  // Light userdata share a single metatable in Lua, so this gives the class to all of them at once
  // and it has to be taken off again right afterwards.
  EXPECT_EQ(Run("debug.setmetatable(light, debug.getregistry()['iup handle']) return iup.IsValid(light)"), "false");
  EXPECT_EQ(Run("debug.setmetatable(light, nil)"), "");
  void* big = lua_newuserdata(L, 16);
  // The block starts with a valid element pointer and gets the right class, so its size of 16
  // bytes is all that tells it from a handle.
  std::memcpy(big, &button, sizeof button);
  lua_setglobal(L, "big");
  EXPECT_EQ(Run("debug.setmetatable(big, debug.getregistry()['iup handle']) return iup.IsValid(big)"), "false");
  SetGlobalHandle("h", button);
  // The counterpart: a handle pushed by the binding for the same element does count.
  EXPECT_EQ(Run("return iup.IsValid(h), tostring(h)"), "true iup handle");
}

TEST_F(BindingCore, EveryPushIsANewValueOfTheSameElement) {
  Ihandle* button = IupButton("b", nullptr);
  SetGlobalHandle("a", button);
  SetGlobalHandle("b", button);
  SetGlobalHandle("other", IupButton("o", nullptr));
  // The two globals are separate userdata, so == is true only through the class's own comparison.
  // A missing second argument compares as false and raises nothing.
  EXPECT_EQ(Run("return a == b, iup.iupluaCompareIhandle(a, b), iup.iupluaCompareIhandle(a, other), "
                "iup.iupluaCompareIhandle(a)"),
            "false true false false");
  // A null element becomes nil in Lua, not a handle to nothing.
  iupluaPushIhandle(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  iupluaPushIhandle(L, button);
  EXPECT_EQ(iupluaTestIhandle(L, -1), button);
  // The test above took an index from the top, this one takes an absolute index; both must find
  // the same value.
  EXPECT_EQ(iupluaCheckIhandle(L, lua_gettop(L)), button);
  lua_pop(L, 1);
  IupDestroy(button);
  // Both Lua values outlive the element, and two handles of the same destroyed element no longer
  // compare equal.
  EXPECT_EQ(Run("return iup.IsValid(a), iup.iupluaCompareIhandle(a, b)"), "false false");
}

TEST_F(BindingCore, TheObjectOfAnElement) {
  Ihandle* button = IupButton("b", nullptr);
  SetGlobalHandle("h", button);
  EXPECT_EQ(Run("return iup.iupGetTable(h)"), "nil");
  EXPECT_EQ(Run("iup.iupSetTable(h, {label = 'first'}) return iup.iupGetTable(h).label"), "first");
  // Pushes the object that the script set, so C and Lua see the same table.
  iupluaPushObject(L, button);
  lua_getfield(L, -1, "label");
  EXPECT_STREQ(lua_tostring(L, -1), "first");
  // Takes off two values, the label and the object below it.
  lua_pop(L, 2);
  // The last argument is the object.
  EXPECT_EQ(Run("iup.iupSetTable(h, 'ignored', {label = 'last'}) return iup.iupGetTable(h).label"), "last");
  EXPECT_EQ(Run("iup.iupSetTable(h, nil) return iup.iupGetTable(h)"), "nil");
  // The attribute holds the registry reference plus one. A nil object has the reference
  // LUA_REFNIL, which is -1, so "0" is stored.
  EXPECT_STREQ(IupGetAttribute(button, "iuplua_object_table"), "0");
  // Registry slot 0 is Lua's free list, never an object.
  IupSetAttribute(button, "iuplua_object_table", "1");
  EXPECT_EQ(Run("return iup.iupGetTable(h)"), "nil");
  EXPECT_THAT(Run("iup.iupSetTable(5, {})"), HasSubstr("iup handle expected"));
}

TEST_F(BindingCore, AnswersReadAsCallbackResults) {
  struct Case {
    const char* value;
    int result;
  };
  // No answer (nil) is -2, which is IUP_DEFAULT, while a value that is no number gives 0. Numeric
  // strings are converted as Lua does it, with blanks and hex allowed. Fractions are cut towards
  // zero, 2.9 to 2 and -2.9 to -2, and numbers outside 32 bits stop at the nearest end of the
  // range.
  const Case cases[] = {
      {"nil", -2},       {"true", 0},      {"false", 0},      {"'3'", 3},           {"2.9", 2},
      {"-2.9", -2},      {"'0x10'", 16},   {"'abc'", 0},      {"{}", 0},            {"' 12 '", 12},
      {"1e12", INT32_MAX}, {"-1e12", INT32_MIN}, {"0/0", 0},  {"print", 0},         {"-4", -4},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.value).c_str()), 0) << c.value;
    const int top = lua_gettop(L);
    // Reads the value and leaves it on the stack, so the next line can read it again;
    // iupluaGetResult also pops it, hence top - 1.
    EXPECT_EQ(iupluaResultAt(L, -1), c.result) << c.value;
    EXPECT_EQ(iupluaGetResult(L), c.result) << c.value;
    EXPECT_EQ(lua_gettop(L), top - 1);
  }
}

TEST_F(BindingCore, TheProtectedCallHandsErrorsToTheMessageHandler) {
  // Sets what the message handler answers with; that answer turns up below as the result of the
  // failed call.
  EXPECT_EQ(Run("iup.erroranswer = 'handled'"), "");
  luaL_dostring(L, "return function(a, b) return a + b, 'second' end");
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  // The function and its two arguments are on the stack, so the height without them is three less.
  const int base = lua_gettop(L) - 3;
  // A result count of -1 is LUA_MULTRET and keeps what the function returns: the sum 3 and
  // 'second' make base + 2.
  EXPECT_EQ(iupluaCall(L, 2, -1), 0);
  ASSERT_EQ(lua_gettop(L), base + 2);
  EXPECT_EQ(lua_tonumber(L, -2), 3);
  lua_settop(L, base);
  luaL_dostring(L, "return function() error('broken') end");
  // Three results are asked for, but a failed call leaves exactly one value, the handler's answer.
  EXPECT_NE(iupluaCall(L, 0, 3), 0);
  ASSERT_EQ(lua_gettop(L), base + 1);
  EXPECT_STREQ(lua_tostring(L, -1), "handled");
  lua_settop(L, base);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("broken")));
  // Without the table iup there is no handler: the call still fails cleanly.
  EXPECT_EQ(Run("_saved = iup iup = nil"), "");
  luaL_dostring(L, "return function() error('unhandled') end");
  EXPECT_NE(iupluaCall(L, 0, 1), 0);
  // Without a handler one error value is still left, so callers can clean up in the same way.
  EXPECT_EQ(lua_gettop(L), base + 1);
  lua_settop(L, base);
  EXPECT_EQ(Run("iup = _saved"), "");
}

TEST_F(BindingCore, ErrorReportsGoToTheMessageHandlerOrStandardOutput) {
  iupluaReportError(L, "first");
  // A null message is reported as the text "nil".
  iupluaReportError(L, nullptr);
  EXPECT_THAT(TakeErrors(), ElementsAre("first", "nil"));
  const int top = lua_gettop(L);
  // With a handler that raises itself, neither text may be lost: the message and the handler's own
  // error both go to standard output.
  EXPECT_EQ(Run("iup._ERRORMESSAGE = function(m) error('reporter broke') end"), "");
  testing::internal::CaptureStdout();
  iupluaReportError(L, "second");
  const std::string both = testing::internal::GetCapturedStdout();
  EXPECT_THAT(both, testing::AllOf(HasSubstr("second\n"), HasSubstr("reporter broke")));
  // With no handler set, only the message and a line break are printed.
  EXPECT_EQ(Run("iup._ERRORMESSAGE = nil"), "");
  testing::internal::CaptureStdout();
  iupluaReportError(L, "third");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "third\n");
  // The height was taken before the failing handler was set, so both fallback paths have to leave
  // the stack balanced.
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(BindingCore, OwnChunksRunWithTheTracebackAndReportFailures) {
  struct Case {
    const char* code;
    int status;
    const char* report;
  };
  // The codes cover a chunk that runs, errors raised with a string, a table and a number, and one
  // that does not compile. A table cannot be shown as text, so a fixed message stands in for it;
  // the number 42 is reported as its text.
  const Case cases[] = {
      {"x_ran = true", 0, nullptr},
      {"error('chunk failed')", LUA_ERRRUN, "stack traceback"},
      {"error({})", LUA_ERRRUN, "(error with no message)"},
      {"error(42)", LUA_ERRRUN, "42"},
      {"this is not lua", LUA_ERRSYNTAX, "'=' expected"},
  };
  EXPECT_EQ(Run("_TRACEBACK = debug.traceback"), "");
  for (const Case& c : cases) {
    const int top = lua_gettop(L);
    // Takes the status of the load: a loaded chunk is run, and a failed load is reported without
    // running anything. Either way the value that the load left on the stack is consumed.
    const int status = iupluaReportStatus(L, luaL_loadstring(L, c.code));
    EXPECT_EQ(status, c.status) << c.code;
    EXPECT_EQ(lua_gettop(L), top) << c.code;
    const auto errors = TakeErrors();
    if (c.report)
      EXPECT_THAT(errors, ElementsAre(HasSubstr(c.report))) << c.code;
    else
      EXPECT_TRUE(errors.empty()) << c.code;
  }
  EXPECT_EQ(Run("return x_ran"), "true");
  // A _TRACEBACK that is no function leaves the message as it was raised.
  EXPECT_EQ(Run("_TRACEBACK = 5"), "");
  // Level 0 keeps Lua from putting the position in front, so the report has to be exactly 'plain'.
  EXPECT_EQ(iupluaReportStatus(L, luaL_loadstring(L, "error('plain', 0)")), LUA_ERRRUN);
  EXPECT_THAT(TakeErrors(), ElementsAre("plain"));
}

TEST_F(BindingCore, TheGlobalsSwitchLandsNamesInIup) {
  const int top = lua_gettop(L);
  iupluaChangeEnv(L);
  // The switch leaves what it needs for going back on the stack, and this index tells
  // iupluaRestoreEnv where to find it.
  const int saved = lua_gettop(L);
  // While switched, new names land in iup, yet print is still found, so seen becomes true.
  ASSERT_EQ(luaL_dostring(L, "switched = 1 seen = print ~= nil"), 0);
  iupluaRestoreEnv(L, saved);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(Run("return switched, iup.switched, iup.seen"), "nil 1 true");
  // Without a table iup the globals stay.
  EXPECT_EQ(Run("_saved = iup iup = 5"), "");
  // The switch and the restore stay a pair even when there is nothing to switch to; the height
  // check at the end proves it.
  iupluaChangeEnv(L);
  ASSERT_EQ(luaL_dostring(L, "unswitched = 2"), 0);
  iupluaRestoreEnv(L, lua_gettop(L));
  EXPECT_EQ(Run("iup = _saved return unswitched"), "2");
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(BindingCore, ClassesOfTheToolkitScripts) {
  struct Case {
    const char* code;
    const char* result;
  };
  // The cases run in this order on one state: the class 'widget' made by the first is used by the
  // following ones, so they cannot be reordered freely.
  const Case cases[] = {
      {"iup.iupluaNewClass('widget') local t = {} iup.iupluaSetClass(t, 'widget') "
       "return iup.iupluaClass(t), iup.iupluaClass(getmetatable(t))",
       "widget widget"},
      {"iup.iupluaSetMethod('widget', 'hello', function() return 'hi' end) "
       "local t = {} iup.iupluaSetClass(t, 'widget') return getmetatable(t).hello()",
       "hi"},
      {"local t = {} iup.iupluaSetClass(t, nil) return getmetatable(t)", "nil"},
      {"return iup.iupluaClass(5), iup.iupluaClass({}), iup.iupluaClass({class = 'own'}), iup.iupluaClass(io.stdout)",
       "nil nil own nil"},
      {"iup.iupluaSetClass({}, 'nothing')", "error: test:1: invalid class name"},
      {"iup.iupluaSetMethod('nothing', 'k', 1)", "error: test:1: invalid class name"},
      // Entries of the registry that are not classes stay theirs.
      {"iup.iupluaNewClass('_LOADED')", "error: test:1: invalid class name"},
      {"iup.iupluaSetClass({}, 'FILE*')", "error: test:1: invalid class name"},
      {"iup.iupluaNewClass('widget') iup.iupluaSetClass(io.stdout, 'widget') return io.type(io.stdout)", "file"},
      // A number names the class of its text, never a registry reference.
      {"iup.iupluaNewClass(3) local t = {} iup.iupluaSetClass(t, 3) return iup.iupluaClass(t), "
       "type(debug.getregistry()['3'])",
       "3 table"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.result) << c.code;
  SetGlobalHandle("h", IupButton("b", nullptr));
  // The handle class answers with its registry name, like the classes made by scripts.
  EXPECT_EQ(Run("return iup.iupluaClass(h)"), "iup handle");
}

TEST_F(BindingCore, GetFromCFindsNamedElements) {
  Ihandle* dialog = IupDialog(IupVbox(nullptr));
  IupSetHandle("dlg", dialog);
  // A name made of a digit, for the lookup below that passes the number 7 and has to find it by
  // its text.
  IupSetHandle("7", dialog);
  // The table has to be the last argument, so the 'x' before it is ignored. An unknown name gives
  // nil and no error.
  EXPECT_EQ(Run("return iup.IsValid(iup.GetFromC{'dlg'}), iup.GetFromC{'nobody'}, iup.IsValid(iup.GetFromC('x', {7}))"),
            "true nil true");
  iupluaPushIhandle(L, dialog);
  lua_setglobal(L, "d");
  EXPECT_EQ(Run("return iup.iupluaCompareIhandle(d, iup.GetFromC{'dlg'})"), "true");
  // Refused are an empty table, a plain string, a table whose entry is no name, a table that is
  // not the last argument, and no argument at all.
  for (const char* bad : {"{}", "'dlg'", "{{}}", "{'dlg'}, 5", ""})
    EXPECT_EQ(Run(std::string("iup.GetFromC(") + bad + ")"), "error: test:1: IupGetFromC: wrong arguments to function") << bad;
}

int ArrayNames(lua_State* L) {
  const std::vector<Ihandle*> elements = iupluaCheckIhandleArray(L);
  std::string names;
  // The loop also visits the null that ends the array and writes it as "|", so that its place
  // shows in the result.
  for (Ihandle* e : elements) names += e ? IupGetAttribute(e, "TITLE") : std::string("|");
  lua_pushstring(L, names.c_str());
  return 1;
}

TEST_F(BindingCore, HandleArraysEndWithNull) {
  SetGlobalHandle("a", IupButton("a", nullptr));
  SetGlobalHandle("b", IupButton("b", nullptr));
  lua_register(L, "names", ArrayNames);
  // An element may occur more than once, so {a, b, a} gives "aba|". An empty table gives an array
  // of just the null.
  EXPECT_EQ(Run("return names{a, b, a}, names{}"), "aba| |");
  EXPECT_THAT(Run("return names{a, 5}"), HasSubstr("iup handle expected"));
  EXPECT_THAT(Run("return names(a)"), HasSubstr("table expected"));
}

TEST_F(BindingCore, TheIdleFunction) {
  // The string '7' is read like any callback answer, so the idle call below returns 7.
  EXPECT_EQ(Run("iup.SetIdle(function() return '7' end)"), "");
  Icallback idle = IupGetFunction("iup-idle");
  // What gets registered is the fixed C function iupluaIdle; the Lua function itself is kept in
  // the global _IUP_LUA_IDLE_FUNC_.
  ASSERT_EQ(idle, iupluaIdle);
  EXPECT_EQ(idle(nullptr, {}), 7);
  EXPECT_EQ(Run("iup.SetIdle(function() error('idle broke') end)"), "");
  // An idle function that raises counts as the answer 0, and its error goes to the message
  // handler.
  EXPECT_EQ(idle(nullptr, {}), 0);
  EXPECT_THAT(TakeErrors(), ElementsAre(HasSubstr("idle broke")));
  // A missing argument stores nil and still registers.
  EXPECT_EQ(Run("iup.SetIdle() return _IUP_LUA_IDLE_FUNC_"), "nil");
  EXPECT_EQ(IupGetFunction("iup-idle"), iupluaIdle);
  // Only a nil that is really passed takes the registration away, unlike the call without an
  // argument above.
  EXPECT_EQ(Run("iup.SetIdle(nil)"), "");
  EXPECT_EQ(IupGetFunction("iup-idle"), nullptr);
}

}  // namespace
