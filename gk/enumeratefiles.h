#pragma once
// Directory listing for the scripts: named logs below a directory are listed
// first, as if they were files, then what the disk holds.

class EnumerateFilesCallbackIF {
 public:
  virtual ~EnumerateFilesCallbackIF() = default;
  // kind is 2 for a file.
  virtual void OnFile(const char* name, int kind, const char* directory) = 0;
  // kind is 1 for a directory.
  virtual void OnDirectory(const char* name, int kind, const char* directory) = 0;
};

constexpr int kEnumKindDirectory = 1;
constexpr int kEnumKindFile = 2;

// 2 when the disk search ran, 1 when the directory matched nothing.
int EnumerateFiles(const char* directory, EnumerateFilesCallbackIF* callback);
