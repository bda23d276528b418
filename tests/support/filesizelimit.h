#pragma once
// Holds the size of the files a process may write, so a write past it fails
// the way it does on a full disk (EFBIG). A test that cannot mount a small
// file system of its own fills the disk this way.
#include <signal.h>
#include <sys/resource.h>

namespace kestest {

// The limit set for this process and what it starts; false when the system
// refused the limit. The disposition of SIGXFSZ, which a write past the
// limit raises, is left as it is: a program started under the limit meets it
// with its own. System calls only: a forked child may call it.
inline bool LimitFileSize(rlim_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The limit for the test's own process while it lives. The test stands in
// for the program, which ignores SIGXFSZ from its start, so the signal is
// ignored meanwhile too.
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
