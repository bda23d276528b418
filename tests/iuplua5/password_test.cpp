// iup.RetrievePassword: the real text of a mapped protected edit, which
// every other reader sees as "...".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "iup/gkiupedit.h"
#include "iup/iup.h"
#include "iup/koshow.h"
#include "iuplua5/iuplua.h"
#include "tests/iup/enginefixture.h"
#include "tests/iuplua5/bindingfixture.h"

namespace {

// Retrieve passes an element to iup.RetrievePassword in a fresh Lua state and turns the outcome
// into text, which the tests compare for protected, plain, unmapped and unsuitable elements. The
// toolkit starts before the binding is opened on that state. At the end it is torn down first,
// while the state is still open.
class Password : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    L = luaL_newstate();
    luaL_openlibs(L);
    // The global carries the state's address itself, not text.
    IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
    ASSERT_TRUE(bindingtest::OpenTestBinding(L));
  }
  void TearDown() override {
    EngineTest::TearDown();
    lua_close(L);
  }
  // The number of results and the first, or the error.
  std::string Retrieve(Ihandle* element) {
    iupluaPushIhandle(L, element);
    lua_setglobal(L, "h");
    // The first call counts the results, which tells no result, "0 nil", from an empty text, "1 ".
    // The extra parentheses cut the second call to exactly one value, since tostring fails without
    // an argument.
    const char* code = "local n = select('#', iup.RetrievePassword(h)) return n .. ' ' .. tostring((iup.RetrievePassword(h)))";
    if (luaL_dostring(L, code) != 0) return std::string("error: ") + lua_tostring(L, -1);
    const std::string out = lua_tostring(L, -1);
    lua_settop(L, 0);
    return out;
  }

  lua_State* L = nullptr;
};

TEST_F(Password, OnlyRetrievePasswordReadsAProtectedText) {
  Ihandle* text = IupText(nullptr);
  IupSetAttribute(text, "PROTECTED", "YES");
  IupShow(IupDialog(IupVbox(text, nullptr)));
  auto* edit = dynamic_cast<GKiupEdit*>(text->native);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(Retrieve(text), "1 ");
  // Typed key by key, as a user would, into the mapped edit.
  for (char c : std::string("pa55")) edit->HandleChar(c);
  EXPECT_EQ(Retrieve(text), "1 pa55");
  EXPECT_STREQ(IupGetAttribute(text, "VALUE"), "...");
}

TEST_F(Password, OtherElementsGiveNoResult) {
  Ihandle* unmapped = IupText(nullptr);
  Ihandle* label = IupLabel("l");
  Ihandle* plain = IupText(nullptr);
  IupSetAttribute(plain, "VALUE", "shown");
  IupShow(IupDialog(IupVbox(label, plain, nullptr)));
  EXPECT_EQ(Retrieve(unmapped), "0 nil");
  EXPECT_EQ(Retrieve(label), "0 nil");
  EXPECT_EQ(Retrieve(plain), "1 shown");
  EXPECT_THAT(Retrieve(nullptr), testing::HasSubstr("iup handle expected"));
}

}  // namespace
