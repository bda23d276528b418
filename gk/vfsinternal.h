#pragma once
// Pieces the file layer's modules share among themselves.
#include <cstdio>

#include "gk/vfs.h"
#include "gk/vfsregistry.h"

// fopen for binary reading through the path resolver; null for a missing
// file and for a directory.
FILE* OpenReadableFile(const char* path);

enum class EntryOpenResult { kOpened, kLost, kFailed };
// Opens an archive entry found in the map: kLost when its archive can no
// longer be opened, kFailed (with a logged reason) when the entry is unusable.
EntryOpenResult OpenArchiveEntry(const EntryLookup& found, const char* key, VfsFile** out);
