#pragma once
// Pieces the file layer's modules share among themselves.
#include <cstdio>

#include "gk/vfs.h"
#include "gk/vfsregistry.h"

// A regular disk file opened for binary reading through the path resolver;
// null for a missing file and for a folder, pipe, device or socket, which
// answer as a missing file does (their open or reads could block for ever).
FILE* OpenReadableFile(const char* path);

// The bytes an open archive or memory entry can still deliver: what is left
// of its size, and for an entry read straight from its archive never more
// than lies before the archive's directory. A plain stored entry may say it
// is longer than its stored bytes; it then reads on into the entries after
// it, but the directory and trailer are never handed out as its data.
uint64_t VfsEntryReadable(const VfsFile* f);

enum class EntryOpenResult { kOpened, kLost, kFailed };
// Opens an archive entry found in the map: kLost when its archive can no
// longer be opened, kFailed (with a logged reason) when the entry is unusable.
EntryOpenResult OpenArchiveEntry(const EntryLookup& found, const char* key, VfsFile** out);

// Coded entries of at least this many bytes are decoded on their first read
// rather than at open: a reader that asks for the whole entry at once gets
// it decoded straight into its buffer, one copy of the entry fewer.
constexpr uint64_t kDecodeOnFirstRead = 64 << 10;
// The entry's bytes decoded from its deciphered stored bytes into `out` (the
// entry's size): on short or damaged input, what the codec wrote and zeros
// everywhere else.
void DecodeEntryBytes(const ArchiveEntry& entry, uint8_t* out, const uint8_t* stored, size_t storedSize);
// Decodes a pending entry into the file's own bytes; false when the file has
// no bytes in memory.
bool DecodePendingEntry(VfsFile* f);
