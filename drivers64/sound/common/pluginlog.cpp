/*
 * Builds log lines in buffers on the caller's stack and hands each finished line to the host's log
 * service. The variadic functions share one formatter, which puts the optional stamp first and the
 * message after it. WriteLog and ConsoleLine drop their line unformatted when the host has no log.
 */
#include "drivers64/sound/common/pluginlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "drivers64/sound/common/pluginhost.h"
#include "include/gklogfuncs.h"

namespace soundplugin {

size_t FormatLogLineV(char (&line)[kLogLineSize], bool stamp, const char* format, va_list args) {
  size_t length = 0;
  line[0] = '\0';
  if (stamp) {
    char time[kLogStampSize];
    FormatLogStamp(time);
    length = std::strlen(time);
    std::memcpy(line, time, length + 1);
  }
  if (!format) return length;
  // The message has a buffer of its own, so the cut does not depend on the
  // stamp's length.
  char message[kLogMessageChars + 1];
  std::vsnprintf(message, sizeof message, format, args);
  // The length is measured, not taken from vsnprintf, which answers the uncut length: 300 for a
  // message cut to 255. At worst 127 + 255 characters and the terminator take 383 of the line's
  // 384 bytes.
  const size_t messageLength = std::strlen(message);
  std::memcpy(line + length, message, messageLength + 1);
  return length + messageLength;
}

void FormatLogStamp(char (&stamp)[kLogStampSize]) {
  stamp[0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return;
  // A result of 0 means the text did not fit and leaves the buffer's contents undefined, so it is
  // emptied again.
  if (std::strftime(stamp, sizeof stamp, "[%c] ", &local) == 0) stamp[0] = '\0';
}

size_t FormatLogLine(char (&line)[kLogLineSize], bool stamp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t length = FormatLogLineV(line, stamp, format, args);
  va_end(args);
  return length;
}

void WriteLog(const char* logName, bool stamp, const char* format, ...) {
  GKLogFuncsIF* log = HostLog();
  if (!log || !logName) return;
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  FormatLogLineV(line, stamp, format, args);
  va_end(args);
  // One write, so that lines of the audio thread and the game thread never
  // interleave within a line.
  log->WriteString(logName, line);
}

void ConsoleLine(const char* format, ...) {
  GKLogFuncsIF* log = HostLog();
  if (!log) return;
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  FormatLogLineV(line, false, format, args);
  va_end(args);
  log->ConsoleWrite(line);
}

void RemoveLog(const char* logName) {
  if (GKLogFuncsIF* log = HostLog(); log && logName) log->Remove(logName);
}

}  // namespace soundplugin
