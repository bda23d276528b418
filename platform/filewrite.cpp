// Opening the files the program writes, never through a planted link, and
// the files the data tools write where their users say.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// ReplaceRegularFile's check on a resolved name.
bool MayReplaceResolved(const std::string& target) {
  // A rename would replace a link itself, never its target; refusing it
  // anyway keeps one rule for every file the program writes at a name.
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) return true;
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
  return true;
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
  return MayReplaceResolved(target) && ReplaceFile(target, writer);
}

bool MayReplace(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return MayReplaceResolved(ResolvePathForWrite(path));
}

bool RenameOverRegularFile(const std::string& from, const std::string& to) {
  if (to.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = ResolvePathForWrite(to);
  return MayReplaceResolved(target) && std::rename(from.c_str(), target.c_str()) == 0;
}

bool WriteToolOutput(const std::string& path, const std::function<bool(FILE*)>& writer) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = ResolvePathForWrite(path);
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return ReplaceFile(target, writer);
  // Behind a link may stand a regular file: that file is made whole beside
  // itself and renamed into place, so a failed write never leaves half of
  // it, and the link stays as it was.
  if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return false;
    const std::string file(real);
    std::free(real);
    return ReplaceFile(file, writer);
  }
  // A device or a pipe the user names (/dev/stdout, another program's pipe,
  // /dev/null for a trial run) is the destination itself: renaming a file
  // over it would put a plain file where the node stood. It is opened as it
  // stands, never created, and waits for a pipe's reader as a shell's
  // redirection does.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  errno = 0;
  int error = writer(stream) ? 0 : (errno != 0 ? errno : EIO);
  if ((std::fflush(stream) != 0 || std::ferror(stream)) && error == 0) error = errno != 0 ? errno : EIO;
  if (std::fclose(stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  errno = error;
  return error == 0;
}

bool WriteToolOutput(const std::string& path, std::string_view bytes) {
  return WriteToolOutput(path, [bytes](FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

}  // namespace plat
