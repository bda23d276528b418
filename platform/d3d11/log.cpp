/*
 * Formats a line, prints it to standard error and keeps the newest 512 in a store that threads
 * share under its lock.
 */
#include "platform/d3d11/log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/d3d11/testhooks.h"

namespace kd3d11 {
namespace {

constexpr size_t kKeptLines = 512;

struct LogStore {
  std::mutex lock;
  std::deque<std::string> lines;
};

// Built on first use, so logging also works while other static objects are being constructed.
LogStore& Store() {
  static LogStore store;
  return store;
}

}  // namespace

void Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "d3d11: %s\n", text);
  LogStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  if (store.lines.size() == kKeptLines) store.lines.pop_front();
  store.lines.emplace_back(text);
}

std::vector<std::string> LogLines() {
  LogStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  // Copies the lines, so the caller can read them after the lock is released.
  return {store.lines.begin(), store.lines.end()};
}

void ClearLog() {
  LogStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  store.lines.clear();
}

}  // namespace kd3d11
