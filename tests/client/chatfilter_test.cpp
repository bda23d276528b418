/*
 * Runs the chat filter on word lists filed as in-memory files and compares the masked text. The
 * lists come in with the first filter call, so a test files its lists first and filters
 * afterwards, and dropping the loaded words is what makes the filter read again. The fixture
 * empties words, files and settings on both sides of a test, since all of them are global. The
 * last test goes through the Lua function, where the cvar decides whether anything is returned.
 */
#include "client/screens/chatfilter.h"

#include <gtest/gtest.h>

#include <string>

#include "client/base/sessioncvars.h"
#include "gk/fx/fxsettings.h"
#include "gk/vfs.h"

namespace {

constexpr const char* kBadList = "dat/profanity.txt";
constexpr const char* kGoodList = "dat/nonprofanity.txt";

class ChatFilterTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Loaded words outlive their files, so removing the files alone would leave the last test's
  // words in force.
  void Reset() {
    DeleteChatFilterWords();
    VfsRemoveFile(kBadList);
    VfsRemoveFile(kGoodList);
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
  }
  static void List(const char* name, const std::string& text) { VfsAddMemoryFile(name, text.data(), text.size()); }
};

TEST_F(ChatFilterTest, MasksBadWordsUnlessAGoodWordStartsThere) {
  List(kBadList, "cat\r\n  ab  \nHELL\n\n   \nfoo\n");
  List(kGoodList, "abxab\r\nfoobar\n");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"concat", "con***"},          // no word boundaries
      {"abxab", "abx**"},            // the good word covers only its own start
      {"CaT and Ab", "*** and **"},  // the text's letters are lowered
      {"hell HELL", "hell HELL"},    // list words in capitals never match
      {"foobar foo", "foobar ***"},  // the longer good word wins where it starts
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterChat(c.in), c.out) << c.in;
  EXPECT_EQ(FilterChat(nullptr), "");
}

TEST_F(ChatFilterTest, MaskAtReturnsTheCharactersWalked) {
  List(kBadList, "ab\n");
  List(kGoodList, "abcd\n");
  FilterChat("");  // loads the lists
  // In "abcx" the first three characters also begin the good word "abcd", so 3 are walked although
  // only the 2 of the bad word are masked. A complete good word, or no word at this very start,
  // gives 0.
  const struct {
    const char* text;
    int walked;
    const char* after;
  } cases[] = {{"abcx", 3, "**cx"}, {"abcd", 0, "abcd"}, {"xab", 0, "xab"}, {"ab", 2, "**"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(MaskAt(text.data()), c.walked) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST_F(ChatFilterTest, ListsLoadOnFirstUseAndMissingOnesAreSkipped) {
  EXPECT_EQ(FilterChat("a cat"), "a cat");  // no list at all: unchanged
  List(kGoodList, "category\n");
  EXPECT_EQ(FilterChat("a cat"), "a cat");  // tried again: only the good list
  // The good list is loaded by now, and a loaded filter does not look for files again; without
  // this the bad list would go unread.
  DeleteChatFilterWords();
  List(kBadList, "cat\n");
  EXPECT_EQ(FilterChat("a cat category"), "a *** category");
  VfsRemoveFile(kBadList);  // kept for the run: not read again
  EXPECT_EQ(FilterChat("cat"), "***");
}

TEST_F(ChatFilterTest, LaterListDecidesAWordInBoth) {
  List(kBadList, "ship\n");
  List(kGoodList, "ship\n");
  EXPECT_EQ(FilterChat("ship"), "ship");
  LoadWordList(kBadList, kChatWordBad);
  EXPECT_EQ(FilterChat("ship"), "****");
}

TEST_F(ChatFilterTest, LongLinesContinueAsTheNextWord) {
  // The line is cut after 255 characters, so "zap" becomes a word of its own, while the first word
  // needs all 255 letters and leaves "qqq" alone.
  List(kBadList, std::string(255, 'q') + "zap\n");
  EXPECT_EQ(FilterChat("zap"), "***");
  EXPECT_EQ(FilterChat("qqq"), "qqq");
}

TEST_F(ChatFilterTest, ScriptFunctionFollowsTheCvar) {
  List(kBadList, "cat\n");
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterChatFilterScriptFunction(L);
  const struct {
    int filter;
    const char* chunk;
    const char* result;
  } cases[] = {
      {0, "return select('#', gkmisc.chatfilter('cat'))", "0"},
      {1, "return gkmisc.chatfilter('Concat')", "Con***"},
      {1, "return type(gkmisc.chatfilter(12))", "string"},
      {1, "return gkmisc.chatfilter(12.5)", "12.5"},
      {1, "return '[' .. gkmisc.chatfilter({}) .. ']'", "[]"},
      {1, "local s = 'cat'; gkmisc.chatfilter(s); return s", "cat"},
  };
  for (const auto& c : cases) {
    g_cvars.chat_filter = c.filter;
    ASSERT_EQ(luaL_dostring(L, c.chunk), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), c.result) << c.chunk;
    lua_settop(L, 0);
  }
  lua_close(L);
}

}  // namespace
