#pragma once
// The loopback game server listens on the one port the client knows. A run
// that starts it takes, where the system lets it (as root), a network
// namespace of its own for the calling thread and the children it starts
// from then on, whose loopback is the run's alone; elsewhere the runs of
// every process on the machine take turns through a shared lock, held until
// this object goes.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kestest {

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
    m_lock = open("/tmp/kessaran-e2e-port-21141.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_lock >= 0 && flock(m_lock, LOCK_EX) == 0;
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
