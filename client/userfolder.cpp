#include "client/userfolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/cnames.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Kessaran Online";
constexpr const char* kSeedPatterns[] = {"ignorelist*.txt", "*missions.txt", "*notes.txt"};

// A pattern of kSeedPatterns (one "*" for any run of bytes), letter case
// aside.
bool MatchesSeedPattern(std::string_view name, std::string_view pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string_view::npos) return plat::CEqualNoCase(name, pattern);
  const std::string_view head = pattern.substr(0, star), tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && plat::CStartsWithNoCase(name, head) &&
         plat::CEqualNoCase(name.substr(name.size() - tail.size()), tail);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return std::string();
}

// Copies a regular file (following a link to one) unless the target exists.
// Anything else (a device, a pipe that would block) is left alone.
void CopyFileOnce(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return;
  fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
}

// Copies a folder's tree without overwriting anything; links are copied as
// links and special files are skipped.
void CopyTreeOnce(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return;
  fs::create_directories(to, ec);
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from, ec);
    if (ec) break;
    const fs::file_status status = it->symlink_status(ec);
    if (fs::is_directory(status)) {
      fs::create_directories(target, ec);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
    } else if (fs::is_symlink(status) && !fs::exists(fs::symlink_status(target, ec))) {
      fs::copy_symlink(it->path(), target, ec);
    }
    ec.clear();
  }
}

void SeedFolder(const fs::path& folder, const fs::path& startDirectory) {
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  if (!ec) {
    CopyFileOnce(current / "config.ini", folder / "config.ini");
    CopyFileOnce(current / "wgaf.cfg", folder / "wgaf.cfg");
  }
  if (startDirectory.empty()) return;
  for (fs::directory_iterator it(startDirectory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const char* pattern : kSeedPatterns) {
      if (MatchesSeedPattern(name, pattern)) {
        CopyFileOnce(it->path(), folder / name);
        break;
      }
    }
    if (plat::CEqualNoCase(name, "plugins")) CopyTreeOnce(it->path(), folder / "plugins");
  }
}

}  // namespace

std::string UserDataFolder() {
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    base = home + "/.local/share";
  }
  return base + "/" + kFolderName;
}

bool EnterUserDataFolder(const std::string& folder, const std::string& startDirectory, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (folder.empty()) return fail("no home folder is known");
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    if (!fs::create_directories(folder, ec) || ec) {
      // A name that stands in the way without being a folder (a dangling
      // link) makes no error of its own.
      return fail(ec ? ec.message() : std::generic_category().message(EEXIST));
    }
    SeedFolder(folder, startDirectory);
  }
  if (chdir(folder.c_str()) != 0) return fail(std::generic_category().message(errno));
  return true;
}
