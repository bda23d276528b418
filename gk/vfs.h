#pragma once
// The file layer: every file the program reads is opened by name through one
// case-insensitive map of resource-archive entries and memory files, falling
// back to the disk file of that name. Archive entries come back deciphered
// and decoded in memory, or streamed from the archive when stored plainly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "gk/archiveentry.h"

// An open file. The first four members are the record other modules read:
// the entry (null for a plain disk file; it gives the size), the position
// within the entry, the stream (the disk file, or the archive for a streamed
// entry; null when the bytes are in memory) and the bytes in memory (null
// for a large coded entry until its first read, see `pending`).
struct VfsFile {
  ArchiveEntry* entry = nullptr;
  int64_t position = 0;
  FILE* file = nullptr;
  uint8_t* data = nullptr;

  // Keeps the entry (and a memory entry's bytes) alive while the file is open.
  std::shared_ptr<ArchiveEntry> entryRef;
  // Decoded bytes of this open alone, released with free() on close.
  bool ownsData = false;
  // A large coded entry's stored bytes, deciphered, waiting for the first
  // read (released with free() on close): a first read that asks for the
  // whole entry decodes straight into the caller's buffer, any other access
  // decodes into `data` first.
  uint8_t* pending = nullptr;
  size_t pendingSize = 0;

  VfsFile() = default;
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;
  ~VfsFile();
};

// 0 opened; 1 already opened; 2 not a valid archive; 3 cannot be opened.
int OpenArchive(const char* path);
// Forgets every entry and archive; files still open keep what they read.
void CloseArchives();

// The mode is ignored (always binary reading). The key is the 8-byte cipher
// key of enciphered entries; null selects the default key.
VfsFile* VfsOpen(const char* name, const char* mode, const char* key);
// 0, or -1 for null.
int VfsClose(VfsFile* file);
size_t VfsRead(void* buffer, size_t count, VfsFile* file);
// The next byte 0..255, or -1 at the end or for null.
int VfsGetc(VfsFile* file);
// Entries: 0, the position clamped to the entry. Disk files: fseek's result.
int VfsSeek(VfsFile* file, int64_t offset, int whence);
// Up to n characters, CR skipped, stopping after LF (not stored), at the end
// or after a zero byte (stored); the buffer needs n + 1 bytes. Null when the
// end came before any character.
char* VfsGets(char* buffer, int n, VfsFile* file);
// Little-endian; 0 at the end or on a short read.
uint32_t VfsReadU32(VfsFile* file);
uint32_t VfsReadU16(VfsFile* file);
float VfsReadFloat(VfsFile* file);
// The position within an entry, the stream position of a disk file; -1 for null.
int64_t VfsTell(VfsFile* file);
// The entry's size or the disk file's length; -1 for null.
int64_t VfsSize(VfsFile* file);
// True at the end: the position at the entry's size, or the stream's end of
// file indicator set; true for null.
bool VfsAtEnd(VfsFile* file);

// 1 when the map holds the name or a disk file of that name can be read.
int VfsExists(const char* name);

// The game's install folder while the run works in another one (the
// per-user folder: its settings, logs and screenshots land there): a relative
// name that is no disk file of the current folder is then looked for there
// too, so the game's data is found where it was installed. Empty (the
// default) for none; game thread and start-up only.
void VfsSetInstallFolder(const std::string& folder);
const std::string& VfsInstallFolder();
// Copies the data into a memory entry under the lower-cased name, replacing
// any entry of that name; 0 (-1 for a null name).
int VfsAddMemoryFile(const char* name, const void* data, size_t size);
// Removes the name from the map; 0. Files open on it keep reading it.
int VfsRemoveFile(const char* name);

// The key used when callers pass none: the first eight characters of key
// (zero-padded); null restores the built-in "QXZeMo4t".
void VfsSetDefaultKey(const char* key);

// A handle reading a heap buffer that it owns from now on (freed on close,
// or at once when the handle cannot be made).
VfsFile* VfsOpenMemory(void* buffer, size_t size);
