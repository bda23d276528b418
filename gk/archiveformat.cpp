/*
 * Reads an archive's directory from the end of the file backwards: the trailer locates the packed
 * directory, which is decoded in memory and then split into records. Each check guards the reads
 * and allocations after it, so their order matters.
 */
#include "gk/archiveformat.h"

#include <sys/types.h>

#include <cstring>
#include <memory>

#include "gk/archivecodec.h"
#include "gk/archiveentry.h"
#include "gk/bytes.h"

namespace {

using gkbytes::LoadLE32;

// A compressed directory beyond this is not read at all.
constexpr uint64_t kMaxStoredDirectory = 2 * kMaxDirectorySize;

bool ReadAt(FILE* f, uint64_t offset, void* buffer, size_t length) {
  return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, length, f) == length;
}

}  // namespace

std::vector<ArchiveRecord> ParseArchiveDirectory(const uint8_t* dir, size_t size, uint64_t dataEnd,
                                                 std::string* problem) {
  // Records hold no offsets: each entry starts where the one before it ended, so stored sizes of
  // 100 and 50 put the third entry 150 bytes after kArchiveDataStart.
  std::vector<ArchiveRecord> records;
  uint64_t dataOffset = kArchiveDataStart;
  size_t pos = 0;
  while (pos < size && size - pos >= kArchiveRecordHeader) {
    const uint8_t* r = dir + pos;
    uint32_t nameLen = LoadLE32(r);
    // Comparing with the bytes left, not adding to pos, keeps a huge name length from wrapping;
    // the records already read are kept.
    if (nameLen > size - pos - kArchiveRecordHeader) break;
    pos += kArchiveRecordHeader + nameLen;
    ArchiveRecord rec;
    rec.size = LoadLE32(r + 4);
    rec.storedSize = LoadLE32(r + 8);
    rec.flags = LoadLE32(r + 12);
    rec.offset = static_cast<uint32_t>(dataOffset);
    rec.dataEnd = static_cast<uint32_t>(dataEnd);
    dataOffset += rec.storedSize;
    const char* name = reinterpret_cast<const char*>(r + kArchiveRecordHeader);
    rec.name.assign(name, ::strnlen(name, nameLen));
    // Tested before the push, so an entry that runs past dataEnd is not listed.
    if (dataOffset > dataEnd) {
      if (problem) *problem = "the stored bytes of \"" + rec.name + "\" and later entries run past the directory";
      break;
    }
    // A nameless record is dropped only here, after its stored size has moved dataOffset on for
    // the entries behind it.
    if (rec.name.empty()) continue;
    records.push_back(std::move(rec));
  }
  return records;
}

bool ReadArchiveDirectory(FILE* f, std::vector<ArchiveRecord>* records, std::string* message) {
  records->clear();
  message->clear();
  if (::fseeko(f, 0, SEEK_END) != 0) {
    *message = "cannot seek";
    return false;
  }
  const int64_t fileSize = ::ftello(f);
  char magic[4];
  // The size test comes first: it also catches a failed ftello (-1) and keeps the trailer's offset
  // from going below zero.
  if (fileSize < static_cast<int64_t>(sizeof magic + kArchiveTrailerSize) || !ReadAt(f, 0, magic, sizeof magic) ||
      std::memcmp(magic, kArchiveMagic, sizeof magic) != 0) {
    *message = "no \"QVA \" magic";
    return false;
  }
  uint8_t trailer[kArchiveTrailerSize];
  if (!ReadAt(f, static_cast<uint64_t>(fileSize) - kArchiveTrailerSize, trailer, sizeof trailer)) {
    *message = "cannot read the trailer";
    return false;
  }
  const uint64_t dirOffset = LoadLE32(trailer), dirStored = LoadLE32(trailer + 4), dirSize = LoadLE32(trailer + 8);
  // The sum is taken in 64 bits, so three 32-bit fields cannot wrap into a match; the directory
  // must fill the space up to the trailer exactly.
  if (LoadLE32(trailer + 12) != kArchiveEndMarker || dirOffset < kArchiveDataStart ||
      dirOffset + dirStored + kArchiveTrailerSize != static_cast<uint64_t>(fileSize)) {
    *message = "the trailer does not match the file";
    return false;
  }
  // Both sizes come from the file, so they are bounded before the buffers are allocated.
  if (!DirectorySizePlausible(dirSize, dirStored) || dirStored > kMaxStoredDirectory) {
    *message = "implausible directory size " + std::to_string(dirSize);
    return false;
  }
  std::vector<uint8_t> stored(dirStored), dir(dirSize);
  if (dirStored && !ReadAt(f, dirOffset, stored.data(), stored.size())) {
    *message = "cannot read the directory";
    return false;
  }
  if (dirSize) DecodeArchiveBytes(kCodecLzhuf, dir.data(), dir.size(), stored.data(), stored.size());
  *records = ParseArchiveDirectory(dir.data(), dir.size(), dirOffset, message);
  // True can come with a message set: the records then stop before the entry it names.
  return true;
}
