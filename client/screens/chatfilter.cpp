/*
 * Chat text is masked by walking a trie of listed words from one position after another.
 * FilterChat loads the two lists on demand, copies the text and lets MaskAt overwrite the copy.
 * Bad and good words share the one global trie and differ only in the mark on their last node. The
 * good list is loaded second, so its mark wins for a word in both.
 */
#include "client/screens/chatfilter.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "client/base/sessioncvars.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "lua/base/luaregister.h"

namespace {

// The path of keys from the root spells a word, and a node's mark tells whether a word ends there.
// Keys are signed char, so loading and matching must both cast the same way.
struct WordNode {
  std::map<signed char, std::unique_ptr<WordNode>> children;
  // On the root: 1 once a list has been read (plays no part in matching).
  unsigned char mark = kChatWordNone;
};

// Created with the first list file that opens, kept for the run.
std::unique_ptr<WordNode> g_chat_words;

// A list line holds at most this many characters; a longer one goes on as
// the next line.
constexpr int kListLine = 255;

// Leading spaces, trailing spaces, carriage returns and line feeds go.
void TrimLine(char* line) {
  size_t start = 0;
  while (line[start] == ' ') ++start;
  size_t end = std::strlen(line);
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  // Source and target overlap when leading spaces are dropped, which memmove allows and memcpy
  // does not.
  std::memmove(line, line + start, end - start);
  line[end - start] = '\0';
}

}  // namespace

void LoadWordList(const char* name, unsigned char mark) {
  std::unique_ptr<VfsFile, VfsCloser> file(VfsOpen(name, "rb", nullptr));
  if (!file) return;
  if (!g_chat_words) g_chat_words = std::make_unique<WordNode>();
  char line[kListLine + 1];
  while (VfsGets(line, kListLine, file.get())) {
    TrimLine(line);
    // An empty line would otherwise end its walk at the root and put a word's mark there.
    if (!line[0]) continue;
    WordNode* node = g_chat_words.get();
    for (const char* c = line; *c; ++c) {
      std::unique_ptr<WordNode>& child = node->children[static_cast<signed char>(*c)];
      if (!child) child = std::make_unique<WordNode>();
      node = child.get();
    }
    node->mark = mark;
  }
  // This tells FilterChat that loading is done, even after an empty file. If neither file opens,
  // there is no trie and the next call tries again.
  g_chat_words->mark = kChatWordBad;
}

// The longest listed word on the walk decides. With "bad" listed as bad and "badge" as good,
// "badge" sets last to 3 and then back to 0, so nothing is masked; "bad" alone becomes "***".
int MaskAt(char* p) {
  if (!g_chat_words || !p) return 0;
  const WordNode* node = g_chat_words.get();
  int count = 0;
  int last = 0;
  while (p[count]) {
    // Only the text is lowered, so list words must be in lower case to match. The unsigned cast
    // keeps tolower defined for bytes above 127.
    const auto key = static_cast<signed char>(std::tolower(static_cast<unsigned char>(p[count])));
    auto child = node->children.find(key);
    if (child == node->children.end()) break;
    node = child->second.get();
    ++count;
    if (node->mark == kChatWordBad) last = count;
    if (node->mark == kChatWordGood) last = 0;
  }
  if (last == 0) return 0;
  std::memset(p, '*', static_cast<size_t>(last));
  return count;
}

std::string FilterChat(const char* text) {
  if (!text) return std::string();
  if (!g_chat_words || g_chat_words->mark == kChatWordNone) {
    LoadWordList("dat/profanity.txt", kChatWordBad);
    LoadWordList("dat/nonprofanity.txt", kChatWordGood);
    if (!g_chat_words) return text;
  }
  std::string copy(text);
  char* p = copy.data();
  while (*p) {
    const int n = MaskAt(p);
    // Where nothing was masked the scan must still move by one character, or the loop would never
    // end.
    p += n > 0 ? n : 1;
  }
  return copy;
}

void DeleteChatFilterWords() { g_chat_words.reset(); }

int LuaChatFilter(lua_State* L) {
  if (g_cvars.chat_filter == 0) return 0;
  const char* text = lua_tostring(L, 1);
  const std::string filtered = text ? FilterChat(text) : std::string();
  lua_pushstring(L, filtered.c_str());
  return 1;
}

void RegisterChatFilterScriptFunction(lua_State* L) { RegisterInTable(L, "gkmisc", "chatfilter", LuaChatFilter); }
