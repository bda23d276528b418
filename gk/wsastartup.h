#pragma once
// Socket start-up and the disk log of socket errors, "winsock.log".
#include <cstdint>

// Deletes an old "winsock.log", then starts the socket layer at version 2.0.
// 1 when it started; 0 after a message box and, for a failed start, a log line.
int StartWinsock();

// The text of a Windows socket error number, or null for an unknown one.
const char* WinsockErrorText(int code);

// Appends "[<local date and time>] <module>:(<line>): <text>" to "winsock.log",
// or "... unknown error <code>" when the code has no text. Callers pass their
// own module name and a fixed line number so a log line points at its source.
void LogWinsockError(int code, int line, const char* module);

// Appends "[<local date and time>] <module>:(<line>): <count> more errors
// after the first" to "winsock.log": the summary of errors counted rather
// than logged one by one.
void LogWinsockRepeats(int line, const char* module, uint32_t count);
