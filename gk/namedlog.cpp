/*
 * Keeps diagnostic text in memory, in a map from log name to text guarded by one mutex. Public
 * calls check their arguments, take that lock and pass to helpers that assume it is held;
 * formatting goes through a single buffer shared under the same lock. Callers either open a handle
 * and write through it, or append by name, which finds or creates the log and writes in one step.
 * The plug-in interface at the end forwards to the same registry, except for its console output
 * and file removal.
 */
#include "gk/namedlog.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gk/enumeratefiles.h"
#include "platform/files.h"

namespace {

constexpr size_t kFormatBuffer = 65536;

// The registry lives for the whole process and is never emptied at exit, so
// plug-in threads that log late still find it.
struct Registry {
  std::mutex lock;
  // Each log is a separate heap object owned by its map entry, so a handle keeps its address while
  // other logs come and go, and dies when its own entry is erased.
  std::map<std::string, std::unique_ptr<NamedLog>> logs;
  // Scratch space for formatting, shared by all logs; use it only while holding the lock.
  char buffer[kFormatBuffer];
  std::string benchmarkDir;
};

Registry& Reg() {
  // The language runs this initialiser once even when several threads arrive together, so they all
  // get the same registry.
  static Registry* reg = new Registry();
  return *reg;
}

// The caller must already hold the lock. It is a plain mutex that a thread cannot take twice, so
// code under it calls these helpers and not the public functions.
NamedLog* OpenLocked(Registry& reg, const char* name, const char* mode) {
  auto it = reg.logs.find(name);
  if (it != reg.logs.end()) {
    if (mode && mode[0] == 'w') it->second->text.clear();
    return it->second.get();
  }
  auto log = std::make_unique<NamedLog>();
  log->name = name;
  log->mode = mode ? mode : "";
  // Taken before the move below, which leaves the local pointer null.
  NamedLog* raw = log.get();
  reg.logs.emplace(log->name, std::move(log));
  return raw;
}

int VPrintfLocked(Registry& reg, NamedLog* handle, const char* format, va_list args) {
  // The result is the full formatted length, even when the buffer cut the text: 70000 characters
  // append 65535 but still return 70000. A negative result, or zero, appends nothing.
  int result = std::vsnprintf(reg.buffer, kFormatBuffer, format, args);
  if (result > 0) handle->text.append(reg.buffer, std::strlen(reg.buffer));
  return result;
}

int WriteLocked(NamedLog* handle, const char* text) {
  // Caps one write at 65535 characters, the same limit as formatted text; here the return value is
  // the count really stored.
  size_t len = ::strnlen(text, kFormatBuffer - 1);
  handle->text.append(text, len);
  return static_cast<int>(len);
}

// Opens the log for appending and appends to it in one hold of the lock, so
// no deletion and no other append can come between the two.
template <typename Append>
int AppendByName(const char* name, int failure, Append&& append) {
  if (!name) return failure;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  return append(reg, OpenLocked(reg, name, "a"));
}

}  // namespace

void InitNamedLogs() { Reg(); }

NamedLog* OpenNamedLog(const char* name, const char* mode) {
  if (!name) return nullptr;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  return OpenLocked(reg, name, mode);
}

int NamedLogWrite(NamedLog* handle, const char* text) {
  if (!handle || !text) return 0;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  return WriteLocked(handle, text);
}

int NamedLogVPrintf(NamedLog* handle, const char* format, va_list args) {
  if (!handle || !format) return -1;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  return VPrintfLocked(reg, handle, format, args);
}

int NamedLogPrintf(NamedLog* handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = NamedLogVPrintf(handle, format, args);
  va_end(args);
  return r;
}

int NamedLogAppendf(const char* name, const char* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  // The lambda borrows args by reference, which works because it runs, at most once, before
  // va_end.
  int r = AppendByName(name, -1, [&](Registry& reg, NamedLog* log) { return VPrintfLocked(reg, log, format, args); });
  va_end(args);
  return r;
}

int NamedLogAppendStamped(const char* name, const char* format, ...) {
  if (!format) return -1;
  char stamp[1024];
  // The time is read before the lock is taken, so lines from competing threads may land slightly
  // out of stamp order.
  FormatLocalStamp(stamp, sizeof(stamp));
  va_list args;
  va_start(args, format);
  int r = AppendByName(name, -1, [&](Registry& reg, NamedLog* log) {
    // The stamp is not counted in the result: appending "hi" returns 2.
    log->text.append("[").append(stamp).append("] ");
    return VPrintfLocked(reg, log, format, args);
  });
  va_end(args);
  return r;
}

