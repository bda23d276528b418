#include "client/logceiling.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <string>

#include "gk/gamelog.h"

namespace {

// Room kept below the ceiling for the last line.
constexpr uint64_t kLastLineRoom = 256;

}  // namespace

LogCeiling::LogCeiling(uint64_t ceiling) : m_ceiling(std::max(ceiling, kLastLineRoom)) {
  cookie_io_functions_t functions{};
  functions.write = &LogCeiling::Write;
  FILE* stream = fopencookie(this, "w", functions);
  // Without it standard output stays as it was, without a ceiling.
  if (!stream) return;
  std::fflush(stdout);
  m_stream = stream;
  m_replaced = stdout;
  // The C library's standard output is a variable of its own: what prints to
  // it from here on (the log, printf, the scripts' io.write, whose state is
  // made later) writes through the ceiling.
  stdout = m_stream;
}

LogCeiling::~LogCeiling() {
  if (!m_stream) return;
  std::fflush(m_stream);
  stdout = m_replaced;
  std::fclose(m_stream);
}

ssize_t LogCeiling::Write(void* self, const char* data, size_t size) {
  return static_cast<LogCeiling*>(self)->Take(data, size);
}

// Called under the stream's own lock, so writers on several threads take
// turns here as they did on the stream it replaced.
ssize_t LogCeiling::Take(const char* data, size_t size) {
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

void LogCeiling::Pass(const char* data, size_t size) {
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
