// Switching the sound output: the channels survive, each fallback is
// reported, and a switch while the audio thread mixes ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gk/sound/soundhandle.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/driverloader.h"
#include "tests/gk/sound/soundsystemfixture.h"

namespace {

using soundtest::FakeSoundDriver;

// What the next driver made by each descriptor does.
struct Behaviour {
  // False makes the descriptor's create function return null, as for a driver that cannot be made.
  bool create = true;
  // What the driver's Init returns: 0 is success, and the tests use -1 for a failure.
  int32_t init = 0;
};
// Read each time a driver is made, so a test must set them before the switch it wants to
// influence.
Behaviour g_old, g_new;
// Drivers made minus drivers destroyed; 0 at the end shows that none was leaked.
int g_live = 0;

void* Make(const Behaviour& b) {
  if (!b.create) return nullptr;
  auto* driver = new FakeSoundDriver;
  driver->initResult = b.init;
  ++g_live;
  // The pointer must become a void* from the GKSoundDriver type, because Destroy casts it back to
  // that type and not to the fake.
  return static_cast<GKSoundDriver*>(driver);
}
void* MakeOld(GKWindowHandle) { return Make(g_old); }
void* MakeNew(GKWindowHandle) { return Make(g_new); }
void Destroy(void* driver) {
  --g_live;
  delete static_cast<GKSoundDriver*>(driver);
}

class SoundSwitchTest : public soundtest::SoundTest {
 protected:
  SoundSwitchTest() {
    // These globals outlive a test, so each one starts from drivers that work.
    g_old = g_new = Behaviour{};
    g_live = 0;
    g_supervisor = &supervisor;
    supervisor.Loader().RegisterDrivers(descriptors, nullptr);
    supervisor.SetSoundDriver(static_cast<GKSoundDriver*>(MakeOld(0)), &oldDriver);
    EXPECT_EQ(InitSound(), 1);
  }
  ~SoundSwitchTest() override {
    ShutdownSound();
    // There is no driver left when a switch failed and its fallback failed too. Otherwise the
    // current one belongs to the test and is destroyed here, after the sound system has let go of
    // it.
    if (GKSoundDriver* d = supervisor.SoundDriver()) Destroy(d);
    supervisor.SetSoundDriver(nullptr);
    g_supervisor = nullptr;
    EXPECT_EQ(g_live, 0);
  }

  DriverDescriptor oldDriver{"Old", kSoundDriverVersion, 0, kDriverTypeSound, 2, MakeOld, Destroy, nullptr};
  DriverDescriptor newDriver{"New", kSoundDriverVersion, 0, kDriverTypeSound, 1, MakeNew, Destroy, nullptr};
  // The null entry ends the list.
  DriverDescriptor* descriptors[3] = {&oldDriver, &newDriver, nullptr};
  Supervisor supervisor;
};

TEST_F(SoundSwitchTest, ChannelsSurviveASwitch) {
  AddFile("s.wav", soundtest::ConstantWave(1, {32767}, 1000));
  AddSoundDefinition("s", "s.wav", 0.0f, 1, 0, 3000.0f, 0);
  SoundHandle h = PlaySound("s");
  auto* before = static_cast<FakeSoundDriver*>(supervisor.SoundDriver());
  // Fetched before the switch, which destroys the driver that before points to.
  SoundCallback* callback = before->callback;
  EXPECT_EQ(SwitchSoundDriver(&oldDriver), 1);  // the current one: nothing
  EXPECT_EQ(SwitchSoundDriver(&newDriver), 1);
  EXPECT_EQ(supervisor.SoundDescriptor(), &newDriver);
  auto* after = static_cast<FakeSoundDriver*>(supervisor.SoundDriver());
  EXPECT_EQ(after->callback, callback);
  EXPECT_EQ(SoundEnabled(), 1);
  float out[2] = {};
  EXPECT_EQ(callback->Mix(out, kSoundSampleFloat, 1, 2), 1);
  // The sample 32767 decodes to 1.0, so about 0.952 comes out. Hearing it at all shows that the
  // sound started on the old driver still plays on the new one.
  EXPECT_FLOAT_EQ(out[0], 1.0f / 1.05f);  // the limiter's first peak
}

TEST_F(SoundSwitchTest, EachFallbackIsReported) {
  struct Case {
    const char* name;
    Behaviour oldOne, newOne;
    int32_t result;
    const char* printed;
    const DriverDescriptor* chosen;
  };
  // The order matters: the first case ends with Old running again, which the second needs as its
  // starting point. The second leaves no driver at all, so a case added after it would start
  // without one.
  const Case cases[] = {
      {"new fails to start, old comes back", {true, 0}, {true, -1}, 1,
       "New loaded but failed to initialize... retrying Old\n", &oldDriver},
      {"neither can be made", {false, 0}, {false, 0}, 0,
       "Unable to load New; retrying Old.\nUnable to load Old too!  Arrrgh.\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_old = c.oldOne;
    g_new = c.newOne;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SwitchSoundDriver(&newDriver), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(supervisor.SoundDescriptor(), c.chosen);
    // The result doubles as the expected enabled state: 1 with a driver running, 0 with none.
    EXPECT_EQ(SoundEnabled(), c.result);
  }
}

TEST(SoundSwitchThreads, SwitchWhileTheAudioThreadMixes) {
  g_old = g_new = Behaviour{};
  g_live = 0;
  DriverDescriptor oldDriver{"Old", kSoundDriverVersion, 0, kDriverTypeSound, 2, MakeOld, Destroy, nullptr};
  DriverDescriptor newDriver{"New", kSoundDriverVersion, 0, kDriverTypeSound, 1, MakeNew, Destroy, nullptr};
  DriverDescriptor* descriptors[3] = {&oldDriver, &newDriver, nullptr};
  Supervisor supervisor;
  g_supervisor = &supervisor;
  supervisor.Loader().RegisterDrivers(descriptors, nullptr);
  supervisor.SetSoundDriver(static_cast<GKSoundDriver*>(MakeOld(0)), &oldDriver);
  ASSERT_EQ(InitSound(), 1);
  // The thread keeps this one pointer through all the switches, so it relies on the callback
  // staying the same object.
  SoundCallback* callback = TheSuperSound();
  std::atomic<bool> stop{false};
  std::atomic<int> mixes{0};
  std::thread audio([&] {
    std::vector<float> out(2 * 256);
    // The bound ends the thread even if the stop flag is never set.
    for (int i = 0; i < 1000000 && !stop.load(); ++i) {
      callback->Mix(out.data(), kSoundSampleFloat, 256, 2);
      mixes.fetch_add(1);
    }
  });
  // Waits until mixing is really under way, so that the switches overlap with it; the spin is
  // bounded too.
  for (int spin = 0; spin < 100000000 && mixes.load() < 10; ++spin) std::this_thread::yield();
  // Even rounds pick New and odd ones Old. As Old is current at the start, no round asks for the
  // driver already in use, which would do nothing.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(SwitchSoundDriver(i % 2 ? &oldDriver : &newDriver), 1);
  stop = true;
  // The thread uses the callback and this function's locals, so it must be finished before
  // anything is torn down.
  audio.join();
  ShutdownSound();
  Destroy(supervisor.SoundDriver());
  supervisor.SetSoundDriver(nullptr);
  g_supervisor = nullptr;
  // One driver was made at the start and one for each of the 20 switches; all 21 must be gone.
  EXPECT_EQ(g_live, 0);
  FreeSoundTable();
}

}  // namespace
