#include "platform/audio/audiolog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace plat {
namespace {

struct LogState {
  std::mutex lock;
  AudioLogSink sink;
};

LogState& TheLog() {
  static auto* state = new LogState();
  return *state;
}

}  // namespace

AudioLogSink SetAudioLogSink(AudioLogSink sink) {
  LogState& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  AudioLogSink previous = std::move(log.sink);
  log.sink = std::move(sink);
  return previous;
}

void AudioLog(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  LogState& log = TheLog();
  // The sink is called under the lock, so one being replaced is never
  // running at the same time.
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.sink)
    log.sink(line);
  else
    std::fprintf(stderr, "audio: %s", line.c_str());
}

}  // namespace plat
