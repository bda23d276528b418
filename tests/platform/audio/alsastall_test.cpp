// A real ALSA device that stops taking frames and then takes them again:
// ALSA's "file" PCM writes into a FIFO whose reader (the test's) stops
// reading and reads again, or goes away and is followed by another, or is
// not there yet when the output opens. The output keeps the device through
// it: what is made meanwhile is dropped, the log says when the sound was
// lost, when it is back and how much was lost, and the frames made after it
// is back reach the device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audiofixture.h"
#include "platform/audio/output.h"
#include "platform/signals.h"
#include "tests/support/fiforeader.h"
#include "tests/support/hangbound.h"
#include "tests/support/tempdir.h"

namespace {

// Real time a wait is given: a bound that only tells a hang.
constexpr uint32_t kBound = kestest::kHangBoundMs;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kPeriod = 1024;
constexpr size_t kBytesPerFrame = 4;  // 16-bit stereo

// Frame n of the sound (counted from 1) carries n in its two 16-bit
// samples, so what reaches the device shows which frames it got; silence
// reads as 0.
class CountingSound {
 public:
  plat::AudioSupplier Supplier() {
    return [this](void* destination, uint32_t frames) {
      auto* samples = static_cast<uint16_t*>(destination);
      std::lock_guard<std::mutex> guard(m_lock);
      for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t n = ++m_made;
        samples[2 * i] = static_cast<uint16_t>(n & 0xFFFF);
        samples[2 * i + 1] = static_cast<uint16_t>(n >> 16);
      }
      m_changed.notify_all();
      return frames;
    };
  }
  uint64_t Made() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_made;
  }
  bool AwaitMade(uint64_t frames, uint32_t realTimeoutMs) const {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] { return m_made >= frames; });
  }

 private:
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  uint64_t m_made = 0;
};

// A stretch of consecutive frames the device got.
struct Stretch {
  uint64_t first;
  uint64_t last;
  bool operator==(const Stretch& other) const { return first == other.first && last == other.last; }
};

void PrintTo(const Stretch& stretch, std::ostream* out) { *out << "[" << stretch.first << ", " << stretch.last << "]"; }

std::vector<Stretch> Stretches(const std::vector<uint8_t>& bytes) {
  std::vector<Stretch> stretches;
  for (size_t at = 0; at + kBytesPerFrame <= bytes.size(); at += kBytesPerFrame) {
    uint16_t samples[2];
    std::memcpy(samples, bytes.data() + at, sizeof samples);
    const uint64_t n = samples[0] | static_cast<uint64_t>(samples[1]) << 16;
    if (n == 0) continue;
    if (!stretches.empty() && stretches.back().last + 1 == n)
      stretches.back().last = n;
    else
      stretches.push_back({n, n});
  }
  return stretches;
}

std::string Seconds(uint64_t frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / kRate);
  return text;
}

// The device's stall time is real time: the tests open it with one far
// above any slow run, so that the open (a process's first ALSA open reads
// the library's whole configuration) and the writes to a reader that reads
// never count as a stall, and shorten it only for the stall they make.
class AlsaStallThreads : public audiotest::AudioOutputFixture {
 protected:
  // Opens the ALSA output on the device with the clock and stall time.
  static bool OpenOn(const std::string& device, plat::AudioClock clock, uint32_t stallMs, CountingSound& sound) {
    plat::SetAudioClock(clock);
    plat::AudioSelection selection;
    selection.driver = "alsa";
    selection.device = device;
    selection.stallMs = stallMs;
    plat::OverrideAudioSelection(selection);
    plat::AudioOutputFormat format;
    format.sample = plat::AudioSample::kS16;
    format.channels = 2;
    format.rate = kRate;
    format.periodFrames = kPeriod;
    return plat::OpenAudioOutput(format, sound.Supplier());
  }

  void SetUp() override { ASSERT_TRUE(m_reader.Ok()); }

  void Open(plat::AudioClock clock) {
    ASSERT_TRUE(OpenOn(m_device, clock, kBound, m_sound));
    ASSERT_EQ(plat::AudioOutputBackend(), "alsa") << m_log.Text();
  }

