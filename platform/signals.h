#pragma once
// Signals, taken as the system the client was written for takes them: a
// write to a pipe or socket whose reader has gone fails with an error
// instead of ending the process with SIGPIPE (an audio device piped into a
// program that quit, a display connection the server dropped), and a write
// past the file-size limit fails with EFBIG instead of ending it with
// SIGXFSZ (it then takes the way of a write to a full disk: said, and the
// file it was writing left out).

namespace plat {

// Ignores SIGPIPE for the whole process, unless a handler of its own is in
// place already. The program calls it first thing; safe to call again.
void IgnoreBrokenPipes();

// Ignores SIGXFSZ for the whole process, unless a handler of its own is in
// place already. The program calls it first thing; safe to call again.
void IgnoreFileSizeLimitSignal();

}  // namespace plat
