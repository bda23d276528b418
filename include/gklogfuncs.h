#pragma once
// The log services the program hands to its plug-ins: named logs kept in
// memory and the console log. The slot order is part of the plug-in interface.
#include <cstddef>

struct NamedLog;  // opaque to the plug-ins: a handle to one named log

#define GKLOG_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

class GKLogFuncsIF {
 public:
  virtual ~GKLogFuncsIF() = default;
  // Deletes a disk file; 0 done, -1 failed.
  virtual int Remove(const char* fileName) = 0;
  // Appends to the named log; the formatter's result, 0 when it cannot be opened.
  virtual int Printf(const char* logName, const char* format, ...) GKLOG_PRINTF(3, 4) = 0;
  virtual void ConsolePrintf(const char* format, ...) GKLOG_PRINTF(2, 3) = 0;
  virtual void ConsoleWrite(const char* text) = 0;
  // Appends text to the named log; its length, 0 when it cannot be opened.
  virtual int WriteString(const char* logName, const char* text) = 0;
  virtual NamedLog* Open(const char* logName, const char* mode) = 0;
  virtual int FPrintf(NamedLog* handle, const char* format, ...) GKLOG_PRINTF(3, 4) = 0;
  virtual int FPuts(const char* text, NamedLog* handle) = 0;
  // Named logs take no binary writes and are never closed: both answer 0.
  virtual int Write(const void* data, size_t size, size_t count, NamedLog* handle) = 0;
  virtual int Close(NamedLog* handle) = 0;
};
