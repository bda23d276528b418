/*
 * Adapts the file layer to the interface that plug-ins call. Most methods pass straight through to
 * the Vfs function of the same purpose; the rest adjust results or catch exceptions. All state
 * lies in the handle and the registry, none in this object. Eof and Ungetc work on the handle's
 * fields directly, so they must follow the same rules for entries, memory and streams as VfsRead
 * and VfsSeek.
 */
#include "gk/vfslibfuncs.h"

#include <cstdio>
#include <cstdlib>

#include "gk/gamelog.h"
#include "gk/vfs.h"
#include "gk/vfsinternal.h"

namespace {

// Reads one byte for the typed reads that answer 0 at the end.
bool ReadByte(VfsFile* f, uint8_t* out) { return !VfsAtEnd(f) && VfsRead(out, 1, f) == 1; }

}  // namespace

// No exception may leave a plug-in call: an allocation that fails while an
// entry is decoded becomes a failed open.
int GKvfslibFuncs::Exists(const char* name) { return VfsExists(name); }

VfsFile* GKvfslibFuncs::Open(const char* name, const char* mode, const char* key) {
  try {
    return VfsOpen(name, mode, key);
  } catch (...) {
    // VfsOpen answers a null name without throwing, so name is never null here.
    LogPrintf(g_game_log, "Open: out of memory reading %s\n", name);
    return nullptr;
  }
}

VfsFile* GKvfslibFuncs::OpenMemory(void* buffer, size_t size) {
  try {
    return VfsOpenMemory(buffer, size);
  } catch (...) {
    return nullptr;  // the buffer has been released
  }
}

size_t GKvfslibFuncs::Read(void* buffer, size_t count, VfsFile* handle) { return VfsRead(buffer, count, handle); }

// Returns bytes, not items as fread does: size 4 and count 10 with 12 bytes left gives 12, not 3.
// A product that overflows reads nothing.
size_t GKvfslibFuncs::FRead(void* buffer, size_t size, size_t count, VfsFile* handle) {
  size_t total = 0;
  if (__builtin_mul_overflow(size, count, &total)) return 0;
  return VfsRead(buffer, total, handle);
}

int GKvfslibFuncs::Getc(VfsFile* handle) { return VfsGetc(handle); }

int GKvfslibFuncs::Seek(VfsFile* handle, int64_t offset, int whence) { return VfsSeek(handle, offset, whence); }

int GKvfslibFuncs::Close(VfsFile* handle) { return VfsClose(handle); }

// The order of tests sets the value: -1 for null or a position at the entry's size, 1 for an entry
// cut short, otherwise the stream's own indicator.
int GKvfslibFuncs::Eof(VfsFile* f) {
  if (!f) return -1;
  if (f->entry && static_cast<uint64_t>(f->position) >= f->entry->size) return -1;
  if (f->entry && !VfsEntryReadable(f)) return 1;  // a streamed entry cut short by the directory
  if (f->file && (!f->entry || !f->data)) return std::feof(f->file);
  return 0;
}

int64_t GKvfslibFuncs::Tell(VfsFile* handle) { return VfsTell(handle); }

// For bytes in memory only the position steps back; `byte` is not stored, and the next read gives
// the original byte again.
int GKvfslibFuncs::Ungetc(int byte, VfsFile* f) {
  if (!f) return -1;
  if (!f->entry) return f->file ? std::ungetc(byte, f->file) : -1;
  if (f->position <= 0) return -1;
  --f->position;
  if (!f->data && f->file && std::ungetc(byte, f->file) == EOF) {
    // Nothing was pushed back: keep the stream where the position says.
    ::fseeko(f->file, static_cast<off_t>(f->entry->offset) + f->position, SEEK_SET);
  }
  return byte;
}

char* GKvfslibFuncs::Gets(char* buffer, int n, VfsFile* handle) { return VfsGets(buffer, n, handle); }

// Does not ask for a full read: a single last byte 0x34 gives 0x34, where ReadShort answers 0.
int GKvfslibFuncs::ReadShortRaw(VfsFile* handle) {
  uint8_t b[2] = {0, 0};
  VfsRead(b, 2, handle);
  return b[0] | b[1] << 8;
}

// Sign-extends: the byte 0xFF gives -1 here and 255 from ReadUChar.
int GKvfslibFuncs::ReadChar(VfsFile* handle) {
  uint8_t b;
  return ReadByte(handle, &b) ? static_cast<int8_t>(b) : 0;
}

int GKvfslibFuncs::ReadUShort(VfsFile* handle) { return static_cast<int>(VfsReadU16(handle)); }

int32_t GKvfslibFuncs::ReadInt(VfsFile* handle) { return static_cast<int32_t>(VfsReadU32(handle)); }

int GKvfslibFuncs::ReadUChar(VfsFile* handle) {
  uint8_t b;
  return ReadByte(handle, &b) ? b : 0;
}

int GKvfslibFuncs::ReadShort(VfsFile* handle) { return static_cast<int>(VfsReadU16(handle)); }

uint32_t GKvfslibFuncs::ReadUInt(VfsFile* handle) { return VfsReadU32(handle); }

float GKvfslibFuncs::ReadFloat(VfsFile* handle) { return VfsReadFloat(handle); }

GKvfslibFuncs* TheVfslibFuncs() {
  static GKvfslibFuncs funcs;
  return &funcs;
}
