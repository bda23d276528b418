#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/cnames.h"
#include "platform/tempfiles.h"

namespace plat {
namespace {

// The kernel refuses a path this long (or longer) before looking at any
// folder, so no spelling of it can name a file; checking first spares the
// component-by-component search a script's megabyte-long name would cost.
bool TooLongToName(const std::string& p) { return p.size() >= size_t{PATH_MAX}; }

bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::string Slashed(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::vector<std::string> Split(const std::string& p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    if (c == '/') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// Finds the entry of dir whose name equals name without regard to case.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return name;
  std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (Exists(probe)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (CEqualNoCase(e->d_name, name)) {
      found = std::string(e->d_name);
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Resolves every component but the last when lastToo is false.
std::optional<std::string> ResolveComponents(const std::string& slashed, bool lastToo) {
  if (TooLongToName(slashed)) return std::nullopt;
  std::vector<std::string> parts = Split(slashed);
  std::string dir;
  size_t start = 0;
  if (!slashed.empty() && slashed[0] == '/') {
    dir = "/";
    start = 1;
  }
  for (size_t i = start; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty()) continue;  // doubled or trailing separators
    if (last && !lastToo) {
      auto m = MatchInDir(dir, part);
      dir = Join(dir, m ? *m : part);
      continue;
    }
    auto m = MatchInDir(dir, part);
    if (!m) return std::nullopt;
    dir = Join(dir, *m);
  }
  return dir;
}

}  // namespace

std::optional<std::string> ResolvePath(const std::string& path) {
  if (path.empty() || TooLongToName(path)) return std::nullopt;
  if (Exists(path)) return path;
  std::string slashed = Slashed(path);
  if (slashed != path && Exists(slashed)) return slashed;
  auto resolved = ResolveComponents(slashed, true);
  if (resolved && Exists(*resolved)) return resolved;
  return std::nullopt;
}

std::string ResolvePathForWrite(const std::string& path) {
  if (auto existing = ResolvePath(path)) return *existing;
  std::string slashed = Slashed(path);
  auto resolved = ResolveComponents(slashed, false);
  return resolved ? *resolved : slashed;
}

bool SameOpenFile(int first, int second) {
  struct stat a {
  }, b{};
  return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  if (path.empty() || !mode) return nullptr;
  if (mode[0] == 'w' || mode[0] == 'a') {
    // Every file the program writes is opened one way, never through a
    // planted link.
    if (std::strchr(mode, '+')) {
      errno = EINVAL;
      return nullptr;
    }
    return OpenFileToWrite(path, mode[0] == 'a' ? WriteMode::kAppend : WriteMode::kReplace);
  }
  // And every file it reads is read the one way, regular files only.
  if (mode[0] == 'r' && !std::strchr(mode, '+')) return OpenRegularFile(path);
  auto resolved = ResolvePath(path);
  if (!resolved) return nullptr;
  return std::fopen(resolved->c_str(), mode);
}

FILE* OpenRegularFile(const std::string& path) {
  if (path.empty()) return nullptr;
  // Non-blocking, so that a pipe without a writer does not hold the open;
  // the type is then checked on what was actually opened. The exact path is
  // tried straight away, sparing the resolver's look for the common case.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags);
  if (fd < 0) {
    auto resolved = ResolvePath(path);
    if (!resolved) return nullptr;
    fd = ::open(resolved->c_str(), kFlags);
  }
  if (fd < 0) return nullptr;
  struct stat st {};
  int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

bool FileExists(const std::string& path) {
  auto r = ResolvePath(path);
  if (!r) return false;
  struct stat st {};
  return ::stat(r->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  auto r = ResolvePath(path);
  if (!r) return false;
  struct stat st {};
  return ::stat(r->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DeleteFile(const std::string& path) {
  auto r = ResolvePath(path);
  if (!r) return -1;
  return ::unlink(r->c_str()) == 0 ? 0 : -1;
}

bool CreateDirectory(const std::string& path) {
  std::string p = ResolvePathForWrite(path);
  return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(p));
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return std::nullopt;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return data;
}

namespace {

// The folder part of a path to write, with its separator ("" for a bare name).
std::string FolderOf(const std::string& target) {
  size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// A temporary file beside the target. Its name does not grow with the
// target's, so a target whose name uses the whole 255 bytes a folder entry may
// have still gets one. O_EXCL keeps two writers from sharing a name.
struct TempFile {
  std::string path;
  FILE* stream = nullptr;

  explicit TempFile(const std::string& folder) {
    std::random_device rd;
    for (int attempt = 0; attempt < 64 && !stream; ++attempt) {
      std::string candidate = folder + TempFileName(::getpid(), static_cast<unsigned>(rd()));
      int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return;
      }
      path = std::move(candidate);
      stream = ::fdopen(fd, "wb");
      if (!stream) ::close(fd);  // the name is still removed by the destructor
    }
  }
  // Closes the stream; true when everything written reached the file.
  bool Finish() {
    bool ok = std::fflush(stream) == 0 && !std::ferror(stream) && ::fsync(::fileno(stream)) == 0;
    ok = std::fclose(stream) == 0 && ok;
    stream = nullptr;
    return ok;
  }
  void Keep() { path.clear(); }
  // Closes and removes the file, leaving errno as the failure that led here
  // set it, so the caller can say why.
  void Discard() {
    const int error = errno;
    if (stream) std::fclose(stream);
    stream = nullptr;
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
    errno = error;
  }
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

}  // namespace

bool ReplaceFile(const std::string& path, const std::function<bool(FILE*)>& writer) {
  if (path.empty()) return false;
  const std::string target = ResolvePathForWrite(path);
  const std::string folder = FolderOf(target);
  // What an earlier write that never finished left beside the file goes
  // first: it holds room the new copy may need.
  RemoveStaleTempFiles(folder);
  TempFile tmp(folder);
  if (!tmp.stream) return false;
  if (!writer(tmp.stream) || !tmp.Finish() || std::rename(tmp.path.c_str(), target.c_str()) != 0) {
    tmp.Discard();
    return false;
  }
  tmp.Keep();
  return true;
}

std::optional<std::vector<DirEntry>> ListDirectory(const std::string& path) {
  auto r = ResolvePath(path.empty() ? "." : path);
  if (!r) return std::nullopt;
  DIR* d = ::opendir(r->c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = e->d_name;
    if (e->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      entry.isDirectory = ::stat(Join(*r, entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return out;
}

}  // namespace plat
