#pragma once
// Writes "QVA " resource archives (see gk/archiveformat.h). Per entry: encode
// with the chosen codec, zero-pad to whole 8-byte blocks and encipher when
// asked; then the directory, LZHUF-compressed, and the trailer. The tests of
// every subsystem build their fixture archives with it; tools/qva.cpp is its
// command line.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/archiveentry.h"

namespace qva {

// An entry as it lies in the archive.
struct StoredEntry {
  std::string name;
  uint32_t size = 0;   // length after deciphering and decoding
  uint32_t flags = 0;  // codec | kEntryEnciphered
  std::string stored;  // the bytes in the archive
};

// The directory records of the entries, uncompressed.
std::string EncodeDirectory(const std::vector<StoredEntry>& entries);
// The archive file: magic, the stored bytes in order, the given directory
// (compressed here) and the trailer. Takes any directory, so tests can hand
// it damaged ones.
std::string AssembleArchive(const std::vector<StoredEntry>& entries, const std::string& directory);

// The codec's name ("stored", "lzss", "lzhuf", "lz4"), or -1 for an unknown one.
int CodecFromName(const std::string& name);
const char* CodecName(uint32_t codec);

class ArchiveWriter {
 public:
  // The 8-byte cipher key of enciphered entries; null selects the default key.
  explicit ArchiveWriter(const char* key = nullptr);

  // Encodes and stores one entry now. False, with the reason, for an empty
  // name, an unknown codec, data over 4 GB, a codec failure, or an entry that
  // would expand beyond what the reader accepts.
  bool Add(const std::string& name, const std::string& data, uint32_t codec, bool encipher,
           std::string* error = nullptr);

  const std::vector<StoredEntry>& entries() const { return m_entries; }
  // The whole archive; false when it would reach 2 GB.
  bool Build(std::string* archive, std::string* error = nullptr) const;
  // Writes the archive through a temporary file renamed into place.
  bool Write(const std::string& path, std::string* error = nullptr) const;

 private:
  char m_key[8];
  std::vector<StoredEntry> m_entries;
  uint64_t m_storedTotal = 0;
};

}  // namespace qva
