#include "client/standardoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr const char* kLogFile = "errors.log";
// A name someone keeps putting back between the removal and the creation is
// given up after this many tries.
constexpr int kCreateTries = 8;

// The run's own new "errors.log": whatever was at the name (an older log, a
// planted link) is removed, never written through, and the file is created
// afresh for appending. -1 when it cannot be made.
int CreateRunLog() {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    ::unlink(kLogFile);
    const int file = ::open(kLogFile, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file >= 0 || errno != EEXIST) return file;
  }
  return -1;
}

}  // namespace

StandardOutput::StandardOutput(bool console, uint64_t ceiling) {
  if (console) return;
  const int file = CreateRunLog();
  if (file < 0) {
    std::fprintf(stderr, "%s cannot be made; the log stays on standard output\n", kLogFile);
    return;
  }
  std::fflush(stdout);
  m_saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (m_saved < 0 || dup2(file, STDOUT_FILENO) < 0) {
    if (m_saved >= 0) close(m_saved);
    m_saved = -1;
  }
  close(file);
  if (m_saved >= 0) m_ceiling = std::make_unique<LogCeiling>(ceiling);
}

StandardOutput::~StandardOutput() {
  if (m_saved < 0) return;
  m_ceiling.reset();
  std::fflush(stdout);
  dup2(m_saved, STDOUT_FILENO);
  close(m_saved);
}
