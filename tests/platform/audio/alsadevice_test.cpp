// ALSA devices that fail under the output for good: a pipe whose reader
// goes away, and one whose reader never reads again. Each runs in a child
// process started as the program starts (broken pipes ignored), with ALSA's
// "file" plug-in piping the frames into a command; the child must come to
// its end with the sound lost and said so, and not die of the signal or
// hang on the device, and the device's thread must have ended with the
// close (every thread is joined).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "audiofixture.h"
#include "platform/audio/output.h"
#include "platform/signals.h"
#include "tests/support/rampcallback.h"

namespace {

struct ChildEnd {
  int status = -1;
  std::string text;  // what the child's body answered
};

// Runs body in a forked child of a process group of its own and waits for
// it to end (however long its device takes: the product's deadlines are
// what is tested, so the test has none of its own). Afterwards the group
// is killed, with whatever the device's command left running.
ChildEnd RunInChild(const std::function<std::string()>& body) {
  ChildEnd end;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return end;
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    close(fds[0]);
    const std::string text = body();
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return end;
  }
  setpgid(child, child);
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, &end.status, 0);
  kill(-child, SIGKILL);
  return end;
}

// The child's part: the output opened on the device on the stepped clock,
// four seconds of frames taken, the output closed; answers the back end
// before and after the frames, the device threads the close left beside
// those there were before the open, and the audio log.
std::string PlayInto(const std::string& device) {
  plat::IgnoreBrokenPipes();
  const size_t deviceThreads = audiotest::ThreadsNamed("Audio Device");
  audiotest::AudioLogLines log;
  plat::SetAudioClock(plat::AudioClock::kStepped);
  plat::AudioSelection selection;
  selection.driver = "alsa";
  selection.device = device;
  plat::OverrideAudioSelection(selection);
  kestest::RampCallback ramp;
  plat::AudioOutputFormat format;
  format.sample = plat::AudioSample::kFloat32;
  format.periodFrames = 1024;
  if (!plat::OpenAudioOutput(format, [&ramp](void* destination, uint32_t frames) {
        return static_cast<uint32_t>(ramp.Mix(destination, 6, static_cast<int32_t>(frames), 2));
      })) {
    return "not opened\n" + log.Text();
  }
  std::string text = plat::AudioOutputBackend() + "\n";
  const bool advanced = plat::AdvanceAudio(4 * 44100);
  text += plat::AudioOutputBackend() + (advanced ? "\n" : " (not advanced)\n");
  text += "frames " + std::to_string(ramp.FramesWritten()) + "\n";
  plat::CloseAudioOutput();
  text += "device threads left " + std::to_string(audiotest::ThreadsNamed("Audio Device") - deviceThreads) + "\n";
  return text + log.Text();
}

// The reader takes one byte and quits: the next writes meet a pipe without
// a reader, which must fail the device, not kill the process. The device is
// opened again now and then (each time a reader that goes away at once),
// and the sound stays lost to the end.
TEST(AlsaDeviceThreads, AReaderThatGoesAwayLosesTheSound) {
  const std::string device = "file:FILE=\"|head -c 1 >/dev/null\",FORMAT=raw";
  const ChildEnd end = RunInChild([&] { return PlayInto(device); });
  ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status) << "\n" << end.text;
  EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.text;
  EXPECT_EQ(end.text.rfind("alsa\nnull\nframes 176400\ndevice threads left 0\n", 0), 0u) << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device + "\" lost (Input/output error)"), std::string::npos)
      << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device + "\" closed before the device came back"), std::string::npos)
      << end.text;
  EXPECT_EQ(end.text.find(" is back;"), std::string::npos) << end.text;
}

// The reader never reads: once the pipe is full a write blocks inside
// alsa-lib for good. After the stall time the sound is lost and goes on at
// the output's pace, and the close does not wait for the device: it reads
// the pipe itself until the device's thread has seen the close, and stops
// the command, which does not end when its pipe closes, so that the thread
// ends.
TEST(AlsaDeviceThreads, AReaderThatStopsReadingLosesTheSoundAndHoldsNothing) {
  const std::string device = "file:FILE=\"|exec sleep 100000\",FORMAT=raw";
  const ChildEnd end = RunInChild([&] { return PlayInto(device); });
  ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status) << "\n" << end.text;
  EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.text;
  EXPECT_EQ(end.text.rfind("alsa\nnull\nframes 176400\ndevice threads left 0\n", 0), 0u) << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device +
                          "\": its write waits for the reader of its pipe; the pipe is read from here"),
            std::string::npos)
      << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device + "\": its close waits for the device's command (process "),
            std::string::npos)
      << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device + "\" lost (it has taken no frames for 1 s)"), std::string::npos)
      << end.text;
  EXPECT_NE(end.text.find("ALSA output on \"" + device + "\" closed before the device came back"), std::string::npos)
      << end.text;
}

}  // namespace
