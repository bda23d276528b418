#pragma once
// The run's log has a size ceiling: the last resort against whatever still
// writes without end (a peer's fault no rule holds, a script's loop), so
// that one run cannot fill the player's disk. While it lives, standard
// output's stream is one that passes everything on to the same descriptor
// until the ceiling is near; then it writes the whole lines that still fit,
// one last line that says the log was cut there, and nothing more. Every
// writer of standard output goes through it: the log, the program's own
// prints, the scripts' io.write and the C++ standard streams alike. The
// streams it replaced are put back when it goes.
//
// The stream itself is never closed: the C library, the C++ library and
// whatever took standard output's value while it was in place (a script
// state's io.stdout, a library loaded later) may still write to it or flush
// it, at the latest when the process exits. So the stream and the ceiling's
// counts live as long as the process; this object only puts the stream in
// place and takes it out again. A second ceiling made while one is in place
// leaves standard output as the first made it.
#include <cstdint>
#include <cstdio>
#include <ios>
#include <streambuf>

class CeilingStream;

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
  // Declared first: the C++ standard streams are made before standard
  // output is replaced, over the C library's own stream, which is never
  // freed, whoever else would make them later.
  std::ios_base::Init m_standardStreams;
  CeilingStream* m_stream = nullptr;
  FILE* m_replaced = nullptr;
  std::streambuf* m_replacedOut = nullptr;
  std::wstreambuf* m_replacedWideOut = nullptr;
};
