/*
 * Reads a FIFO on one thread that polls the reading end together with a wake pipe. Pause, Resume,
 * Leave and Come change state under m_lock; all but Pause then write to the pipe, so the thread
 * leaves its poll and looks at the state again. Byte counts and the end of the stream come back
 * through m_changed, on which the Await calls sleep.
 */
#include "tests/support/fiforeader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kestest {
namespace {

// Without O_NONBLOCK this open would block until a writer came.
int OpenReadingEnd(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

}  // namespace

FifoReader::FifoReader(const std::string& path, bool keep) : m_path(path), m_keep(keep) {
  struct stat there {};
  if (::mkfifo(path.c_str(), 0600) != 0 && !(errno == EEXIST && ::stat(path.c_str(), &there) == 0 && S_ISFIFO(there.st_mode)))
    return;
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    m_wake[0] = m_wake[1] = -1;
    return;
  }
  m_fd = OpenReadingEnd(path);
  m_thread = std::thread([this] { Loop(); });
}

FifoReader::~FifoReader() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  Wake();
  // Joined before the descriptors are closed, since the thread may still be polling them. After an
  // early return from the constructor there is no thread to join.
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) ::close(m_fd);
  for (int fd : m_wake)
    if (fd >= 0) ::close(fd);
}

void FifoReader::Wake() {
  const char byte = 1;
  // A write refused because the pipe is full loses nothing: the bytes already there wake the poll.
  if (m_wake[1] >= 0) (void)!::write(m_wake[1], &byte, 1);
}

void FifoReader::Pause() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Needs no Wake: Loop checks m_paused again under the lock before it reads.
  m_paused = true;
}

void FifoReader::Resume() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_paused = false;
  }
  Wake();
}

void FifoReader::Leave() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_leave = true;
  }
  Wake();
  // The end is closed by the thread, out of its poll: a poll still holding
  // it would keep the pipe's reader for the writer.
  std::unique_lock<std::mutex> guard(m_lock);
  // The bound keeps the caller from hanging when no thread is running to clear m_leave.
  m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return !m_leave; });
}

bool FifoReader::Come() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = OpenReadingEnd(m_path);
    // Loop leaves an ended stream out of its poll, so this must be cleared for the new end to be
    // read.
    m_ended = false;
    if (m_fd < 0) return false;
  }
  Wake();
  return true;
}

size_t FifoReader::Size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_size;
}

std::vector<uint8_t> FifoReader::Bytes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bytes;
}

bool FifoReader::AwaitBytes(size_t bytes, uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> guard(m_lock);
  m_changed.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] { return m_size >= bytes || m_ended; });
  return m_size >= bytes;
}

bool FifoReader::AwaitEnd(uint32_t realTimeoutMs) const {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_changed.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] { return m_ended; });
}

void FifoReader::Loop() {
  uint8_t buffer[65536];
  for (;;) {
    // poll skips a negative descriptor, so the FIFO's slot stays off unless it is set below.
    pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {-1, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_stop) return;
      if (m_leave) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_leave = false;
        m_changed.notify_all();
      }
      // A writer that has closed would wake the poll for ever: its end is
      // looked at again only once a new reading end is open.
      if (!m_paused && !m_ended) fds[1].fd = m_fd;
    }
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      char drained[64];
      // Emptied fully, or the next poll would return at once; the pipe is non-blocking, so the
      // last read fails instead of waiting.
      while (::read(m_wake[0], drained, sizeof drained) > 0) {
      }
    }
    if (fds[1].fd < 0 || !(fds[1].revents & (POLLIN | POLLHUP))) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    // Paused, or left, since the poll: nothing is read.
    if (m_paused || m_fd != fds[1].fd) continue;
    // Reading under the lock is what lets Pause promise that no read follows its return.
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
      m_size += static_cast<size_t>(n);
      if (m_keep) m_bytes.insert(m_bytes.end(), buffer, buffer + n);
    } else if (n == 0) {
      m_ended = true;
    } else if (errno != EAGAIN && errno != EINTR) {
      m_ended = true;
    }
    m_changed.notify_all();
  }
}

}  // namespace kestest