  std::string LostLine(const std::string& why) const {
    return "ALSA output on \"" + m_device + "\" lost (" + why +
           "); the sound is not heard until the device takes frames again\n";
  }
  std::string BackLine(uint64_t lostFrames) const {
    return "ALSA output on \"" + m_device + "\" is back; " + Seconds(lostFrames) + " of sound were lost\n";
  }

  kestest::TempDir m_dir;
  std::string m_fifo = m_dir.file("alsa.fifo");
  std::string m_device = "file:'" + m_fifo + "',raw";
  kestest::FifoReader m_reader{m_fifo};
  CountingSound m_sound;
};

TEST_F(AlsaStallThreads, ADeviceThatStopsTakingFramesIsKeptAndTakesTheSoundAgain) {
  Open(plat::AudioClock::kStepped);
  ASSERT_TRUE(plat::AdvanceAudio(16 * kPeriod));

  // The reader stops: the device takes frames until the pipe is full, then
  // a block waits in it, and after the stall time the sound is lost.
  m_reader.Pause();
  plat::SetAudioStallTime(500);
  for (int i = 0; i < 256 && !plat::IsAudioDeviceLost(); ++i) ASSERT_TRUE(plat::AdvanceAudio(kPeriod));
  ASSERT_TRUE(plat::IsAudioDeviceLost()) << m_log.Text();
  plat::SetAudioStallTime(kBound);
  EXPECT_EQ(plat::AudioOutputBackend(), "null");
  const uint64_t taken = plat::GetAudioOutputStats().frames;  // the waiting block included

  // Half a second more while the device takes nothing: the game's sound
  // goes on, and is dropped.
  constexpr uint64_t kDropped = 22 * kPeriod;
  ASSERT_TRUE(plat::AdvanceAudio(kDropped));
  EXPECT_EQ(m_sound.Made(), taken + kDropped);
  EXPECT_TRUE(plat::IsAudioDeviceLost());

  // The reader reads again: the device finishes its block and takes the
  // next ones.
  m_reader.Resume();
  ASSERT_TRUE(plat::AwaitAudioDevice(kBound));
  ASSERT_TRUE(plat::AdvanceAudio(8 * kPeriod));
  EXPECT_FALSE(plat::IsAudioDeviceLost());
  EXPECT_EQ(plat::AudioOutputBackend(), "alsa");
  plat::CloseAudioOutput();

  ASSERT_TRUE(m_reader.AwaitEnd(kBound));
  const uint64_t made = m_sound.Made();
  EXPECT_EQ(made, taken + kDropped + 8 * kPeriod);
  EXPECT_EQ(Stretches(m_reader.Bytes()), (std::vector<Stretch>{{1, taken}, {taken + kDropped + 1, made}}));
  const std::vector<std::string> lines = m_log.Lines();
  ASSERT_EQ(lines.size(), 3u) << m_log.Text();
  EXPECT_EQ(lines[1], LostLine("it has taken no frames for 0.5 s"));
  EXPECT_EQ(lines[2], BackLine(kDropped));
}

