#pragma once
// The program's file layer (archive entries with a fall-back to loose files)
// as the plug-ins see it. Handles are opaque; the slot order is part of the
// plug-in interface. Multi-byte reads are little-endian.
#include <cstddef>
#include <cstdint>

struct VfsFile;  // opaque to the plug-ins

class GKvfslibFuncsIF {
 public:
  virtual ~GKvfslibFuncsIF() = default;
  // 1 when an archive entry or a disk file of that name exists.
  virtual int Exists(const char* name) = 0;
  // The mode is ignored; a null key selects the default archive key.
  virtual VfsFile* Open(const char* name, const char* mode, const char* key) = 0;
  // A handle reading the caller's heap buffer, which belongs to the handle
  // from this call on and is released with free() when it is closed.
  virtual VfsFile* OpenMemory(void* buffer, size_t size) = 0;
  virtual size_t Read(void* buffer, size_t count, VfsFile* handle) = 0;
  // Reads size x count bytes; returns bytes, not items.
  virtual size_t FRead(void* buffer, size_t size, size_t count, VfsFile* handle) = 0;
  virtual int Getc(VfsFile* handle) = 0;
  virtual int Seek(VfsFile* handle, int64_t offset, int whence) = 0;
  virtual int Close(VfsFile* handle) = 0;
  // -1 for null or an entry read to its end, the stream's indicator for a
  // stream, 0 for bytes in memory not yet exhausted.
  virtual int Eof(VfsFile* handle) = 0;
  virtual int64_t Tell(VfsFile* handle) = 0;
  virtual int Ungetc(int byte, VfsFile* handle) = 0;
  virtual char* Gets(char* buffer, int n, VfsFile* handle) = 0;
  // Two bytes without an end test: missing bytes read as 0.
  virtual int ReadShortRaw(VfsFile* handle) = 0;
  // -128..127; 0 at the end.
  virtual int ReadChar(VfsFile* handle) = 0;
  // 0..65535; 0 at the end or on a short read.
  virtual int ReadUShort(VfsFile* handle) = 0;
  virtual int32_t ReadInt(VfsFile* handle) = 0;
  // 0..255; 0 at the end.
  virtual int ReadUChar(VfsFile* handle) = 0;
  // Zero-extended like ReadUShort.
  virtual int ReadShort(VfsFile* handle) = 0;
  virtual uint32_t ReadUInt(VfsFile* handle) = 0;
  virtual float ReadFloat(VfsFile* handle) = 0;
};
