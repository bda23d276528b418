/*
 * Builds an archive in memory and saves it in one go. Add encodes and optionally enciphers each
 * entry and queues it; Build lays out the magic, the stored bytes back to back, the packed
 * directory and a 16-byte trailer; Write puts the result in a file. The directory records sizes
 * but no offsets, so its entries must be in the same order as the stored data.
 */
#include "tools/archivewriter.h"

#include <cerrno>
#include <cstring>

#include "gk/archivecodec.h"
#include "gk/archiveformat.h"
#include "gk/blowfish.h"
#include "gk/bytes.h"
#include "platform/files.h"

namespace qva {
namespace {

// Archives stay below 2 GB: their offsets are read with 32-bit arithmetic.
constexpr uint64_t kMaxArchiveSize = 0x7FFFFFFFull;

void AppendLE32(std::string* out, uint32_t v) {
  uint8_t b[4];
  gkbytes::StoreLE32(b, v);
  out->append(reinterpret_cast<const char*>(b), 4);
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// A view, not a copy: it is valid only while the string lives unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// Each record is four 32-bit fields and the name with its terminator, which the length counts:
// "a.txt" gives length 6 and a record of 22 bytes.
std::string EncodeDirectory(const std::vector<StoredEntry>& entries) {
  std::string dir;
  for (const StoredEntry& e : entries) {
    AppendLE32(&dir, static_cast<uint32_t>(e.name.size() + 1));
    AppendLE32(&dir, e.size);
    AppendLE32(&dir, static_cast<uint32_t>(e.stored.size()));
    AppendLE32(&dir, e.flags);
    dir += e.name;
    dir += '\0';
  }
  return dir;
}

// Does no size checks of its own; Build makes them before calling, as the trailer holds 32-bit
// values.
std::string AssembleArchive(const std::vector<StoredEntry>& entries, const std::string& directory) {
  std::string out(kArchiveMagic, sizeof kArchiveMagic);
  for (const StoredEntry& e : entries) out += e.stored;
  std::vector<uint8_t> packed;
  EncodeArchiveBytes(kCodecLzhuf, Bytes(directory), directory.size(), &packed);
  // Taken after the entries and before the packed directory is appended, so it marks where the
  // directory starts.
  const uint32_t dirOffset = static_cast<uint32_t>(out.size());
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  AppendLE32(&out, dirOffset);
  AppendLE32(&out, static_cast<uint32_t>(packed.size()));
  AppendLE32(&out, static_cast<uint32_t>(directory.size()));
  AppendLE32(&out, kArchiveEndMarker);
  return out;
}

// Matches exact lower-case names; -1 means the name is unknown.
int CodecFromName(const std::string& name) {
  if (name == "stored") return kCodecStored;
  if (name == "lzss") return kCodecLzss;
  if (name == "lzhuf") return kCodecLzhuf;
  if (name == "lz4") return kCodecLz4;
  return -1;
}

const char* CodecName(uint32_t codec) {
  // The mask lets a whole flags word be passed in.
  switch (codec & kEntryCodecMask) {
    case kCodecLzss:
      return "lzss";
    case kCodecLzhuf:
      return "lzhuf";
    case kCodecLz4:
    case kCodecLz4Alt:
      return "lz4";
    default:
      return "stored";
  }
}

// Copies a fixed sizeof m_key bytes, so a key that is given must have at least that many; null
// selects the default.
ArchiveWriter::ArchiveWriter(const char* key) { std::memcpy(m_key, key ? key : kBlowfishDefaultKey, sizeof m_key); }

bool ArchiveWriter::Add(const std::string& name, const std::string& data, uint32_t codec, bool encipher,
                        std::string* error) {
  // The directory ends names with a zero byte, so one inside a name would cut it short.
  if (name.empty() || name.find('\0') != std::string::npos) return Fail(error, "an entry needs a name");
  if (codec > kEntryCodecMask) return Fail(error, "unknown codec for " + name);
  if (data.size() > UINT32_MAX) return Fail(error, name + " is over 4 GB");
  std::vector<uint8_t> stored;
  if (!EncodeArchiveBytes(codec, Bytes(data), data.size(), &stored)) return Fail(error, "cannot encode " + name);
  if (encipher) {
    // Padding comes before enciphering, which works on whole blocks. The entry's size stays that
    // of the original data, while the stored size includes the padding.
    stored.resize(RoundUpToBlock(stored.size()), 0);
    EncipherArchiveBytes(m_key, stored.data(), stored.size());
  }
  if (!EntrySizePlausible(data.size(), stored.size()))
    return Fail(error, name + " expands beyond what the reader accepts; choose another codec");
  StoredEntry e;
  e.name = name;
  e.size = static_cast<uint32_t>(data.size());
  e.flags = codec | (encipher ? kEntryEnciphered : 0);
  e.stored.assign(reinterpret_cast<const char*>(stored.data()), stored.size());
  // A running total lets Build test the limit before assembling anything.
  m_storedTotal += e.stored.size();
  m_entries.push_back(std::move(e));
  return true;
}

bool ArchiveWriter::Build(std::string* archive, std::string* error) const {
  const std::string dir = EncodeDirectory(m_entries);
  if (dir.size() > kMaxDirectorySize) return Fail(error, "the directory is over 64 MiB");
  // Allows twice the raw directory for its packed form and 1024 bytes for the magic and trailer.
  if (m_storedTotal + dir.size() * 2 + 1024 > kMaxArchiveSize) return Fail(error, "the archive would reach 2 GB");
  *archive = AssembleArchive(m_entries, dir);
  // The trailer's second word, 12 bytes from the end, is the packed directory size. A failure here
  // leaves *archive already filled, so callers must go by the return value.
  const uint32_t dirStored = gkbytes::LoadLE32(Bytes(*archive) + archive->size() - 12);
  if (!DirectorySizePlausible(dir.size(), dirStored))
    return Fail(error, "the directory compresses beyond what the reader accepts");
  return true;
}

bool ArchiveWriter::Write(const std::string& path, std::string* error) const {
  std::string archive;
  // Building comes first, so a refused archive leaves the output path untouched.
  if (!Build(&archive, error)) return false;
  const bool ok = plat::WriteToolOutput(path, archive);
  return ok || Fail(error, "cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace qva
