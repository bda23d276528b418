#pragma once
// Ends the wait of one of this process's threads inside a device's plug-in
// when only the far side of the device could end it, so that the thread
// can be joined when its device closes. ALSA's "file" plug-in waits in
// plain system calls whatever mode the PCM is in, and goes on through
// signals:
//   - its open of a FIFO for writing waits for a reader: the FIFO is opened
//     for reading here, and the open goes through;
//   - its write into a full pipe or FIFO waits for the reader to read: the
//     pipe is opened for reading here (through /proc/self/fd), and what the
//     device writes is read and dropped;
//   - its close of a pipe into a command waits for the command to end: a
//     command that has not ended a grace time after its pipe closed is
//     stopped (SIGTERM, and SIGKILL one grace time later).
// What the thread waits in is read from /proc/self/task/<id>/syscall, and
// looked at again after each step before the step counts, so nothing is
// done to a file or a process the thread has left meanwhile. Any other wait
// is left to the device.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::audio {

class DeviceCallRelease {
 public:
  // thread: the id the kernel gives the waiting thread (gettid).
  DeviceCallRelease(pid_t thread, std::chrono::milliseconds grace);
  ~DeviceCallRelease();
  DeviceCallRelease(const DeviceCallRelease&) = delete;
  DeviceCallRelease& operator=(const DeviceCallRelease&) = delete;

  // Reads and drops what the device wrote into the ends opened here, then
  // looks at the thread's wait and does what ends it. Answers what it did,
  // for the log, the first time it does it (or finds a wait it cannot end);
  // else "".
  std::string Step();

 private:
  struct End {
    int fd;
    dev_t device;
    ino_t inode;
  };

  void Drain();
  bool Holds(dev_t device, ino_t inode) const;
  std::string ReleaseOpen(const std::string& path, int flags);
  std::string ReleaseWrite(int fd, const std::string& call);
  std::string ReleaseChild(pid_t child, const std::string& call);

  pid_t m_thread;
  std::chrono::milliseconds m_grace;
  std::vector<End> m_ends;
  // The command waited for, since when, and how far it was pressed.
  pid_t m_child = 0;
  std::chrono::steady_clock::time_point m_childSince;
  int m_childSignals = 0;
  // A wait this cannot end, since when, and whether it was said.
  std::string m_unknown;
  std::chrono::steady_clock::time_point m_unknownSince;
  bool m_saidUnknown = false;
};

}  // namespace plat::audio
