#include "tests/support/namedlocale.h"

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <memory>

#include "tests/support/tempdir.h"

extern char** environ;

namespace kestest {
namespace {

// localedef -i <language> -f UTF-8 <folder>/<name>, its output dropped.
bool Compile(const std::string& folder, const std::string& language, const std::string& name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string target = folder + "/" + name;
  const char* argv[] = {"localedef", "-i", language.c_str(), "-f", "UTF-8", target.c_str(), nullptr};
  pid_t child = 0;
  const int started = posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // localedef answers 1 for warnings too; whether the locale loads decides.
  return waited == child && WIFEXITED(status);
}

std::string Make(const std::string& language) {
  // One folder for every locale made: LOCPATH names one.
  static std::unique_ptr<TempDir> folder = std::make_unique<TempDir>();
  const std::string name = language + ".UTF-8";
  if (!Compile(folder->path(), language, name)) return {};
  setenv("LOCPATH", folder->path().c_str(), 1);
  // Tried as the tests use it: the process's locale, put back at once.
  ProcessLocale restore;
  if (!restore.Set(name)) return {};
  return name;
}

}  // namespace

const std::string& CompiledLocale(const std::string& language) {
  static std::map<std::string, std::string> made;
  auto found = made.find(language);
  if (found == made.end()) found = made.emplace(language, Make(language)).first;
  return found->second;
}

ProcessLocale::ProcessLocale() {
  const char* previous = setlocale(LC_ALL, nullptr);
  m_previous = previous ? previous : "C";
}

bool ProcessLocale::Set(const std::string& name) { return !name.empty() && setlocale(LC_ALL, name.c_str()); }

ProcessLocale::~ProcessLocale() { setlocale(LC_ALL, m_previous.c_str()); }

}  // namespace kestest
