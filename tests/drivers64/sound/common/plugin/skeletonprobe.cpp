// A sound plug-in on the skeleton whose driver does what its probe says:
// valid or not, throwing where asked, counting what the host calls.
#include "tests/drivers64/sound/common/plugin/skeletonprobe.h"

#include <stdexcept>

#include "drivers64/sound/common/pluginlog.h"
#include "drivers64/sound/common/soundplugin.h"

namespace {

// The one record that the driver below takes its orders from and counts into. KesSkeletonProbe
// hands out its address, so a switch the test sets takes effect at the driver's next call, with no
// copying either way.
SkeletonProbe g_probe;

class ProbeDriver : public soundplugin::SoundPluginDriver {
 public:
  explicit ProbeDriver(GKWindowHandle /*window*/) {
    // Thrown before the count, so a failed construction leaves created at 0; the destructor
    // doesn't run for it either, which keeps destroyed in step.
    if (g_probe.throwInCreate) throw std::runtime_error("no device");
    ++g_probe.created;
  }
  ~ProbeDriver() override { ++g_probe.destroyed; }
  int32_t GetBytesPerSample() override { return 2; }
  int32_t GetChannels() override { return 2; }

 protected:
  int32_t CheckDevice() override { return g_probe.valid; }
  int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) override {
    ++g_probe.inits;
    g_probe.lastMode = mode;
    g_probe.lastRate = rate;
    g_probe.lastCallback = callback;
    // The count and arguments are stored first, so a test can tell a Start that failed from one
    // never reached.
    if (g_probe.throwInInit) throw std::runtime_error("the device went away");
    return 0;
  }
  void Stop() override {
    ++g_probe.shutdowns;
    if (g_probe.throwInShutdown) throw std::runtime_error("stuck");
  }
};

constexpr soundplugin::PluginInfo kProbeInfo{"Skeleton probe", 7, 9};

}  // namespace

KES_SOUND_PLUGIN(ProbeDriver, kProbeInfo)

extern "C" __attribute__((visibility("default"))) SkeletonProbe* KesSkeletonProbe() { return &g_probe; }

extern "C" __attribute__((visibility("default"))) void KesSkeletonLog(const char* text) {
  soundplugin::WriteLog("skeleton.log", true, "%s", text);
}
