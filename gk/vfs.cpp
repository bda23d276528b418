/*
 * Serves opens, reads and seeks through one VfsFile handle, whether the bytes come from an archive
 * entry, a memory block or a disk file. VfsOpen asks the registry first and turns to the disk only
 * when the map has no usable entry. A null `entry` marks a plain disk file, whose position is kept
 * by its stream; for entries `position` is what counts, and the archive stream must be kept in
 * step with it. Coded entries may wait in `pending` until the first read. Handles hold no lock, so
 * one handle must not be used by two threads at once.
 */
#include "gk/vfs.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <string>

#include "gk/blowfish.h"
#include "gk/gkmalloc.h"
#include "gk/vfsinternal.h"
#include "platform/cnames.h"
#include "platform/files.h"

namespace {

// A name that keeps failing to open from its archive is tried this many
// times (another thread may have re-added it meanwhile) before the disk.
constexpr int kLostArchiveRetries = 3;

// True for an entry read straight from its archive. For these the stream must stand at
// entry->offset + position before each read.
bool IsStreamed(const VfsFile* f) { return f->entry && !f->data && f->file; }

std::string& InstallFolder() {
  static std::string folder;
  return folder;
}

// The disk file of the name: in the current folder, else (a relative name)
// in the install folder.
FILE* OpenLooseFile(const char* name) {
  FILE* stream = OpenReadableFile(name);
  // An absolute name is never looked for in the install folder; the stream returned here may be
  // null.
  if (stream || name[0] == '/' || InstallFolder().empty()) return stream;
  return OpenReadableFile((InstallFolder() + "/" + name).c_str());
}

VfsFile* OpenDisk(const char* name) {
  FILE* stream = OpenLooseFile(name);
  if (!stream) return nullptr;
  auto* f = new VfsFile();
  f->file = stream;
  return f;
}

// The raw pointers are taken before the move empties `entry`. ownsData stays false because the
// bytes belong to the entry, which entryRef keeps alive.
VfsFile* OpenMemoryEntry(std::shared_ptr<ArchiveEntry> entry) {
  auto* f = new VfsFile();
  f->entry = entry.get();
  f->data = entry->data;
  f->entryRef = std::move(entry);
  return f;
}

}  // namespace

// With offset 100, size 50, dataEnd 130 and position 10, 40 bytes are left by size but only 20 lie
// before the directory, so the answer is 20. Both subtractions are guarded, since unsigned values
// would wrap past zero.
uint64_t VfsEntryReadable(const VfsFile* f) {
  const uint64_t pos = static_cast<uint64_t>(f->position);
  uint64_t left = pos < f->entry->size ? f->entry->size - pos : 0;
  if (IsStreamed(f)) {
    const uint64_t at = uint64_t(f->entry->offset) + pos;
    const uint64_t beforeDirectory = at < f->entry->dataEnd ? f->entry->dataEnd - at : 0;
    if (beforeDirectory < left) left = beforeDirectory;
  }
  return left;
}

VfsFile::~VfsFile() {
  if (file) std::fclose(file);
  // Bytes that belong to the entry are left alone here; entryRef lets go of them after this body
  // has run.
  if (ownsData) std::free(data);
  std::free(pending);
}

FILE* OpenReadableFile(const char* path) {
  if (!path || !*path) return nullptr;
  // Regular files only, the exact path tried first (an archive's path
  // always is): see plat::OpenRegularFile.
  return plat::OpenRegularFile(path);
}

// Each round looks the name up afresh. A lost archive leads to another round, while an entry that
// is found but unusable fails at once without trying the disk.
VfsFile* VfsOpen(const char* name, const char* /*mode*/, const char* key) {
  if (!name || !*name) return nullptr;
  for (int attempt = 0; attempt < kLostArchiveRetries; ++attempt) {
    EntryLookup found = vfsregistry::Find(name);
    if (!found.entry) break;
    if (found.entry->InMemory() || !found.archivePath) return OpenMemoryEntry(std::move(found.entry));
    VfsFile* f = nullptr;
    switch (OpenArchiveEntry(found, key, &f)) {
      case EntryOpenResult::kOpened:
        return f;
      case EntryOpenResult::kFailed:
        return nullptr;
      case EntryOpenResult::kLost:
        // Removes the name only if it still maps to the entry that failed; if another thread has
        // replaced it, the next round finds the new one.
        if (vfsregistry::RemoveIfSame(name, found.entry.get())) {
          std::printf("WARNING: lost %s, using direct file access now.\n", found.archivePath->c_str());
          std::fflush(stdout);
        }
        // Leaves the switch only; the loop goes on with the next attempt.
        break;
    }
  }
  return OpenDisk(name);
}

