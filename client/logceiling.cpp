#include "client/logceiling.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "gk/gamelog.h"

namespace {

// Room kept below the ceiling for the last line.
constexpr uint64_t kLastLineRoom = 256;

}  // namespace

// Standard output's stream under the ceiling, with the C++ streams' buffers
// over it. Made once and never freed (see logceiling.h): what the libraries
// were handed must outlive every way they can reach it, exit included.
class CeilingStream {
 public:
  // The process's one; null when the C library cannot make the stream.
  static CeilingStream* Process() {
    static CeilingStream* const stream = Make();
    return stream;
  }

  FILE* File() const { return m_file; }
  std::streambuf* Out() { return &*m_out; }
  std::wstreambuf* WideOut() { return &*m_wideOut; }

  // Puts the ceiling in place with its counts afresh; false while it already
  // is.
  bool PutInPlace(uint64_t ceiling) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_inPlace) return false;
    m_inPlace = true;
    m_ceiling = std::max(ceiling, kLastLineRoom);
    m_written = 0;
    m_reached = false;
    m_atLineStart = true;
    return true;
  }

  // Out of place, the stream still writes under the ceiling it had: a
  // writer that kept it is still held.
  void TakeOut() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_inPlace = false;
  }

 private:
  CeilingStream() = default;

  static CeilingStream* Make() {
    auto* stream = new CeilingStream();
    cookie_io_functions_t functions{};
    functions.write = &CeilingStream::Write;
    stream->m_file = fopencookie(stream, "w", functions);
    if (!stream->m_file) {
      delete stream;
      return nullptr;
    }
    // The stream's buffer is made with it, not by whichever thread happens
    // to write first: from here on every writer only fills and empties it
    // under the stream's lock.
    std::setvbuf(stream->m_file, stream->m_buffer, _IOFBF, sizeof stream->m_buffer);
    stream->m_out.emplace(stream->m_file);
    stream->m_wideOut.emplace(stream->m_file);
    return stream;
  }

  static ssize_t Write(void* self, const char* data, size_t size) {
    return static_cast<CeilingStream*>(self)->Take(data, size);
  }

  ssize_t Take(const char* data, size_t size);
  void Pass(const char* data, size_t size);

  FILE* m_file = nullptr;
  std::optional<__gnu_cxx::stdio_sync_filebuf<char>> m_out;
  std::optional<__gnu_cxx::stdio_sync_filebuf<wchar_t>> m_wideOut;
  char m_buffer[BUFSIZ];
  // The C library calls the write function holding the stream's own lock,
  // but that lock is its own business, seen by no checker and promised by
  // no interface: the ceiling's state is kept under a lock of its own, so
  // that the writers of every thread (the game's, the audio thread's log
  // lines) are seen taking turns.
  std::mutex m_lock;
  bool m_inPlace = false;
  uint64_t m_ceiling = LogCeiling::kRunLogBytes;
  uint64_t m_written = 0;
  bool m_reached = false;
  bool m_atLineStart = true;
};

LogCeiling::LogCeiling(uint64_t ceiling) {
  CeilingStream* stream = CeilingStream::Process();
  // Without it standard output stays as it was, without a ceiling.
  if (!stream || !stream->PutInPlace(ceiling)) return;
  std::cout.flush();
  std::wcout.flush();
  std::fflush(stdout);
  m_stream = stream;
  m_replaced = stdout;
  // The C library's standard output is a variable of its own: what prints to
  // it from here on (the log, printf, the scripts' io.write, whose state is
  // made later) writes through the ceiling.
  stdout = stream->File();
  // The C++ streams were made over the stream just replaced: they are
  // pointed at the ceiling too.
  m_replacedOut = std::cout.rdbuf(stream->Out());
  m_replacedWideOut = std::wcout.rdbuf(stream->WideOut());
}

LogCeiling::~LogCeiling() {
  if (!m_stream) return;
  std::cout.flush();
  std::wcout.flush();
  std::cout.rdbuf(m_replacedOut);
  std::wcout.rdbuf(m_replacedWideOut);
  std::fflush(m_stream->File());
  stdout = m_replaced;
  m_stream->TakeOut();
}

// Writers on several threads take turns here, as they did on the stream it
// replaced.
ssize_t CeilingStream::Take(const char* data, size_t size) {
  std::lock_guard<std::mutex> guard(m_lock);
  // What is not written is still taken: the writer has nothing to try again.
  if (m_reached) return static_cast<ssize_t>(size);
  const uint64_t room = m_ceiling - kLastLineRoom > m_written ? m_ceiling - kLastLineRoom - m_written : 0;
  if (size <= room) {
    Pass(data, size);
    return static_cast<ssize_t>(size);
  }
  // The whole lines that still fit, then the last line.
  size_t fits = static_cast<size_t>(room);
  while (fits > 0 && data[fits - 1] != '\n') --fits;
  Pass(data, fits);
  if (!m_atLineStart) Pass("\n", 1);
  char stamp[128];
  FormatLocalStamp(stamp, sizeof stamp);
  char line[kLastLineRoom];
  const int length = std::snprintf(line, sizeof line,
                                   "[%s] log: this run's log reached its limit of %" PRIu64
                                   " bytes; nothing more is written to it\n",
                                   stamp, m_ceiling);
  if (length > 0) Pass(line, std::min(static_cast<size_t>(length), sizeof line - 1));
  m_reached = true;
  return static_cast<ssize_t>(size);
}

void CeilingStream::Pass(const char* data, size_t size) {
  if (size == 0) return;
  m_atLineStart = data[size - 1] == '\n';
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    // Write errors are ignored, as the log's own are.
    if (n <= 0) return;
    m_written += static_cast<uint64_t>(n);
    data += n;
    size -= static_cast<size_t>(n);
  }
}
