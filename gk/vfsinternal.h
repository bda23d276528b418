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