TEST_F(AlsaStallThreads, ADeviceThatFailsIsOpenedAgainAndTakesTheSoundAgain) {
  plat::IgnoreBrokenPipes();  // as the program does
  Open(plat::AudioClock::kStepped);
  ASSERT_TRUE(plat::AdvanceAudio(4 * kPeriod));

  // The reader goes away: the device's next writes fail, and it is closed.
  m_reader.Leave();
  uint64_t before = 0;
  for (int i = 0; i < 256 && !plat::IsAudioDeviceLost(); ++i) {
    before = plat::GetAudioOutputStats().frames;
    ASSERT_TRUE(plat::AdvanceAudio(kPeriod));
  }
  ASSERT_TRUE(plat::IsAudioDeviceLost()) << m_log.Text();

  // Another reader comes. Once a second of sound has gone by the device is
  // opened again, and it is back once it has taken silence for longer than
  // its buffer.
  ASSERT_TRUE(m_reader.Come());
  const size_t heardBefore = m_reader.Size();
  ASSERT_TRUE(plat::AdvanceAudio(kRate));
  ASSERT_TRUE(plat::AwaitAudioDevice(kBound));
  EXPECT_TRUE(plat::IsAudioDeviceLost());
  const uint64_t back = plat::GetAudioOutputStats().frames;
  ASSERT_TRUE(plat::AdvanceAudio(8 * kPeriod));
  EXPECT_FALSE(plat::IsAudioDeviceLost());
  EXPECT_EQ(plat::AudioOutputBackend(), "alsa");
  plat::CloseAudioOutput();

  ASSERT_TRUE(m_reader.AwaitEnd(kBound));
  const std::vector<uint8_t> bytes = m_reader.Bytes();
  ASSERT_GE(bytes.size(), heardBefore);
  const std::vector<uint8_t> heard(bytes.begin() + static_cast<std::ptrdiff_t>(heardBefore), bytes.end());
  EXPECT_EQ(Stretches(heard), (std::vector<Stretch>{{back + 1, back + 8 * kPeriod}}));
  const std::string log = m_log.Text();
  EXPECT_NE(log.find(LostLine("Input/output error")), std::string::npos) << log;
  EXPECT_NE(log.find(BackLine(back - before)), std::string::npos) << log;
  EXPECT_EQ(log.find(" lost ("), log.rfind(" lost (")) << log;
}

// As the program runs: the pump at the device's pace, at its own while the
// sound is lost, and at the device's again once it is back.
TEST_F(AlsaStallThreads, ThePacedOutputKeepsTheDeviceThroughAStall) {
  Open(plat::AudioClock::kPaced);
  ASSERT_TRUE(m_reader.AwaitBytes(kRate / 4 * kBytesPerFrame, kBound));
  // The program's own stall time, from before the pump's write that waits.
  plat::SetAudioStallTime(plat::AudioSelection().stallMs);
  m_reader.Pause();
  ASSERT_TRUE(m_log.AwaitLine(" lost (", kBound)) << m_log.Text();
  plat::SetAudioStallTime(kBound);
  const uint64_t atLoss = m_sound.Made();
  ASSERT_TRUE(m_sound.AwaitMade(atLoss + kRate / 2, kBound));
  const uint64_t atResume = m_sound.Made();
  m_reader.Resume();
  ASSERT_TRUE(m_log.AwaitLine(" is back; ", kBound)) << m_log.Text();
  ASSERT_TRUE(m_reader.AwaitBytes(m_reader.Size() + kRate * kBytesPerFrame, kBound));
  plat::CloseAudioOutput();

  ASSERT_TRUE(m_reader.AwaitEnd(kBound));
  const std::vector<Stretch> stretches = Stretches(m_reader.Bytes());
  ASSERT_EQ(stretches.size(), 2u);
  EXPECT_EQ(stretches[0].first, 1u);
  EXPECT_EQ(stretches[1].last, m_sound.Made());
  const uint64_t lost = stretches[1].first - stretches[0].last - 1;
  // What was made while the reader stood is lost, but for the block the
  // pump may have had in hand as it came back.
  EXPECT_GE(lost + kPeriod, atResume - atLoss);
  const std::vector<std::string> lines = m_log.Lines();
  ASSERT_EQ(lines.size(), 3u) << m_log.Text();
  EXPECT_EQ(lines[1], LostLine("it has taken no frames for 1 s"));
  EXPECT_EQ(lines[2], BackLine(lost));
}

// Runs call on a thread of its own and waits for it the bound at most, so
// that a call that waits for the device fails the test rather than hanging
// it; the device's reader then comes, which ends such a wait, and the
// thread is joined.
bool ReturnsWithin(const std::function<void()>& call, const std::string& fifo) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  std::thread caller([&] {
    call();
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    changed.notify_all();
  });
  bool returned;
  {
    std::unique_lock<std::mutex> guard(lock);
    returned = changed.wait_for(guard, std::chrono::milliseconds(kBound), [&] { return done; });
  }
  if (returned) {
    caller.join();
    return true;
  }
  kestest::FifoReader reader(fifo, false);
  caller.join();
  return false;
}