// The buffer must come from malloc or a compatible allocator, as it is released with free(). The
// entry never enters the registry, so only this handle can reach it.
VfsFile* VfsOpenMemory(void* buffer, size_t size) {
  if (!buffer && size) return nullptr;
  std::unique_ptr<VfsFile> f;
  std::shared_ptr<ArchiveEntry> entry;
  try {
    f = std::make_unique<VfsFile>();
    entry = std::make_shared<ArchiveEntry>();
  } catch (...) {
    std::free(buffer);  // handed over either way
    throw;
  }
  entry->size = size;
  entry->data = static_cast<uint8_t*>(buffer);
  f->entry = entry.get();
  f->data = entry->data;
  f->entryRef = std::move(entry);
  return f.release();
}

int VfsClose(VfsFile* file) {
  if (!file) return -1;
  delete file;
  return 0;
}

// Returns the bytes delivered, which may be fewer than asked. Requests on entries are cut to
// VfsEntryReadable first, so the copy from memory cannot run past the entry.
size_t VfsRead(void* buffer, size_t count, VfsFile* f) {
  if (!f || !buffer || !count) return 0;
  if (!f->entry) return f->file ? std::fread(buffer, 1, count, f->file) : 0;
  uint64_t left = VfsEntryReadable(f);
  size_t n = count < left ? count : static_cast<size_t>(left);
  if (!n) return 0;
  if (f->pending && !f->data) {
    if (f->position == 0 && n == f->entry->size) {
      // The whole entry at once: decoded where the caller wants it. The
      // stored bytes stay for a read after a seek back.
      DecodeEntryBytes(*f->entry, static_cast<uint8_t*>(buffer), f->pending, f->pendingSize);
      f->position += static_cast<int64_t>(n);
      return n;
    }
    // A partial read, or one not starting at 0, needs the decoded bytes kept, so they go to `data`
    // and the memcpy below serves this and later reads.
    DecodePendingEntry(f);
  }
  if (f->data) {
    std::memcpy(buffer, f->data + f->position, n);
  } else if (f->file) {
    // n becomes what the stream really gave, so that position moves no further than the stream
    // did.
    n = std::fread(buffer, 1, n, f->file);
  } else {
    return 0;
  }
  f->position += static_cast<int64_t>(n);
  return n;
}

// Bytes come back unsigned, so 0xFF is 255 and cannot be taken for the -1 of the end.
int VfsGetc(VfsFile* f) {
  if (!f) return -1;
  if (!f->entry) {
    int c = f->file ? std::fgetc(f->file) : EOF;
    return c == EOF ? -1 : c;
  }
  if (!VfsEntryReadable(f)) return -1;
  if (f->pending) DecodePendingEntry(f);
  if (f->data) return f->data[f->position++];
  if (!f->file) return -1;
  int c = std::fgetc(f->file);
  if (c == EOF) return -1;
  ++f->position;
  return c;
}

// Where an out-of-range target lands depends on `whence`. In an entry of 100 bytes, SEEK_SET to -5
// and SEEK_CUR to 130 both land on 100, while SEEK_END with +1 lands on 0.
int VfsSeek(VfsFile* f, int64_t offset, int whence) {
  if (!f) return -1;
  if (!f->entry) return f->file ? ::fseeko(f->file, static_cast<off_t>(offset), whence) : -1;
  const uint64_t size = f->entry->size;
  int64_t target = 0;
  bool inside = true;
  switch (whence) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      // After an overflow target holds a wrapped value that could look valid, so the flag sends it
      // to the end instead.
      inside = !__builtin_add_overflow(f->position, offset, &target);
      break;
    case SEEK_END:
      // From the end, a target outside the entry goes back to the start.
      if (__builtin_add_overflow(static_cast<int64_t>(size), offset, &target) || target < 0 ||
          static_cast<uint64_t>(target) > size)
        target = 0;
      break;
    default:
      return -1;
  }
  if (!inside || target < 0 || static_cast<uint64_t>(target) > size) target = static_cast<int64_t>(size);
  f->position = target;
  // Brings the archive stream back in step with position. A successful fseeko also clears the
  // end-of-file indicator that VfsAtEnd tests.
  if (IsStreamed(f)) ::fseeko(f->file, static_cast<off_t>(f->entry->offset) + target, SEEK_SET);
  return 0;
}

