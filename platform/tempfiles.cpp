/*
 * Builds the names of temporary files and sweeps away those whose process has ended. The name
 * carries the pid, so the sweep needs no other record: it parses each directory entry back to a
 * pid, asks the system whether that process exists, and checks the file's type and owner before
 * unlinking it. The writer and the parser must agree on the format, since a file whose name the
 * parser rejects is left in place.
 */
#include "platform/tempfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace plat {
namespace {

constexpr std::string_view kPrefix = ".kes";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomDigits = 8;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A process that still runs, or one whose state cannot be told (another
// user's, which kill may not signal), keeps its files.
bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TempFileName(pid_t pid, unsigned random) {
  char name[48];
  std::snprintf(name, sizeof name, ".kes%ld-%08x.tmp", static_cast<long>(pid), random);
  return name;
}

pid_t TempFileOwner(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
  name.remove_prefix(kPrefix.size());
  // The pid as it is printed: decimal, no sign, no leading zero.
  long long pid = 0;
  size_t digits = 0;
  // Stopping once pid passes INT_MAX keeps the product well inside long long, however many digits
  // follow.
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && pid <= INT_MAX) {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || name[0] == '0' || pid > INT_MAX) return 0;
  name.remove_prefix(digits);
  // For pid 1234 and random 42 the name is ".kes1234-0000002a.tmp"; what is left here is
  // "-0000002a.tmp", 1 + 8 + 4 characters.
  if (name.size() != 1 + kRandomDigits + kSuffix.size() || name[0] != '-') return 0;
  for (size_t i = 1; i <= kRandomDigits; ++i)
    if (!IsLowerHex(name[i])) return 0;
  if (name.substr(1 + kRandomDigits) != kSuffix) return 0;
  return static_cast<pid_t>(pid);
}

void RemoveStaleTempFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int fd = ::dirfd(dir);
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TempFileOwner(entry->d_name);
    if (owner <= 0 || owner == self || !Gone(owner)) continue;
    struct stat st {};
    // Looked up in the open directory without following a link, so the type and owner tested are
    // the entry's own.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != user) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace plat
