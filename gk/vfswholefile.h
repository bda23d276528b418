#pragma once
// The whole of an open file for a reader that parses it at once: the bytes
// where they already sit in memory (a memory file, an archive entry decoded
// when opened), read in place while the file stays open; otherwise read into
// a buffer of its own, which is not cleared first since the read fills it.
#include <cstddef>
#include <cstdint>
#include <memory>

struct VfsFile;

class VfsWholeFile {
 public:
  // Points at or reads the next size bytes from the file's position (all of
  // it: its size as VfsSize gave it, from the start); the file must stay
  // open while the bytes are used, and its position is left as it was when
  // they are in place.
  VfsWholeFile(VfsFile* file, size_t size);
  VfsWholeFile(const VfsWholeFile&) = delete;
  VfsWholeFile& operator=(const VfsWholeFile&) = delete;

  const uint8_t* Data() const { return m_data; }
  // Fewer than asked when the read came short.
  size_t Size() const { return m_size; }

 private:
  std::unique_ptr<uint8_t[]> m_owned;
  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
};
