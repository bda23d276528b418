#pragma once
// Holds the size of the files this process may write while it lives, so a
// write past it fails the way it does on a full disk (EFBIG, the signal
// ignored). A test that cannot mount a small file system of its own fills
// the disk this way; a child process started meanwhile inherits the limit.
#include <signal.h>
#include <sys/resource.h>

namespace kestest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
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
