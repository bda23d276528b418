/*
 * Declares the class through which plug-ins reach the file layer by virtual calls, and the
 * accessor that returns its shared instance.
 */
#pragma once
// The file layer handed to the plug-ins; one instance for the whole run.
#include "include/gkvfslibfuncs.h"

// Has no fields of its own, so one object can serve many callers; what must not be shared between
// threads is a handle.
class GKvfslibFuncs : public GKvfslibFuncsIF {
 public:
  int Exists(const char* name) override;
  VfsFile* Open(const char* name, const char* mode, const char* key) override;
  VfsFile* OpenMemory(void* buffer, size_t size) override;
  size_t Read(void* buffer, size_t count, VfsFile* handle) override;
  size_t FRead(void* buffer, size_t size, size_t count, VfsFile* handle) override;
  int Getc(VfsFile* handle) override;
  int Seek(VfsFile* handle, int64_t offset, int whence) override;
  int Close(VfsFile* handle) override;
  // Nonzero at the end, either -1 or another value, so compare with 0 only.
  int Eof(VfsFile* handle) override;
  int64_t Tell(VfsFile* handle) override;
  int Ungetc(int byte, VfsFile* handle) override;
  char* Gets(char* buffer, int n, VfsFile* handle) override;
  int ReadShortRaw(VfsFile* handle) override;
  int ReadChar(VfsFile* handle) override;
  int ReadUShort(VfsFile* handle) override;
  int32_t ReadInt(VfsFile* handle) override;
  int ReadUChar(VfsFile* handle) override;
  int ReadShort(VfsFile* handle) override;
  uint32_t ReadUInt(VfsFile* handle) override;
  float ReadFloat(VfsFile* handle) override;
};

GKvfslibFuncs* TheVfslibFuncs();
