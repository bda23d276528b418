#pragma once
// Where the audio layer's lines go (the opened back end, a fallback to the
// null device, ALSA's own error printer). By default they are written to
// standard error; the program sends them to its console log, tests collect
// them. Each line ends with '\n'. The sink may be called on any thread.
#include <functional>
#include <string>

namespace plat {

using AudioLogSink = std::function<void(const std::string& line)>;

// Installs a sink (an empty one restores standard error); answers the
// previous sink.
AudioLogSink SetAudioLogSink(AudioLogSink sink);

// Formats one line ("\n" is added when missing) and hands it to the sink.
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
