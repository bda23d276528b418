/*
 * Reads whole texts word by word, from a string and from an in-memory file, and compares the
 * resulting lists with the expected ones. The string helper passes GetWord the pointer its last
 * call returned, while the file helpers let the open VfsFile keep the position between calls. All
 * three helpers stop at the first empty word, so an empty result has to mean the end of the text.
 */
#include "gk/scene/wordreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/vfs.h"

namespace {

// Every word of a string, and where GetWord left off after each.
std::vector<std::string> Words(const char* text, size_t size = 64) {
  std::vector<std::string> out;
  char word[64];
  const char* p = text;
  // The bound makes a reader that stops advancing fail the comparison instead of hanging the test.
  for (int guard = 0; guard < 32; ++guard) {
    p = GetWord(p, word, size);
    if (!word[0]) break;
    out.push_back(word);
  }
  // Trailing blanks must be consumed too: "   \t\n" yields no word, yet the pointer has to end on
  // the terminator.
  EXPECT_EQ(*p, '\0');
  return out;
}

// Every word of a file of that text, each with the count returned.
std::vector<std::string> FileWords(const std::string& text, int skipSpace, size_t size = 64) {
  VfsAddMemoryFile("words.txt", text.data(), text.size());
  VfsFile* file = VfsOpen("words.txt", "rb", nullptr);
  EXPECT_NE(file, nullptr);
  std::vector<std::string> out;
  char word[64];
  for (int guard = 0; guard < 32; ++guard) {
    const int length = GetWordFromFile(file, word, size, skipSpace);
    if (length == 0) break;
    // The count is of the characters stored, not those consumed: "abcdefgh" read into a size of 4
    // returns 3.
    EXPECT_EQ(static_cast<size_t>(length), std::string(word).size());
    out.push_back(word);
  }
  EXPECT_TRUE(VfsAtEnd(file));
  VfsClose(file);
  // The name is reused by each call, so the file is removed before the next text is added.
  VfsRemoveFile("words.txt");
  return out;
}

using Words_t = std::vector<std::string>;

TEST(WordReader, GetWordSplitsWordsAndSeparators) {
  struct Case {
    const char* text;
    Words_t words;
  };
  const Case cases[] = {
      {"word = second;", {"word", "=", "second", ";"}},
      {"  word", {"word"}},
      {"", {}},
      {"   \t\n", {}},
      {"gaf/hull_lod1.dfs-2,{x}", {"gaf/hull_lod1.dfs-2", ",", "{", "x", "}"}},
      {"caf\xc3\xa9 \"q\"", {"caf\xc3\xa9", "\"", "q", "\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Words(c.text), c.words);
  }
  char word[8] = "x";
  const char* text = "  word";
  // Two blanks and four letters are consumed, hence 6; the next call, already at the terminator,
  // stays there and empties the word.
  EXPECT_EQ(GetWord(text, word, sizeof word), text + 6);
  EXPECT_STREQ(word, "word");
  EXPECT_EQ(GetWord(text + 6, word, sizeof word), text + 6);
  EXPECT_STREQ(word, "");
}

TEST(WordReader, GetWordFromFileWithAndWithoutSkippingSpace) {
  struct Case {
    std::string text;
    int skip;
    Words_t words;
  };
  // Without skipping, an empty file still gives no word rather than a lone blank, and separators
  // come back without the blank in front.
  const Case cases[] = {
      {"word = second;", 1, {"word", "=", "second", ";"}},
      {"  word\n", 1, {"word"}},
      {"", 1, {}},
      {"", 0, {}},
      {"Name = \"big bang\" ;", 1, {"Name", "=", "\"", "big", "bang", "\"", ";"}},
      // Without skipping: a blank, then everything up to the next separator.
      {" big bang\";", 0, {"  big bang", "\"", ";"}},
      {"a b", 0, {" a b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.skip ? " (skip)" : ""));
    EXPECT_EQ(FileWords(c.text, c.skip), c.words);
  }
}

TEST(WordReader, ALongerWordKeepsWhatFitsAndIsConsumedWhole) {
  EXPECT_EQ(Words("abcdefgh;ij", 4), (Words_t{"abc", ";", "ij"}));
  EXPECT_EQ(FileWords("abcdefgh;ij", 1, 4), (Words_t{"abc", ";", "ij"}));
  // The added blank takes one of the three places, leaving room for two letters.
  EXPECT_EQ(FileWords("abcdefgh;", 0, 4), (Words_t{" ab", ";"}));
  char word[1] = {'x'};
  // A size of 1 holds just the terminator, and a null file reads as an empty one.
  EXPECT_EQ(GetWordFromFile(nullptr, word, sizeof word, 1), 0);
  EXPECT_EQ(word[0], '\0');
}

}  // namespace

namespace {

// Whether each word of a file did not fit the buffer.
std::vector<bool> CutFlags(const std::string& text, int skipSpace, size_t size) {
  VfsAddMemoryFile("cut.txt", text.data(), text.size());
  VfsFile* file = VfsOpen("cut.txt", "rb", nullptr);
  EXPECT_NE(file, nullptr);
  std::vector<bool> out;
  char word[16];
  for (int guard = 0; guard < 16; ++guard) {
    // Starting from true shows that the call at the end of the file also writes the flag.
    bool cut = true;
    if (GetWordFromFile(file, word, size, skipSpace, &cut) == 0) {
      EXPECT_FALSE(cut);
      break;
    }
    out.push_back(cut);
  }
  VfsClose(file);
  VfsRemoveFile("cut.txt");
  return out;
}

TEST(WordReader, AWordLongerThanItsBufferIsReportedCut) {
  // A buffer of 4 holds three characters; in text mode the blank is one.
  EXPECT_EQ(CutFlags("abc abcd ;", 1, 4), (std::vector<bool>{false, true, false}));
  // With its blank, "ab" fills the three places exactly and is not cut; "abc" needs four and is.
  EXPECT_EQ(CutFlags("ab\"abc\"", 0, 4), (std::vector<bool>{false, false, true, false}));
}

}  // namespace
