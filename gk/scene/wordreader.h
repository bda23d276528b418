#pragma once
// The two small tokenizers the text readers of effects definitions and the
// sound table share. A word is a run of word characters, or a single
// separator: any punctuation character except '_', '-', '.' and '/'. White
// space separates words. Bytes above 127 are word characters.
#include <cstddef>

struct VfsFile;

// The next word of a string into dst (size bytes, NUL-terminated; a longer
// word keeps size - 1 bytes and the rest is skipped). Returns the position
// just after the word; at the end of the string dst is empty and the result
// points at the terminating NUL.
const char* GetWord(const char* src, char* dst, size_t size);

// The next word of a file into buf (size bytes, NUL-terminated, as above);
// returns the number of characters stored, 0 at the end of the file. With
// skipSpace leading white space is skipped and white space ends a word.
// Without it a word that is not a separator starts with one blank that is
// not read from the file and runs, white space included, to the next
// separator: callers read a quoted value this way. The byte that ends a word
// is left in the file. When cut is given it tells whether the word was longer
// than the buffer (and so kept only its start).
int GetWordFromFile(VfsFile* file, char* buf, size_t size, int skipSpace, bool* cut = nullptr);