// The device is a FIFO that nobody reads yet, as the pipe of a sound
// server that is not running: the file plug-in's open of it waits until a
// reader comes.
class AlsaOpenThreads : public audiotest::AudioOutputFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
    plat::SetAudioClock(plat::AudioClock::kStepped);
    plat::AudioSelection selection;
    selection.driver = "alsa";
    selection.device = m_device;
    selection.stallMs = 500;
    plat::OverrideAudioSelection(selection);
  }

  // Opens the output on the device; false when the open did not return.
  bool Open() {
    plat::AudioOutputFormat format;
    format.sample = plat::AudioSample::kS16;
    format.channels = 2;
    format.rate = kRate;
    format.periodFrames = kPeriod;
    bool opened = false;
    const bool returned =
        ReturnsWithin([&] { opened = plat::OpenAudioOutput(format, m_sound.Supplier()); }, m_fifo);
    EXPECT_TRUE(returned) << "the open waited for the device";
    return returned && opened;
  }

  std::string Line(const std::string& text) const { return "ALSA output on \"" + m_device + "\"" + text + "\n"; }

  kestest::TempDir m_dir;
  std::string m_fifo = m_dir.file("alsa.fifo");
  std::string m_device = "file:'" + m_fifo + "',raw";
  CountingSound m_sound;
};

TEST_F(AlsaOpenThreads, ADeviceThatDoesNotOpenIsLostUntilItOpensAndThenTakesTheSound) {
  ASSERT_TRUE(Open()) << m_log.Text();
  EXPECT_TRUE(plat::IsAudioDeviceLost());
  EXPECT_EQ(plat::AudioOutputBackend(), "null");

  // Half a second while the device is away: the game's sound goes on, and
  // is dropped.
  constexpr uint64_t kDropped = 22 * kPeriod;
  ASSERT_TRUE(plat::AdvanceAudio(kDropped));
  EXPECT_EQ(m_sound.Made(), kDropped);
  EXPECT_TRUE(plat::IsAudioDeviceLost());

  // A reader comes: the device opens and takes the frames made from then on.
  kestest::FifoReader reader(m_fifo);
  ASSERT_TRUE(reader.Ok());
  ASSERT_TRUE(plat::AwaitAudioDevice(kBound));
  ASSERT_TRUE(plat::AdvanceAudio(8 * kPeriod));
  EXPECT_FALSE(plat::IsAudioDeviceLost());
  EXPECT_EQ(plat::AudioOutputBackend(), "alsa");
  plat::CloseAudioOutput();

  ASSERT_TRUE(reader.AwaitEnd(kBound));
  EXPECT_EQ(Stretches(reader.Bytes()), (std::vector<Stretch>{{kDropped + 1, kDropped + 8 * kPeriod}}));
  const std::vector<std::string> lines = m_log.Lines();
  ASSERT_EQ(lines.size(), 3u) << m_log.Text();
  EXPECT_EQ(lines[0], Line(": 44100 Hz, 2 channels, 16-bit"));
  EXPECT_EQ(lines[1], Line(" lost (it has not opened in 0.5 s); the sound is not heard until the device takes frames "
                           "again"));
  EXPECT_EQ(lines[2], Line(" is back; " + Seconds(kDropped) + " of sound were lost"));
}

// No reader ever comes: the close still ends the device's thread, whose
// open the close lets go: no device thread is left.
TEST_F(AlsaOpenThreads, AnOutputClosedBeforeItsDeviceOpensEndsTheDevicesThread) {
  const size_t deviceThreads = audiotest::ThreadsNamed("Audio Device");
  ASSERT_TRUE(Open()) << m_log.Text();
  ASSERT_TRUE(plat::AdvanceAudio(4 * kPeriod));
  ASSERT_TRUE(ReturnsWithin([] { plat::CloseAudioOutput(); }, m_fifo)) << "the close waited for the device";
  EXPECT_EQ(audiotest::ThreadsNamed("Audio Device"), deviceThreads);

  const std::string log = m_log.Text();
  EXPECT_NE(log.find(Line(" closed before the device came back; " + Seconds(4 * kPeriod) + " of sound were lost")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(Line(": its open of the FIFO \"" + m_fifo +
                          "\" waits for a reader; the FIFO is opened for reading to let it go")),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(" is back;"), std::string::npos) << log;
}

}  // namespace
