// The word readers over a file and over a string: every word fits the
// buffer and matches its count, every call that gives a word consumes at
// least one byte, and the file is used up when the words end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/scene/wordreader.h"
#include "gk/vfs.h"

namespace {

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("wordreader: %s", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the skip flag (low bit) and the buffer size (2 to 128, from the
// next seven bits; a buffer of one byte holds no character, so every word
// would read as the end) in one byte, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t flags = in.U8();
  const int skip = flags & 1;
  const size_t bufferSize = static_cast<size_t>(flags >> 1) % 127 + 2;
  const std::string text(in.Rest());
  char word[129];

  kesfuzz::MemoryFile memory("words.txt", text);
  VfsFile* file = VfsOpen("words.txt", "rb", nullptr);
  if (!file) Fail("the memory file does not open");
  int64_t at = VfsTell(file);
  for (size_t calls = 0;; ++calls) {
    if (calls > text.size()) Fail("more words than bytes");
    std::memset(word, 'x', sizeof word);
    const int length = GetWordFromFile(file, word, bufferSize, skip);
    if (length < 0 || static_cast<size_t>(length) >= bufferSize) Fail("a word longer than its buffer");
    // (A NUL byte of the file is a word character, so strlen may be shorter.)
    if (word[length] != '\0') Fail("the word does not end at its count");
    const int64_t now = VfsTell(file);
    if (length == 0) break;
    if (now <= at && !(skip == 0 && length == 1)) Fail("a word consumed nothing");
    at = now;
  }
  if (!VfsAtEnd(file) && skip) Fail("words ended before the file");
  VfsClose(file);

  // The same text as a string, cut at its first NUL.
  const char* p = text.c_str();
  for (size_t calls = 0;; ++calls) {
    if (calls > text.size()) Fail("more string words than bytes");
    const char* next = GetWord(p, word, bufferSize);
    if (std::strlen(word) >= bufferSize) Fail("a string word longer than its buffer");
    if (next < p || next > text.c_str() + std::strlen(text.c_str())) Fail("the string position left the text");
    if (!word[0]) break;
    if (next == p) Fail("a string word consumed nothing");
    p = next;
  }
  return 0;
}
