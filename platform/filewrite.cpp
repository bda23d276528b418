// Opening the files the program writes, never through a planted link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace plat {
namespace {

void SayRefused(const std::string& path, const char* why) {
  std::printf("%s is not written: %s\n", path.c_str(), why);
  std::fflush(stdout);
}

bool IsLink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int OpenFlags(WriteMode mode) {
  // Non-blocking, so that a pipe without a reader fails instead of holding
  // the open; cleared again once the file is known to be a regular one.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (mode) {
    case WriteMode::kReplace:
      return flags | O_TRUNC;
    case WriteMode::kAppend:
      return flags | O_APPEND;
    case WriteMode::kCreateNew:
      return flags | O_EXCL;
  }
  return flags;
}

}  // namespace

FILE* OpenFileToWrite(const std::string& path, WriteMode mode) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string target = ResolvePathForWrite(path);
  const int fd = ::open(target.c_str(), OpenFlags(mode), 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || (error == EEXIST && IsLink(target))) {
      SayRefused(target, "its name is a symbolic link");
      errno = ELOOP;
    } else if (error == ENXIO || error == EISDIR) {
      SayRefused(target, "its name is not a regular file");
      errno = EINVAL;
    } else {
      errno = error;
    }
    return nullptr;
  }
  struct stat st{};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SayRefused(target, "its name is not a regular file");
    errno = EINVAL;
    return nullptr;
  }
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  FILE* stream = ::fdopen(fd, mode == WriteMode::kAppend ? "ab" : "wb");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

bool CloseAppendedLog(FILE* stream, const std::string& path) {
  if (!stream) return false;
  int error = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) error = errno != 0 ? errno : EIO;
  if (std::fclose(stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return true;
  std::printf("%s: a line was not written (%s)\n", path.c_str(), std::strerror(error));
  std::fflush(stdout);
  return false;
}

bool ReplaceRegularFile(const std::string& path, const std::function<bool(FILE*)>& writer) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = ResolvePathForWrite(path);
  // The rename would replace a link itself, never its target; refusing it
  // anyway keeps one rule for every file the program writes at a name.
  struct stat st{};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      SayRefused(target, "its name is a symbolic link");
      errno = ELOOP;
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      SayRefused(target, "its name is not a regular file");
      errno = EINVAL;
      return false;
    }
  }
  return ReplaceFile(target, writer);
}

}  // namespace plat
