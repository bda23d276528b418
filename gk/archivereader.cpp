// Opening archives into the entry map, and opening one archive entry.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gk/archivecodec.h"
#include "gk/archiveformat.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "gk/vfsinternal.h"
#include "platform/cnames.h"

namespace {

struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, CloseFile>;

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};
using BytesPtr = std::unique_ptr<uint8_t, FreeBytes>;

// A heap block of at least one byte, so an empty entry still has data; its
// bytes are the caller's to fill.
BytesPtr NewBytes(uint64_t size) { return BytesPtr(static_cast<uint8_t*>(gkmalloc(size ? size : 1))); }

// Opening is tried twice: a virus scanner or an updater may hold the file
// for a moment.
FilePtr OpenTwice(const char* path) {
  FILE* f = OpenReadableFile(path);
  if (!f) f = OpenReadableFile(path);
  return FilePtr(f);
}

}  // namespace

int OpenArchive(const char* path) {
  if (!path) return 3;
  if (vfsregistry::HasArchivePath(path)) return 1;
  FilePtr f = OpenTwice(path);
  if (!f) return 3;
  std::vector<ArchiveRecord> records;
  std::string message;
  if (!ReadArchiveDirectory(f.get(), &records, &message)) {
    LogPrintf(g_game_log, "OpenArchive: %s is not a valid archive: %s\n", path, message.c_str());
    return 2;
  }
  f.reset();
  if (!message.empty()) LogPrintf(g_game_log, "OpenArchive: %s: %s\n", path, message.c_str());

  std::shared_ptr<const std::string> shared = vfsregistry::AddArchivePath(path);
  if (!shared) return 1;
  std::vector<std::shared_ptr<ArchiveEntry>> entries;
  entries.reserve(records.size());
  for (const ArchiveRecord& rec : records) {
    auto entry = std::make_shared<ArchiveEntry>();
    entry->name = plat::CLowered(rec.name);
    entry->size = rec.size;
    entry->storedSize = rec.storedSize;
    entry->offset = rec.offset;
    entry->dataEnd = rec.dataEnd;
    // The in-memory bit has no meaning in a file: such an entry is read from
    // the archive like any other.
    entry->flags = rec.flags & ~kEntryInMemory;
    entries.push_back(std::move(entry));
  }
  vfsregistry::InsertAll(entries, shared);
  return 0;
}

void DecodeEntryBytes(const ArchiveEntry& e, uint8_t* out, const uint8_t* stored, size_t storedSize) {
  const size_t size = static_cast<size_t>(e.size);
  if (DecodeArchiveBytes(e.Codec(), out, size, stored, storedSize) != size) {
    // Short or damaged input: what the codec left where it wrote, zeros
    // everywhere else.
    std::memset(out, 0, std::max<size_t>(size, 1));
    DecodeArchiveBytes(e.Codec(), out, size, stored, storedSize);
  }
}

bool DecodePendingEntry(VfsFile* f) {
  if (!f->pending || f->data) return f->data != nullptr;
  BytesPtr bytes = NewBytes(f->entry->size);
  DecodeEntryBytes(*f->entry, bytes.get(), f->pending, f->pendingSize);
  f->data = bytes.release();
  f->ownsData = true;
  std::free(f->pending);
  f->pending = nullptr;
  f->pendingSize = 0;
  return true;
}

EntryOpenResult OpenArchiveEntry(const EntryLookup& found, const char* key, VfsFile** out) {
  const ArchiveEntry& e = *found.entry;
  const char* path = found.archivePath->c_str();
  FilePtr f = OpenTwice(path);
  if (!f) return EntryOpenResult::kLost;
  if (!EntrySizePlausible(e.size, e.storedSize)) {
    LogPrintf(g_game_log, "VfsOpen: %s in %s has an implausible size\n", e.name.c_str(), path);
    return EntryOpenResult::kFailed;
  }
  if (::fseeko(f.get(), static_cast<off_t>(e.offset), SEEK_SET) != 0) {
    LogPrintf(g_game_log, "VfsOpen: cannot seek to %s in %s\n", e.name.c_str(), path);
    return EntryOpenResult::kFailed;
  }
  if (e.Streamed()) {
    auto* vf = new VfsFile();
    vf->entry = found.entry.get();
    vf->entryRef = found.entry;
    vf->file = f.release();
    *out = vf;
    return EntryOpenResult::kOpened;
  }

  // The stored bytes fill whole cipher blocks (zeros past a short read); a
  // stored, enciphered entry is presented from this buffer, which is then
  // made at least as long as the entry says it is.
  // Only the bytes that nothing fills are cleared: past a short read, the
  // last block's tail, and a stored entry's tail beyond its blocks.
  const uint64_t blocks = RoundUpToBlock(e.storedSize);
  const bool decode = e.Codec() >= kCodecLzss && e.Codec() <= kCodecLz4Alt;
  const uint64_t storedBytes = decode || blocks >= e.size ? blocks : e.size;
  BytesPtr stored = NewBytes(storedBytes);
  std::setvbuf(f.get(), nullptr, _IONBF, 0);  // one read straight into the block, no stream buffer
  const size_t got = std::fread(stored.get(), 1, e.storedSize, f.get());
  std::memset(stored.get() + got, 0, static_cast<size_t>(std::max<uint64_t>(storedBytes, 1) - got));
  f.reset();
  if (e.Enciphered()) DecipherArchiveBytes(key ? key : found.defaultKey.data(), stored.get(), blocks);
  auto vf = std::make_unique<VfsFile>();
  vf->entry = found.entry.get();
  vf->entryRef = found.entry;
  if (decode && e.size >= kDecodeOnFirstRead) {
    vf->pending = stored.release();
    vf->pendingSize = static_cast<size_t>(e.storedSize);
    *out = vf.release();
    return EntryOpenResult::kOpened;
  }
  BytesPtr bytes;
  if (decode) {
    bytes = NewBytes(e.size);
    DecodeEntryBytes(e, bytes.get(), stored.get(), static_cast<size_t>(e.storedSize));
  } else {
    bytes = std::move(stored);
  }
  vf->data = bytes.release();
  vf->ownsData = true;
  *out = vf.release();
  return EntryOpenResult::kOpened;
}
