/*
 * Reports the named logs and then the disk entries of one directory through a callback, one call
 * per disk entry.
 */
#include "gk/enumeratefiles.h"

#include <cstdio>
#include <cstring>

#include "gk/namedlog.h"
#include "platform/files.h"

int EnumerateFiles(const char* directory, EnumerateFilesCallbackIF* callback) {
  if (!directory || !callback) return 1;
  // Runs ahead of the checks below, so logs may have been reported even when 1 is returned.
  EnumerateNamedLogs(directory, callback);

  // The search pattern was built in a 256-byte buffer: longer directory names
  // were never searched.
  char pattern[256];
  // Only the length matters: 252 characters plus the 4 added already fail the test.
  int n = std::snprintf(pattern, sizeof(pattern), "%s/*.*", directory);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(pattern)) return 1;

  auto entries = plat::ListDirectory(directory);
  if (!entries || entries->empty()) return 1;
  for (const plat::DirEntry& e : *entries) {
    if (e.isDirectory)
      callback->OnDirectory(e.name.c_str(), kEnumKindDirectory, directory);
    else
      callback->OnFile(e.name.c_str(), kEnumKindFile, directory);
  }
  return 2;
}