// With n = 3, "abc\n" gives "abc" and leaves the LF unread, so the next call answers an empty
// string. An empty line is thus "" and not null.
char* VfsGets(char* buffer, int n, VfsFile* f) {
  if (!buffer || !f || n <= 0) return nullptr;
  int stored = 0;
  while (stored < n) {
    int c = VfsGetc(f);
    if (c < 0) {
      if (!stored) {
        buffer[0] = '\0';
        return nullptr;
      }
      break;
    }
    if (c == '\r') continue;
    if (c == '\n') break;
    buffer[stored++] = static_cast<char>(c);
    if (c == 0) break;
  }
  buffer[stored] = '\0';
  return buffer;
}

// A disk file counts as ended only after a read has run into its end; reading exactly its last
// byte is not enough.
bool VfsAtEnd(VfsFile* f) {
  if (!f) return true;
  if (f->entry && !VfsEntryReadable(f)) return true;
  return f->file && (!f->entry || !f->data) && std::feof(f->file);
}

// The bytes 78 56 34 12 give 0x12345678. A short read answers 0 but still moves past the bytes it
// got.
uint32_t VfsReadU32(VfsFile* f) {
  uint8_t b[4];
  if (VfsAtEnd(f) || VfsRead(b, 4, f) != 4) return 0;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t VfsReadU16(VfsFile* f) {
  uint8_t b[2];
  if (VfsAtEnd(f) || VfsRead(b, 2, f) != 2) return 0;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

float VfsReadFloat(VfsFile* f) {
  uint32_t bits = VfsReadU32(f);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int64_t VfsTell(VfsFile* f) {
  if (!f) return -1;
  if (f->entry) return f->position;
  return f->file ? static_cast<int64_t>(::ftello(f->file)) : -1;
}

// For an entry this is the size it declares, which can be more than a streamed entry delivers.
int64_t VfsSize(VfsFile* f) {
  if (!f) return -1;
  if (f->entry) return static_cast<int64_t>(f->entry->size);
  struct stat st {};
  if (!f->file || ::fstat(::fileno(f->file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void VfsSetInstallFolder(const std::string& folder) { InstallFolder() = folder; }

const std::string& VfsInstallFolder() { return InstallFolder(); }

// A name in the map counts without its archive being opened, so VfsOpen may still fail on it.
int VfsExists(const char* name) {
  if (!name || !*name) return 0;
  if (vfsregistry::Contains(name)) return 1;
  FILE* f = OpenLooseFile(name);
  if (!f) return 0;
  std::fclose(f);
  return 1;
}

int VfsAddMemoryFile(const char* name, const void* data, size_t size) {
  if (!name || (!data && size)) return -1;
  auto entry = std::make_shared<ArchiveEntry>();
  entry->name = plat::CLowered(name);
  entry->size = size;
  entry->flags = kEntryInMemory;
  // Never a null pointer, so an empty memory file still reads as memory.
  entry->data = static_cast<uint8_t*>(gkmalloc(size ? size : 1));
  if (size) std::memcpy(entry->data, data, size);
  // Inserted only once filled, since other threads can find it from here on; the null path marks
  // it as a memory entry.
  vfsregistry::Insert(std::move(entry), nullptr);
  return 0;
}

int VfsRemoveFile(const char* name) {
  if (name) vfsregistry::Remove(name);
  return 0;
}

void VfsSetDefaultKey(const char* key) {
  ArchiveKey k{};
  const char* source = key ? key : kBlowfishDefaultKey;
  // The key "abc" becomes those three characters and five zeros; characters after the eighth are
  // ignored.
  for (size_t i = 0; i < kArchiveKeySize && source[i]; ++i) k[i] = source[i];
  vfsregistry::SetDefaultKey(k);
}

void CloseArchives() { vfsregistry::Clear(); }
