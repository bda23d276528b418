#pragma once
// The run's log has a size ceiling: the last resort against whatever still
// writes without end (a peer's fault no rule holds, a script's loop), so
// that one run cannot fill the player's disk. While it lives, standard
// output's stream is one that passes everything on to the same descriptor
// until the ceiling is near; then it writes the whole lines that still fit,
// one last line that says the log was cut there, and nothing more. Every
// writer of standard output goes through it: the log, the program's own
// prints and the scripts' io.write alike. The stream it replaced is put
// back when it goes.
#include <cstdint>
#include <cstdio>

class LogCeiling {
 public:
  // The ceiling of a run's log: far above what a run writes, far below a
  // disk.
  static constexpr uint64_t kRunLogBytes = 64ull * 1024 * 1024;

  explicit LogCeiling(uint64_t ceiling = kRunLogBytes);
  ~LogCeiling();
  LogCeiling(const LogCeiling&) = delete;
  LogCeiling& operator=(const LogCeiling&) = delete;

 private:
  static ssize_t Write(void* self, const char* data, size_t size);
  ssize_t Take(const char* data, size_t size);
  void Pass(const char* data, size_t size);

  uint64_t m_ceiling;
  // Written by the stream's write function only, under the stream's lock.
  uint64_t m_written = 0;
  bool m_reached = false;
  bool m_atLineStart = true;
  FILE* m_stream = nullptr;
  FILE* m_replaced = nullptr;
};
