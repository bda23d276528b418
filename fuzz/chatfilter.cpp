// The chat filter's word lists ("dat/profanity.txt" and
// "dat/nonprofanity.txt") read through the file layer, then chat text
// filtered with them; and the same text as a log line writes it, which must
// hold no control character a terminal would act on and no line end but the
// one that closes it.
#include "client/screens/chatfilter.h"

#include <cstdlib>
#include <string>

#include "gk/gamelog.h"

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
  const std::string shown = TerminalSafe(text.c_str());
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    const bool closingLineEnd = c == '\n' && i + 1 == shown.size();
    const bool control = (c < 0x20 && c != '\t' && !closingLineEnd) || c == 0x7F ||
                         (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
                          static_cast<unsigned char>(shown[i + 1]) <= 0x9F);
    if (control) std::abort();
  }
  return 0;
}
