#pragma once
// The chat filter: incoming chat text has every listed bad word masked with
// asterisks, unless a listed good word starting at the same place covers it.
// The lists "dat/profanity.txt" and "dat/nonprofanity.txt" are read through
// the file layer on first use and kept for the run in one word trie.
#include <lua.hpp>
#include <string>

// Word marks in the trie.
enum ChatWordMark : unsigned char { kChatWordNone = 0, kChatWordBad = 1, kChatWordGood = 2 };

// Adds every word of a list file with the mark; a file that cannot be opened
// is skipped silently. A word in both lists keeps the mark of the later file.
void LoadWordList(const char* name, unsigned char mark);
// Masks the bad word that starts at p, if any: the number of characters the
// trie walk examined, or 0 when nothing was masked.
int MaskAt(char* p);
// The text with the bad words masked; loads the lists when they are not
// loaded yet. A null text gives the empty string.
std::string FilterChat(const char* text);
// Frees the trie (the global teardown); the next use loads the lists again.
void DeleteChatFilterWords();

// gkmisc.chatfilter(text): nothing while "chat_filter" is 0, else the
// filtered text (empty when the argument is neither a string nor a number).
int LuaChatFilter(lua_State* L);
// Puts gkmisc.chatfilter into the state.
void RegisterChatFilterScriptFunction(lua_State* L);
