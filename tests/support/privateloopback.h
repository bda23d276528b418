#pragma once
// The loopback game server listens on the one port the client knows. A run
// that starts it takes, where the system lets it (as root), a network
// namespace of its own for the calling thread and the children it starts
// from then on, whose loopback is the run's alone; elsewhere the runs of
// every process on the machine (tests, benchmarks and tools/run, of any
// clone and any user) take turns through one lock, held until this object
// goes.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestest {

// The lock's file: the port is the machine's, so the file is too (never
// under a clone or a TMPDIR of its own). tools/run takes the same lock
// (port_lock there).
constexpr const char* kServerPortLock = "/tmp/kessaran-e2e-port-21141.lock";

class PrivateLoopback {
 public:
  PrivateLoopback() = default;
  ~PrivateLoopback() {
    if (m_lock >= 0) close(m_lock);
  }
  PrivateLoopback(const PrivateLoopback&) = delete;
  PrivateLoopback& operator=(const PrivateLoopback&) = delete;

  // False (errno says why) when neither could be had.
  bool Take() {
    if (unshare(CLONE_NEWNET) == 0) return LoopbackUp();
    // Read access is all a lock needs: a file another user made serves too.
    // It is opened as it stands first (where the system keeps one user from
    // creating over another's file in /tmp, an open that may create is
    // refused), without waiting (a pipe planted at the name would hold the
    // open), and taken only as a regular file; made when missing.
    m_lock = open(kServerPortLock, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (m_lock < 0 && errno == ENOENT)
      m_lock = open(kServerPortLock, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_lock < 0 && errno == EEXIST) m_lock = open(kServerPortLock, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (m_lock < 0) return false;
    struct stat st{};
    if (fstat(m_lock, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(m_lock);
      m_lock = -1;
      errno = EINVAL;
      return false;
    }
    return flock(m_lock, LOCK_EX) == 0;
  }

  // The namespace alone, its loopback up; false where the system does not
  // let the process have one.
  static bool TakeNamespace() { return unshare(CLONE_NEWNET) == 0 && LoopbackUp(); }

  // In the namespace taken: the range of ports the system hands out to
  // sockets that ask for any (both ends inclusive).
  static bool SetEphemeralPorts(int first, int last) {
    FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "w");
    if (!f) return false;
    const bool written = std::fprintf(f, "%d %d\n", first, last) > 0;
    return std::fclose(f) == 0 && written;
  }

 private:
  // A new namespace's loopback starts down.
  static bool LoopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (up) {
      request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
      up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    close(s);
    return up;
  }

  int m_lock = -1;
};

}  // namespace kestest
