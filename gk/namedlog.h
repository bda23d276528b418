#pragma once
// Named logs: diagnostic files kept in memory, one text per name, behind one
// lock so that any thread and any plug-in may append to them.
#include <cstdarg>
#include <optional>
#include <string>

#include "gk/gamelog.h"
#include "include/gklogfuncs.h"

class EnumerateFilesCallbackIF;

struct NamedLog {
  std::string name;
  std::string mode;
  std::string text;
};

// Makes the table of logs and its lock, so they exist before any code logs.
// Start-up calls it first; every other function makes it on first use too.
void InitNamedLogs();
// Finds or creates the log; a mode beginning with 'w' empties an existing one.
NamedLog* OpenNamedLog(const char* name, const char* mode);
int NamedLogWrite(NamedLog* handle, const char* text);
int NamedLogVPrintf(NamedLog* handle, const char* format, va_list args) GK_PRINTF_FORMAT(2, 0);
int NamedLogPrintf(NamedLog* handle, const char* format, ...) GK_PRINTF_FORMAT(2, 3);
int NamedLogAppendf(const char* name, const char* format, ...) GK_PRINTF_FORMAT(2, 3);
int NamedLogAppendStamped(const char* name, const char* format, ...) GK_PRINTF_FORMAT(2, 3);

// A copy of the log's text taken under the lock, or nothing when it does not exist.
std::optional<std::string> GetNamedLogText(const char* name);

// Deletes every log below the benchmark output directory.
void ClearBenchmarkLogs();
void SetBenchmarkLogDirectory(const std::string& directory);
std::string BenchmarkLogDirectory();

// 0 when "sysinfo.log" existed and was deleted, -1 otherwise.
int DeleteSysinfoLog();
// 0 when the log existed and was deleted, -1 otherwise.
int DeleteNamedLog(const char* name);

// Reports every log below the directory through OnFile, in name order; 1.
int EnumerateNamedLogs(const char* directory, EnumerateFilesCallbackIF* callback);

// The log services handed to the plug-ins; one instance for the whole run.
class GKLogFuncs : public GKLogFuncsIF {
 public:
  int Remove(const char* fileName) override;
  int Printf(const char* logName, const char* format, ...) override GKLOG_PRINTF(3, 4);
  void ConsolePrintf(const char* format, ...) override GKLOG_PRINTF(2, 3);
  void ConsoleWrite(const char* text) override;
  int WriteString(const char* logName, const char* text) override;
  NamedLog* Open(const char* logName, const char* mode) override;
  int FPrintf(NamedLog* handle, const char* format, ...) override GKLOG_PRINTF(3, 4);
  int FPuts(const char* text, NamedLog* handle) override;
  int Write(const void* data, size_t size, size_t count, NamedLog* handle) override;
  int Close(NamedLog* handle) override;
};

GKLogFuncs* TheLogFuncs();
