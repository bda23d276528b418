#pragma once
// The "QVA " resource archive (all integers unsigned 32-bit little-endian):
//   "QVA " | the entries' stored bytes back to back, in directory order |
//   the directory, LZHUF-compressed | dirOffset dirStored dirSize 0xDEADBEEF
// The directory is a run of records {name length counting its zero byte,
// size, stored size, flags, name}. An enciphered entry is stored in whole
// 8-byte blocks. The reader and the archive tools share these definitions.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr char kArchiveMagic[4] = {'Q', 'V', 'A', ' '};
constexpr uint32_t kArchiveEndMarker = 0xDEADBEEFu;
constexpr uint32_t kArchiveDataStart = 4;
constexpr uint32_t kArchiveTrailerSize = 16;
constexpr uint32_t kArchiveRecordHeader = 16;
constexpr uint32_t kArchiveCipherBlock = 8;

// Sizes read from an archive are trusted only this far: a directory of at
// most 64 MiB and 512 times its compressed size, an entry of at most 1 GiB
// and 512 times its stored size plus 64.
constexpr uint64_t kMaxDirectorySize = 64ull << 20;
constexpr uint64_t kMaxEntrySize = 1ull << 30;
constexpr uint64_t kMaxExpansion = 512;
constexpr uint64_t kEntryExpansionSlack = 64;

inline bool EntrySizePlausible(uint64_t size, uint64_t storedSize) {
  return size <= kMaxEntrySize && size <= kMaxExpansion * storedSize + kEntryExpansionSlack;
}
inline bool DirectorySizePlausible(uint64_t size, uint64_t storedSize) {
  return size <= kMaxDirectorySize && size <= kMaxExpansion * storedSize;
}
inline uint64_t RoundUpToBlock(uint64_t n) {
  return (n + kArchiveCipherBlock - 1) / kArchiveCipherBlock * kArchiveCipherBlock;
}

// One directory record with the file offset of its stored bytes.
struct ArchiveRecord {
  std::string name;  // as stored (letter case kept)
  uint32_t size = 0;
  uint32_t storedSize = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t dataEnd = 0;  // the end of the archive's stored bytes: the directory's offset
};

// Walks a decompressed directory. Stops where a record's header or name no
// longer fits; skips records with an empty name; a name without its zero
// byte is taken whole. Records whose stored bytes would reach past dataEnd
// end the walk (a note goes to *problem).
std::vector<ArchiveRecord> ParseArchiveDirectory(const uint8_t* dir, size_t size, uint64_t dataEnd,
                                                 std::string* problem);

// Checks the magic and trailer of an open archive and reads its directory.
// True with the records in directory order; false with the reason.
bool ReadArchiveDirectory(FILE* archive, std::vector<ArchiveRecord>* records, std::string* reason);
