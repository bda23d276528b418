#include "platform/audio/devicerelease.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::audio {
namespace {

// The most read from one end in one step, and the longest path read.
constexpr int kDrainReads = 64;
constexpr size_t kDrainBytes = 16384;
constexpr size_t kPathBytes = 4096;

// A system call the thread is blocked in, as the kernel shows it.
struct Call {
  std::string text;  // the whole line: the same line is the same wait
  long number = -1;
  unsigned long args[6] = {};
};

// False while the thread runs (or is gone, or waits outside a system call).
bool ReadCall(pid_t thread, Call* call) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(thread));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[256];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  call->text = text;
  unsigned long* a = call->args;
  if (std::sscanf(text, "%ld %lx %lx %lx %lx %lx %lx", &call->number, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) != 7)
    return false;
  return call->number >= 0;
}

bool SameCall(pid_t thread, const std::string& text) {
  Call again;
  return ReadCall(thread, &again) && again.text == text;
}

// The string at address in this process's memory, read a page at most at a
// time so that a string ending near an unmapped page is still read; "" when
// it cannot be read.
std::string ReadString(unsigned long address) {
  const auto page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
  std::string text;
  while (text.size() < kPathBytes) {
    char chunk[kPathBytes];
    const size_t want = std::min<size_t>(page - address % page, sizeof chunk);
    iovec local{chunk, want};
    iovec remote{reinterpret_cast<void*>(address), want};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n <= 0) return "";
    const void* end = std::memchr(chunk, '\0', static_cast<size_t>(n));
    if (end) return text.append(chunk, static_cast<const char*>(end) - chunk);
    text.append(chunk, static_cast<size_t>(n));
    address += static_cast<unsigned long>(n);
  }
  return "";
}

}  // namespace

DeviceCallRelease::DeviceCallRelease(pid_t thread, std::chrono::milliseconds grace)
    : m_thread(thread), m_grace(grace) {}

DeviceCallRelease::~DeviceCallRelease() {
  for (const End& end : m_ends) ::close(end.fd);
}

bool DeviceCallRelease::Holds(dev_t device, ino_t inode) const {
  for (const End& end : m_ends)
    if (end.device == device && end.inode == inode) return true;
  return false;
}

void DeviceCallRelease::Drain() {
  char buffer[kDrainBytes];
  for (const End& end : m_ends)
    for (int i = 0; i < kDrainReads && ::read(end.fd, buffer, sizeof buffer) > 0; ++i) {
    }
}

std::string DeviceCallRelease::Step() {
  Drain();
  Call call;
  if (m_thread <= 0 || !ReadCall(m_thread, &call)) return "";
  std::string done;
  bool known = true;
  const long n = call.number;
  if (n == SYS_openat) {
    std::string path = ReadString(call.args[1]);
    const int directory = static_cast<int>(call.args[0]);
    if (!path.empty() && path[0] != '/' && directory != AT_FDCWD)
      path = "/proc/self/fd/" + std::to_string(directory) + "/" + path;
    done = ReleaseOpen(path, static_cast<int>(call.args[2]));
#ifdef SYS_open
  } else if (n == SYS_open) {
    done = ReleaseOpen(ReadString(call.args[0]), static_cast<int>(call.args[1]));
#endif
  } else if (n == SYS_write || n == SYS_writev) {
    done = ReleaseWrite(static_cast<int>(call.args[0]), call.text);
  } else if (n == SYS_wait4 && static_cast<pid_t>(call.args[0]) > 0) {
    done = ReleaseChild(static_cast<pid_t>(call.args[0]), call.text);
  } else if (n == SYS_waitid && call.args[0] == P_PID) {
    done = ReleaseChild(static_cast<pid_t>(call.args[1]), call.text);
  } else {
    known = false;
  }
  if (known || m_saidUnknown) return done;
  // A short wait (for room, for a lock) ends by itself: only one that lasts
  // is said.
  if (call.text != m_unknown) {
    m_unknown = call.text;
    m_unknownSince = std::chrono::steady_clock::now();
    return "";
  }
  if (std::chrono::steady_clock::now() - m_unknownSince < m_grace) return "";
  m_saidUnknown = true;
  return "its thread waits in system call " + std::to_string(n) + ", which only the device can end; the close waits for it";
}

std::string DeviceCallRelease::ReleaseOpen(const std::string& path, int flags) {
  struct stat named {};
  if (path.empty() || (flags & O_ACCMODE) != O_WRONLY || ::stat(path.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode))
    return "";
  if (Holds(named.st_dev, named.st_ino)) return "";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    ::close(fd);
    return "";
  }
  // Whether or not the thread is still in its open, the FIFO is the
  // device's.
  m_ends.push_back({fd, opened.st_dev, opened.st_ino});
  return "its open of the FIFO \"" + path + "\" waits for a reader; the FIFO is opened for reading to let it go";
}

std::string DeviceCallRelease::ReleaseWrite(int fd, const std::string& call) {
  struct stat written {};
  if (::fstat(fd, &written) != 0 || !S_ISFIFO(written.st_mode) || Holds(written.st_dev, written.st_ino)) return "";
  const int end = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (end < 0) return "";
  struct stat opened {};
  // The thread may have left the write, and the number gone to another
  // file, since it was read: the end is kept only for the pipe it still
  // writes.
  if (::fstat(end, &opened) != 0 || opened.st_dev != written.st_dev || opened.st_ino != written.st_ino ||
      !SameCall(m_thread, call)) {
    ::close(end);
    return "";
  }
  m_ends.push_back({end, opened.st_dev, opened.st_ino});
  return "its write waits for the reader of its pipe; the pipe is read from here and what it takes is dropped";
}

std::string DeviceCallRelease::ReleaseChild(pid_t child, const std::string& call) {
  const auto now = std::chrono::steady_clock::now();
  if (child != m_child) {
    m_child = child;
    m_childSince = now;
    m_childSignals = 0;
    return "";
  }
  if (m_childSignals >= 2 || now - m_childSince < m_grace * (m_childSignals + 1)) return "";
  // A process handle taken while the thread still waits for the child: the
  // child is not reaped before that wait ends, so the handle is the child's
  // and no other process that took its number.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (handle < 0) return "";
  if (!SameCall(m_thread, call)) {
    ::close(handle);
    return "";
  }
  const int signal = m_childSignals == 0 ? SIGTERM : SIGKILL;
  const bool sent = ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
  ::close(handle);
  if (!sent) return "";
  ++m_childSignals;
  char text[160];
  std::snprintf(text, sizeof text, "its close waits for the device's command (process %d) to end; the command is %s",
                static_cast<int>(child), signal == SIGTERM ? "told to end" : "killed");
  return text;
}

}  // namespace plat::audio
