// The chat filter's word lists ("dat/profanity.txt" and
// "dat/nonprofanity.txt") read through the file layer, then chat text
// filtered with them.
#include "client/screens/chatfilter.h"

#include <string>

#include "fuzz/support/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the bad-word list and the good-word list, each behind a 16-bit
// length, then the chat text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  std::string_view bad = in.Piece();
  std::string_view good = in.Piece();
  const std::string text(in.Rest());
  kesfuzz::MemoryFile badList("dat/profanity.txt", bad);
  kesfuzz::MemoryFile goodList("dat/nonprofanity.txt", good);
  DeleteChatFilterWords();
  FilterChat(text.c_str());
  DeleteChatFilterWords();
  return 0;
}
