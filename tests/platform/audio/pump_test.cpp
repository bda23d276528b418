// The audio output's own pace: on the paced clock a pump thread takes one
// period per period of platform-clock time; on the stepped clock the
// supplying thread runs between the periods AdvanceAudio takes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "audiofixture.h"
#include "platform/audio/output.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "tests/support/hangbound.h"
#include "tests/support/rampcallback.h"

namespace {

using kestest::RampCallback;

constexpr uint32_t kPumpBound = kestest::kHangBoundMs;  // ms of real time: a safety bound only

class AudioPumpThreads : public audiotest::AudioOutputFixture {
 protected:
  void SetUp() override {
    plat::FreezeClock(5000);
    Select("capture");
  }
  void TearDown() override {
    AudioOutputFixture::TearDown();
    plat::ThawClock();
  }
};

struct PaceCase {
  uint32_t rate;
  uint32_t period;
};

TEST_F(AudioPumpThreads, EachWholePeriodOfClockTimeTakesOnePeriodAndNothingMovesWhileTheClockStands) {
  const PaceCase cases[] = {{44100, 441}, {44100, 1024}, {48000, 480}, {22050, 1000}};
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, period " << c.period);
    RampCallback ramp;
    plat::AudioOutputFormat format;
    format.sample = plat::AudioSample::kFloat32;
    format.rate = c.rate;
    format.periodFrames = c.period;
    ASSERT_TRUE(plat::OpenAudioOutput(format, [&](void* d, uint32_t n) {
      return static_cast<uint32_t>(ramp.Mix(d, 6, static_cast<int32_t>(n), 2));
    }));
    ASSERT_TRUE(plat::AwaitAudioPump(kPumpBound));
    EXPECT_EQ(plat::GetAudioOutputStats().frames, 0u);

    // Periods due by elapsed milliseconds ms: those that end at or before it.
    auto due = [&](uint64_t ms) { return ms * c.rate / 1000 / c.period; };
    uint64_t elapsed = 0;
    for (uint32_t step : {100u, 0u, 1u, 7u, 250u, 3u}) {
      plat::StepClock(step);
      elapsed += step;
      ASSERT_TRUE(plat::AwaitAudioPump(kPumpBound));
      EXPECT_EQ(plat::GetAudioOutputStats().periods, due(elapsed)) << "after " << elapsed << " ms";
    }
    const uint64_t frames = due(elapsed) * c.period;
    EXPECT_EQ(plat::GetAudioOutputStats().frames, frames);
    EXPECT_EQ(plat::GetAudioOutputStats().underruns, 0u);
    plat::CloseAudioOutput();  // joins the pump
    EXPECT_EQ(ramp.FramesWritten(), frames);
    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), frames * 8);
    for (uint64_t k = 0; k < frames; k += 97) {
      float left, right;
      std::memcpy(&left, captured.data() + k * 8, 4);
      std::memcpy(&right, captured.data() + k * 8 + 4, 4);
      ASSERT_EQ(left, RampCallback::SampleFloat(k)) << "frame " << k;
      ASSERT_EQ(right, -RampCallback::SampleFloat(k)) << "frame " << k;
    }
  }
}

// A driver's audio thread as the sound plug-ins have one: it fills a block
// of its own, then waits on its event; the supplier takes the block and sets
// the event, so the thread fills the next one.
class FakeAudioThread {
 public:
  explicit FakeAudioThread(uint32_t frames) : m_block(frames * 2) {}
  ~FakeAudioThread() { Stop(); }
  void Start() {
    m_thread.Start([this] {
      Fill();
      while (m_wake.Wait(), !m_stop.load(std::memory_order_acquire)) Fill();
      return 0u;
    });
  }
  void Stop() {
    if (!m_thread.Joinable()) return;
    m_stop.store(true, std::memory_order_release);
    m_wake.Set();
    m_thread.Join();
  }
  uint32_t Take(void* destination, uint32_t frames) {
    const uint32_t n = std::min<uint32_t>(frames, static_cast<uint32_t>(m_block.size() / 2));
    std::memcpy(destination, m_block.data(), n * 2 * sizeof(float));
    m_wake.Set();
    return n;
  }
  const plat::Event& Wake() const { return m_wake; }
  RampCallback& Ramp() { return m_ramp; }

 private:
  void Fill() {
    size_t done = 0;
    const size_t total = m_block.size() / 2;
    while (done < total) {
      const int32_t n = m_ramp.Mix(m_block.data() + done * 2, 6, static_cast<int32_t>(total - done), 2);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  std::vector<float> m_block;
  RampCallback m_ramp{~0ull, 100};  // the host writes in small pieces
  plat::Event m_wake;
  std::atomic<bool> m_stop{false};
  plat::Thread m_thread;
};

class AudioStepThreads : public audiotest::AudioOutputFixture {
 protected:
  void SetUp() override {
    plat::SetAudioClock(plat::AudioClock::kStepped);
    Select("capture");
  }
};

TEST_F(AudioStepThreads, TheAudioThreadRunsUntilItWaitsAgainBetweenTheStepsPeriods) {
  FakeAudioThread thread(256);
  plat::AudioOutputFormat format;
  format.sample = plat::AudioSample::kFloat32;
  format.periodFrames = 256;
  ASSERT_TRUE(plat::OpenAudioOutput(
      format, [&](void* d, uint32_t n) { return thread.Take(d, n); }, &thread.Wake()));
  thread.Start();
  ASSERT_TRUE(plat::AdvanceAudio(1024));
  EXPECT_EQ(thread.Wake().BlockedWaiters(), 1u);
  // The first block, then one more for each period taken.
  EXPECT_EQ(thread.Ramp().FramesWritten(), 256u * 5);
  ASSERT_TRUE(plat::AdvanceAudio(1024));
  EXPECT_EQ(thread.Ramp().FramesWritten(), 256u * 9);
  thread.Stop();
  plat::CloseAudioOutput();
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), 2048u * 8);
  for (uint64_t k = 0; k < 2048; ++k) {
    float left;
    std::memcpy(&left, captured.data() + k * 8, 4);
    ASSERT_EQ(left, RampCallback::SampleFloat(k)) << "frame " << k;
  }
  EXPECT_EQ(plat::GetAudioOutputStats().underruns, 0u);
}

}  // namespace
