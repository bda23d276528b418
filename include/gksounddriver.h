#pragma once
// The sound output interfaces shared by the program and the sound plug-ins.
// A plug-in's GetDrivers descriptor (type 1) makes a GKSoundDriver; the host
// pulls audio through its SoundCallback on the plug-in's audio thread. The
// slot order is part of the plug-in interface.
#include <cstdint>

// Sample formats of SoundCallback::Mix: interleaved signed 16-bit or 32-bit
// float samples.
constexpr int32_t kSoundSampleS16 = 3;
constexpr int32_t kSoundSampleFloat = 6;
// What the host always asks of GKSoundDriver::Init: mode 3 (stereo) at
// 44100 frames a second.
constexpr int32_t kSoundHostMode = 3;
constexpr int32_t kSoundHostRate = 44100;

class SoundCallback {
 public:
  // Writes up to frames frames of interleaved samples (format 3: signed
  // 16-bit, 6: 32-bit float) for the channels; answers the frames written,
  // which may be fewer than asked (the host writes at most 4096 a call), so
  // a driver calls again for the rest of its block. The destination is the
  // driver's.
  virtual int32_t Mix(void* destination, int32_t sampleFormat, int32_t frames, int32_t channels) = 0;
  virtual ~SoundCallback() = default;
};

// The host calls the destructor (through the descriptor's Destroy),
// IsValid, Init and Shutdown; Lock, GetWritePointer, GetFramesAvailable and
// Unlock serve a driver that fills a locked device block itself.
class GKSoundDriver {
 public:
  // Stops the driver if it still runs. Destroyed only through its
  // descriptor's Destroy.
  virtual ~GKSoundDriver() = default;
  // Nonzero when the device or interface is usable on this machine.
  virtual int32_t IsValid() = 0;
  // Opens the output and starts the audio thread; below 0 on failure.
  virtual int32_t Init(int32_t mode, int32_t rate, SoundCallback* callback) = 0;
  // Stops the audio thread (waiting for it) and releases the device.
  virtual void Shutdown() = 0;
  virtual void Lock() = 0;
  virtual void* GetWritePointer() = 0;
  virtual int32_t GetBytesPerSample() = 0;
  virtual int32_t GetFramesAvailable() = 0;
  virtual int32_t GetChannels() = 0;
  // Answers 0 in every driver; nobody calls it.
  virtual int32_t Reserved() { return 0; }
  virtual void Unlock() = 0;
};
