#pragma once
// Closes the file a std::unique_ptr<VfsFile, VfsCloser> holds.
#include "gk/vfs.h"

struct VfsCloser {
  void operator()(VfsFile* file) const { VfsClose(file); }
};
