/*
 * Splits text into words and one-character separators, from a string or from an open file. Both
 * functions store through WordBuffer, which bounds what is kept, and both consume the whole word
 * even when only its start fits. A caller goes on from the returned pointer or from the file's
 * position.
 */
#include "gk/scene/wordreader.h"

#include <cstdio>

#include "gk/vfs.h"
#include "platform/cnames.h"

namespace {

bool IsSpace(int c) { return plat::CIsSpace(c); }

bool IsSeparator(int c) { return plat::CIsPunct(c) && c != '_' && c != '-' && c != '.' && c != '/'; }

// Collects a word into a buffer of size bytes, keeping what fits.
class WordBuffer {
 public:
  WordBuffer(char* buf, size_t size) : m_buf(buf), m_size(size) {
    if (m_size) m_buf[0] = '\0';
  }
  void Add(char c) {
    // One byte is kept for the NUL: a size of 4 stores three characters and the fourth sets m_cut.
    // Size 0 stores nothing.
    if (m_size == 0 || m_length + 1 >= m_size) {
      m_cut = true;
      return;
    }
    m_buf[m_length++] = c;
    m_buf[m_length] = '\0';
  }
  int Length() const { return static_cast<int>(m_length); }
  bool Cut() const { return m_cut; }

 private:
  char* m_buf;
  size_t m_size;
  size_t m_length = 0;
  bool m_cut = false;
};

// Steps the file back over the byte just read.
void PutBack(VfsFile* file) { VfsSeek(file, -1, SEEK_CUR); }

}  // namespace

const char* GetWord(const char* src, char* dst, size_t size) {
  WordBuffer word(dst, size);
  if (!src) return src;
  // Unsigned, so that bytes above 127 do not reach the character tests as negative values.
  const auto* p = reinterpret_cast<const unsigned char*>(src);
  while (*p && IsSpace(*p)) ++p;
  if (!*p) return reinterpret_cast<const char*>(p);
  if (IsSeparator(*p)) {
    word.Add(static_cast<char>(*p));
    return reinterpret_cast<const char*>(p + 1);
  }
  while (*p && !IsSpace(*p) && !IsSeparator(*p)) word.Add(static_cast<char>(*p++));
  return reinterpret_cast<const char*>(p);
}

int GetWordFromFile(VfsFile* file, char* buf, size_t size, int skipSpace, bool* cut) {
  WordBuffer word(buf, size);
  if (cut) *cut = false;
  if (!file) return 0;
  int c = VfsGetc(file);
  if (skipSpace)
    while (c != -1 && IsSpace(c)) c = VfsGetc(file);
  if (c == -1) return 0;
  if (IsSeparator(c)) {
    word.Add(static_cast<char>(c));
    // Looks at the next byte and leaves it in the file.
    if (VfsGetc(file) != -1) PutBack(file);
    return word.Length();
  }
  // With abc and a quote left in the file, the buffer gets a blank and abc, length 4, and the
  // quote stays unread.
  if (!skipSpace) word.Add(' ');
  while (c != -1 && !IsSeparator(c) && !(skipSpace && IsSpace(c))) {
    word.Add(static_cast<char>(c));
    c = VfsGetc(file);
  }
  // At the end of the file no byte was read, and stepping back would deliver the word's last byte
  // again.
  if (c != -1) PutBack(file);
  if (cut) *cut = word.Cut();
  return word.Length();
}