std::optional<std::string> GetNamedLogText(const char* name) {
  if (!name) return std::nullopt;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  auto it = reg.logs.find(name);
  if (it == reg.logs.end()) return std::nullopt;
  // The copy is finished before the guard releases the lock.
  return it->second->text;
}

void SetBenchmarkLogDirectory(const std::string& directory) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  reg.benchmarkDir = directory;
}

std::string BenchmarkLogDirectory() {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  return reg.benchmarkDir;
}

void ClearBenchmarkLogs() {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  const std::string& prefix = reg.benchmarkDir;
  for (auto it = reg.logs.begin(); it != reg.logs.end();) {
    if (it->first.compare(0, prefix.size(), prefix) == 0)
      it = reg.logs.erase(it);
    else
      ++it;
  }
}

int DeleteSysinfoLog() { return DeleteNamedLog("sysinfo.log"); }

int DeleteNamedLog(const char* name) {
  if (!name) return -1;
  Registry& reg = Reg();
  std::lock_guard<std::mutex> guard(reg.lock);
  // Erasing frees the log, so handles to it must not be used afterwards.
  return reg.logs.erase(name) ? 0 : -1;
}

int EnumerateNamedLogs(const char* directory, EnumerateFilesCallbackIF* callback) {
  if (!directory || !callback) return 1;
  // The names are taken under the lock and reported after it is released, so
  // a callback may itself log, or delete logs, without deadlocking or pulling
  // the map out from under the walk.
  std::vector<std::string> found;
  {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> guard(reg.lock);
    size_t dirLen = std::strlen(directory);
    for (const auto& [name, log] : reg.logs) {
      // Leaves room for a separator and at least one character: with "logs", "logs/" (5) is
      // skipped and "logs/a" (6) is reported as "a".
      if (name.size() < dirLen + 2) continue;
      if (name.compare(0, dirLen, directory) != 0) continue;
      found.push_back(name.substr(dirLen + 1));
    }
  }
  for (const std::string& name : found) callback->OnFile(name.c_str(), kEnumKindFile, directory);
  return 1;
}

// Acts on the platform's files, not the registry; a log held in memory under that name stays.
int GKLogFuncs::Remove(const char* fileName) { return fileName ? plat::DeleteFile(fileName) : -1; }

int GKLogFuncs::Printf(const char* logName, const char* format, ...) {
  if (!format) return -1;
  va_list args;
  va_start(args, format);
  // A null log name gives 0 here, where NamedLogAppendf gives -1.
  int r = AppendByName(logName, 0, [&](Registry& reg, NamedLog* log) { return VPrintfLocked(reg, log, format, args); });
  va_end(args);
  return r;
}

void GKLogFuncs::ConsolePrintf(const char* format, ...) {
  // A local buffer, so no registry lock is needed, but the calling thread must have 64 KB of stack
  // to spare.
  char buf[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (g_game_log) g_game_log->Write(buf);
}

void GKLogFuncs::ConsoleWrite(const char* text) {
  if (g_game_log) g_game_log->Write(text);
}

int GKLogFuncs::WriteString(const char* logName, const char* text) {
  if (!text) return 0;
  return AppendByName(logName, 0, [&](Registry&, NamedLog* log) { return WriteLocked(log, text); });
}

NamedLog* GKLogFuncs::Open(const char* logName, const char* mode) { return OpenNamedLog(logName, mode); }

int GKLogFuncs::FPrintf(NamedLog* handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = NamedLogVPrintf(handle, format, args);
  va_end(args);
  return r;
}

int GKLogFuncs::FPuts(const char* text, NamedLog* handle) { return NamedLogWrite(handle, text); }

int GKLogFuncs::Write(const void*, size_t, size_t, NamedLog*) { return 0; }

// The registry owns the log, so closing releases nothing and the handle remains usable.
int GKLogFuncs::Close(NamedLog*) { return 0; }

GKLogFuncs* TheLogFuncs() {
  static GKLogFuncs funcs;
  return &funcs;
}
