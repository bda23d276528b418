/*
 * Mixes music, effects and vocals into the driver's buffer, and starts, switches and stops the
 * driver that asks for it. The driver calls SuperSound::Mix, which takes the sound lock and runs
 * MixSound over two channel lists: effects share a buffer with the music, which is limited and
 * ducked, while vocals have their own and pass at full level. AddToChannel fills the lists and
 * UpdateSound empties them, and the two raise and lower the duck count in pairs. A driver is shut
 * down before the lock is taken or the state freed, so its thread cannot be left waiting inside
 * Mix.
 */
#include "gk/sound/supersound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>

#include "gk/sound/peaklimiter.h"
#include "gk/sound/soundchannels.h"
#include "gk/sound/soundcommands.h"
#include "gk/sound/soundhandle.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/soundtable.h"
#include "gk/supervisor/driverloader.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"

namespace {

constexpr int32_t kMaxDuckCount = 10000;

// Atomic because Mix tests it before taking the lock.
std::atomic<int32_t> g_enabled{0};
std::unique_ptr<SuperSound> g_super;
// True between a successful InitSound and ShutdownSound: the state below
// exists, whether or not a driver plays it now.
bool g_started = false;

std::list<SoundHandle> g_effects;
std::list<SoundHandle> g_vocals;

// Only the mixer touches these, under the lock; the staging buffers stay
// stereo whatever the destination's channels.
float g_buffer1[2 * kMaxMixFrames];
// Holds the vocals alone, so that the limiter and the duck gain can be applied to g_buffer1 only.
float g_buffer2[2 * kMaxMixFrames];

// The ducking of music and effects. count is the number of holds now in force, from vocals and
// mutes; gain moves by step each output frame and is kept between floor and 1.
struct Duck {
  int32_t count = 0;
  float gain = 1.0f;
  float floor = 0.25f;
  float step = 0.0f;
};
Duck g_duck;
// A copy of the gain for readers that do not take the lock.
std::atomic<float> g_duckGainSeen{1.0f};

PeakLimiter g_limiter;
std::atomic<float> g_limiterGainSeen{1.0f};

// Covers the whole range in 10000 frames: with a floor of 0.25 the step is -0.000075, and 10000 of
// them lead from 1 to 0.25.
void DuckDown() { g_duck.step = -(1.0f - g_duck.floor) * 0.0001f; }
void DuckUp() { g_duck.step = (1.0f - g_duck.floor) * 0.0001f; }

void RaiseDuck() {
  g_duck.count = std::min(g_duck.count + 1, kMaxDuckCount);
  DuckDown();
}

// The gain rises again only when the last hold goes: with two vocals playing, the end of one
// leaves the music ducked. The count stops at 0, so a surplus call cannot cancel a later hold.
void LowerDuck() {
  g_duck.count = std::max(g_duck.count - 1, 0);
  if (g_duck.count > 0)
    DuckDown();
  else
    DuckUp();
}

float LimiterGain(float left, float right) {
  // Read for each frame, so a change of the setting takes effect in the middle of a mix.
  if (g_sound_settings.performAudioLimiting.load(std::memory_order_relaxed) == 0) return g_limiter.Off();
  return g_limiter.Gain(left, right);
}

// Clamped in float before the conversion, so no value is out of range;
// NaN gives 0.
int16_t ToS16(float v) {
  if (!(v == v)) return 0;
  // Full scale 1.0 would be 32768, one more than int16_t holds, and becomes 32767; 0.5 becomes
  // 16384.
  v = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(v);
}

// Adds to what the buffer holds, so the caller must have filled or cleared it first. The sources'
// answers are ignored; those that ended are found later by their state.
void MixChannels(std::list<SoundHandle>& channels, float* buffer, int32_t n, float gain) {
  for (SoundHandle& handle : channels) {
    if (GKSoundSource* source = handle.Get()) source->Mix(nullptr, buffer, 2, 0, kMixAdd, 0, n, gain);
  }
}

// Drops the stopped instances; answers how many went.
int32_t DropStopped(std::list<SoundHandle>& channels) {
  int32_t dropped = 0;
  for (auto it = channels.begin(); it != channels.end();) {
    GKSoundSource* source = it->Get();
    // A paused source has state -1 and keeps its place; only state 0 or an empty handle is
    // dropped.
    if (!source || source->GetParam(kSoundState) == 0.0f) {
      it = channels.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

// The floor is not reset, so a ducking level set before the sound system starts still holds.
void ResetMixState() {
  g_duck.count = 0;
  g_duck.gain = 1.0f;
  g_duck.step = 0.0f;
  g_limiter = PeakLimiter{};
  g_duckGainSeen = 1.0f;
  g_limiterGainSeen = 1.0f;
}

const char* NameOf(const DriverDescriptor* d) { return d && d->name ? d->name : ""; }

void Say(const char* format, const char* a, const char* b = nullptr) {
  std::printf(format, a, b);
  std::fflush(stdout);
}

// The supervisor's pointer is cleared even when there is nothing to destroy, so it never keeps a
// driver that is gone.
void DestroyDriver(GKSoundDriver* driver, const DriverDescriptor* descriptor) {
  if (driver && descriptor && descriptor->Destroy) descriptor->Destroy(driver);
  g_supervisor->SetSoundDriver(nullptr);
}

// Creates a driver by name (the loader falls back by priority) and makes it
// the supervisor's.
GKSoundDriver* CreateDriver(const char* name) {
  DriverLoader& loader = g_supervisor->Loader();
  GKSoundDriver* driver = loader.SelectSoundDriver(name);
  // The descriptor is asked of the loader after the choice, because a fallback may have picked
  // another driver than the one named.
  if (driver) g_supervisor->SetSoundDriver(driver, loader.SoundDescriptor());
  return driver;
}

}  // namespace

plat::RecursiveMutex& SoundLock() {
  static plat::RecursiveMutex lock;
  return lock;
}

int32_t SoundEnabled() { return g_enabled.load(std::memory_order_acquire); }
bool SoundRunning() { return g_supervisor && g_supervisor->SoundDriver() && SoundEnabled(); }
SuperSound* TheSuperSound() { return g_super.get(); }

int32_t SuperSound::Mix(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) {
  // While disabled all frames are reported as done and the destination is left untouched, without
  // waiting for the lock.
  if (!SoundEnabled()) return frames;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  return MixSound(destination, sampleFormat, frames, channels);
}

int32_t MixSound(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) {
  // The staging buffers hold kMaxMixFrames stereo frames, so a request for 5000 is cut to 4096 and
  // the answer tells the caller so.
  const int32_t n = std::clamp(frames, 0, kMaxMixFrames);
  const float volume = g_sound_settings.volume.load(std::memory_order_relaxed);
  // g_buffer1 is not cleared here, so the music must come first and the effects add to what it
  // leaves.
  MixMusic(g_buffer1, n, g_sound_settings.musicVolume.load(std::memory_order_relaxed));
  MixChannels(g_effects, g_buffer1, n, volume);
  std::fill(g_buffer2, g_buffer2 + 2 * n, 0.0f);
  MixChannels(g_vocals, g_buffer2, n, volume);
  // Tested after the sources were mixed, so they move on in time even when there is nowhere to
  // write.
  if (!destination || n <= 0 || channels <= 0) return n;

  const bool isFloat = sampleFormat == kSoundSampleFloat;
  auto* f32 = static_cast<float*>(destination);
  auto* s16 = static_cast<int16_t*>(destination);
  const size_t stride = static_cast<size_t>(channels);
  float g = g_limiter.gain;
  for (int32_t frame = 0; frame < n; ++frame) {
    Duck& d = g_duck;
    // The step stays set once the gain has arrived; the clamp holds it there. A gain below a newly
    // raised floor jumps up to it at the next frame.
    d.gain += d.step;
    if (d.gain > 1.0f)
      d.gain = 1.0f;
    else if (d.gain < d.floor)
      d.gain = d.floor;
    const float* b1 = g_buffer1 + 2 * frame;
    const float* b2 = g_buffer2 + 2 * frame;
    // Fed with music and effects before ducking. With a sample of 0.8, a limiter gain of 0.5, a
    // duck gain of 0.25 and a vocal of 0.6, the output is 0.8 * 0.125 + 0.6 = 0.7.
    g = LimiterGain(b1[0], b1[1]);
    const float scale = g * d.gain;
    const float left = b1[0] * scale + b2[0];
    const float right = b1[1] * scale + b2[1];
    const size_t at = static_cast<size_t>(frame) * stride;
    if (channels == 1) {
      const float mono = (left + right) * 0.5f;
      if (isFloat)
        f32[at] = mono;
      else
        s16[at] = ToS16(mono);
      continue;
    }
    if (isFloat) {
      f32[at] = left;
      f32[at + 1] = right;
      // Channels beyond the first two get silence, as the destination may hold old data.
      std::fill(f32 + at + 2, f32 + at + stride, 0.0f);
    } else {
      s16[at] = ToS16(left);
      s16[at + 1] = ToS16(right);
      std::fill(s16 + at + 2, s16 + at + stride, int16_t{0});
    }
  }
  g_duckGainSeen.store(g_duck.gain, std::memory_order_relaxed);
  g_limiterGainSeen.store(g, std::memory_order_relaxed);
  return n;
}

void AddToChannel(const SoundHandle& handle, bool vocal) {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  for (const std::list<SoundHandle>* list : {&g_effects, &g_vocals}) {
    // Both lists are searched, so a handle is mixed once however often it is added, and a vocal
    // raises the duck count only once.
    for (const SoundHandle& entry : *list)
      if (entry == handle) return;
  }
  if (vocal) {
    g_vocals.push_back(handle);
    RaiseDuck();
  } else {
    g_effects.push_back(handle);
  }
}

// The visitor runs under the lock, so the audio thread waits for it; it must not remove entries
// from the list being walked.
void ForEachChannel(bool vocal, const std::function<void(GKSoundSource*)>& visit) {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  for (const SoundHandle& handle : vocal ? g_vocals : g_effects)
    if (GKSoundSource* source = handle.Get()) visit(source);
}

size_t EffectChannelCount() { return g_effects.size(); }
size_t VocalChannelCount() { return g_vocals.size(); }

int32_t InitSound() {
  if (!g_supervisor || !g_supervisor->SoundDriver()) return 0;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  // The flag and the callback are set before Init because the driver may call Mix as soon as it
  // starts. Such a call waits for the lock held here until the table and the music prototype
  // exist.
  g_enabled = 1;
  g_super = std::make_unique<SuperSound>();
  ResetMixState();
  GKSoundDriver* driver = g_supervisor->SoundDriver();
  if (driver->Init(kSoundHostMode, kSoundHostRate, g_super.get()) >= 0) {
    CreateSoundTable();
    CreateMusicPrototype();
    g_started = true;
    return 1;
  }
  g_enabled = 0;
  g_super.reset();
  // Nothing is heard from here on, and the player is told why.
  Say("%s failed to initialize; the game runs without sound.\n", NameOf(g_supervisor->SoundDescriptor()));
  DestroyDriver(driver, g_supervisor->SoundDescriptor());
  return 0;
}

int32_t SwitchSoundDriver(const DriverDescriptor* descriptor) {
  if (!g_supervisor || !descriptor) return 0;
  const DriverDescriptor* old = g_supervisor->SoundDescriptor();
  if (descriptor == old) return 1;
  if (!g_started) {
    // The game started without sound: start it on the new driver.
    if (GKSoundDriver* running = g_supervisor->SoundDriver()) DestroyDriver(running, old);
    if (!CreateDriver(descriptor->name) || !InitSound()) return 0;
    // InitSound made an empty table, so the definitions are read here. A failed read does not
    // change the answer, since the driver is running.
    LoadSoundTable();
    return 1;
  }
  // The old audio thread may be waiting for the lock inside Mix: it must end
  // before the lock is taken, or the two would wait for each other.
  g_enabled = 0;
  if (GKSoundDriver* running = g_supervisor->SoundDriver()) {
    running->Shutdown();
    DestroyDriver(running, old);
  }
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  const char* oldName = NameOf(old);
  GKSoundDriver* driver = CreateDriver(descriptor->name);
  if (!driver) {
    Say("Unable to load %s; retrying %s.\n", NameOf(descriptor), oldName);
    driver = old ? CreateDriver(oldName) : nullptr;
    if (!driver) {
      Say("Unable to load %s too!  Arrrgh.\n", oldName);
      return 0;
    }
  }
  if (driver->Init(kSoundHostMode, kSoundHostRate, g_super.get()) < 0) {
    Say("%s loaded but failed to initialize... retrying %s\n", NameOf(descriptor), oldName);
    // The driver that failed is destroyed before the old one is created again, as the supervisor
    // holds one at a time.
    DestroyDriver(driver, g_supervisor->SoundDescriptor());
    driver = old ? CreateDriver(oldName) : nullptr;
    if (!driver) return 0;
    if (driver->Init(kSoundHostMode, kSoundHostRate, g_super.get()) < 0) {
      DestroyDriver(driver, g_supervisor->SoundDescriptor());
      // The enabled flag stays 0 but g_started stays true, so a later switch comes back through
      // this path with the channels, table and music still in place.
      return 0;
    }
  }
  // Set only after a successful Init. The answer is also 1 when it was the old driver that came
  // back.
  g_enabled = 1;
  return 1;
}

void ShutdownSound() {
  // The debugging aids live with the render core, whether or not sound runs.
  EndSoundDebugging();
  if (!g_supervisor || !g_supervisor->SoundDriver() || !SoundEnabled()) return;
  // Ends the calls to Mix before the lists and the music are freed. The channels go before the
  // table, so the instances are released while their definitions still exist.
  g_supervisor->SoundDriver()->Shutdown();
  g_effects.clear();
  g_vocals.clear();
  StopMusic();
  FreeSoundTable();
  FreePlaylist();
  DeleteMusicPrototype();
  g_enabled = 0;
  g_started = false;
  g_super.reset();
}

void UpdateSound() {
  if (!SoundRunning()) return;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  DropStopped(g_effects);
  // One LowerDuck for each vocal dropped, matching the RaiseDuck of its AddToChannel.
  for (int32_t dropped = DropStopped(g_vocals); dropped > 0; --dropped) LowerDuck();
}

void SetSoundMute(int32_t on, int32_t immediate) {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  if (!immediate) {
    if (on)
      RaiseDuck();
    else
      LowerDuck();
    return;
  }
  if (on) {
    g_duck.count = 1;
    g_duck.step = -(1.0f - g_duck.floor) * 0.01f;
    // The gain is put at its end value directly; the step only presses it against the clamp there,
    // so no ramp is heard.
    g_duck.gain = g_duck.floor;
  } else {
    g_duck.count = 0;
    g_duck.step = (1.0f - g_duck.floor) * 0.01f;
    g_duck.gain = 1.0f;
  }
}

void SetSoundDuckingLevel(float level) {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  // The negated test sends NaN to 0 along with negative levels. A ramp under way keeps the step
  // worked out from the old floor.
  g_duck.floor = !(level >= 0.0f) ? 0.0f : std::min(level, 1.0f);
}

float GetSoundDuckingLevel() {
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  return g_duck.floor;
}

float CurrentDuckGain() { return g_duckGainSeen.load(std::memory_order_relaxed); }
float CurrentLimiterGain() { return g_limiterGainSeen.load(std::memory_order_relaxed); }
