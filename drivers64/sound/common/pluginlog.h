#pragma once
// The log lines of the sound plug-ins: a line written with the time flag
// starts with "[<local date and time>] " in the C library's "%c" form; the
// message follows, cut at 255 characters. The WASAPI and XAudio2 drivers
// append their lines to a named log of the host; the waveOut driver writes
// the same lines to a disk file of its own.
#include <cstdarg>
#include <cstddef>

namespace soundplugin {

constexpr size_t kLogStampSize = 128;     // the stamp, terminator included
constexpr size_t kLogMessageChars = 255;  // longer messages are cut
constexpr size_t kLogLineSize = kLogStampSize + kLogMessageChars + 1;

// "[<local date and time>] ", empty when the local time cannot be had.
void FormatLogStamp(char (&stamp)[kLogStampSize]);
// One line: the stamp when asked, then the message. Answers its length.
size_t FormatLogLine(char (&line)[kLogLineSize], bool stamp, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
size_t FormatLogLineV(char (&line)[kLogLineSize], bool stamp, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Appends one line to the host's named log (nothing without a host).
void WriteLog(const char* logName, bool stamp, const char* format, ...) __attribute__((format(printf, 3, 4)));
// One line on the host's console log (errors.log), for what the player
// should hear of (nothing without a host). Any thread.
void ConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The host's Remove on the log's name (a disk file left of that name goes),
// as a driver does when it is made.
void RemoveLog(const char* logName);

}  // namespace soundplugin
