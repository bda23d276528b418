#pragma once
// Holds the size of the files this process may write while it lives, so a
// write past it fails the way it does on a full disk (EFBIG, the signal
// ignored). A test that cannot mount a small file system of its own fills
// the disk this way; a child process started meanwhile inherits the limit.
#include <signal.h>
#include <sys/resource.h>

namespace kestest {

// The limit set for this process and what it starts, the signal a write
// past it would send ignored; false when the system refused the limit.
// System calls only: a forked child may call it.
inline bool LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(bytes);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_oldSignal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  sighandler_t m_oldSignal;
};

}  // namespace kestest
