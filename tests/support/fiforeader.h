#pragma once
// The reader of a FIFO that stands in for what listens to a sound device
// (ALSA's "file" PCM writes into it): a thread of its own reads everything
// the writer sends and keeps it. The test can make it stop reading and
// read again (a device that stalls and comes back), and close its end and
// open another (a device that goes away and comes back).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestest {

class FifoReader {
 public:
  // Makes the FIFO at path (unless a FIFO is there already: a reader that
  // comes to a device) and opens its reading end (a writer's open then does
  // not wait, or ends its wait). Without keep the bytes are only counted.
  explicit FifoReader(const std::string& path, bool keep = true);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool Ok() const { return m_fd >= 0 && m_wake[0] >= 0; }
  // Once it returns, nothing more is read until Resume.
  void Pause();
  void Resume();
  // Closes the reading end: a writer meets a pipe without a reader.
  void Leave();
  // Opens a new reading end and reads from it.
  bool Come();

  // The bytes read in all, and those kept.
  size_t Size() const;
  std::vector<uint8_t> Bytes() const;
  // Waits until bytes bytes have been read in all, or until the writer has
  // closed (then true only when it has sent them); false after the bound
  // of real time.
  bool AwaitBytes(size_t bytes, uint32_t realTimeoutMs) const;
  // Waits until the writer has closed the FIFO.
  bool AwaitEnd(uint32_t realTimeoutMs) const;

 private:
  void Loop();
  void Wake();

  std::string m_path;
  int m_wake[2] = {-1, -1};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  int m_fd = -1;
  bool m_paused = false;
  bool m_ended = false;  // the writer closed its end
  bool m_stop = false;
  bool m_leave = false;
  bool m_keep;
  size_t m_size = 0;
  std::vector<uint8_t> m_bytes;
  std::thread m_thread;
};

}  // namespace kestest
