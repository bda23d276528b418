#pragma once
// One name of the file layer: an entry of a resource archive, or a file held
// in memory. Entries are shared: the name map holds one reference and every
// open file reading it another, so replacing or removing a name never frees
// bytes an open file still reads.
#include <cstdint>
#include <cstdlib>
#include <string>

// Bits of an entry's flags.
constexpr uint32_t kEntryCodecMask = 7;   // 0 stored, 1 LZSS, 2 LZHUF, 3 and 4 LZ4, 5 to 7 stored
constexpr uint32_t kEntryEnciphered = 8;  // whole 8-byte blocks of the block cipher
constexpr uint32_t kEntryInMemory = 16;   // added from memory, never read from an archive

enum ArchiveCodec : uint32_t { kCodecStored = 0, kCodecLzss = 1, kCodecLzhuf = 2, kCodecLz4 = 3, kCodecLz4Alt = 4 };

struct ArchiveEntry {
  std::string name;         // lower-cased path; empty for a handle over a caller's buffer
  uint64_t size = 0;        // length after deciphering and decoding
  uint32_t storedSize = 0;  // archive entries: bytes in the archive
  uint32_t offset = 0;      // archive entries: file offset of the stored bytes
  uint32_t dataEnd = 0;     // archive entries: where the archive's stored bytes end (its directory)
  uint8_t* data = nullptr;  // memory entries: the bytes, owned, released with free()
  uint32_t flags = 0;

  ArchiveEntry() = default;
  ArchiveEntry(const ArchiveEntry&) = delete;
  ArchiveEntry& operator=(const ArchiveEntry&) = delete;
  ~ArchiveEntry() { std::free(data); }

  uint32_t Codec() const { return flags & kEntryCodecMask; }
  bool Enciphered() const { return (flags & kEntryEnciphered) != 0; }
  bool InMemory() const { return (flags & kEntryInMemory) != 0; }
  // Stored plainly: read straight from the archive without a copy.
  bool Streamed() const { return !Enciphered() && (Codec() == kCodecStored || Codec() >= 5); }
};
