#pragma once
// The one audio output of the process: an endpoint opened with a sample
// format, a channel count, a rate and a period, fed by a supplier that is
// asked for one period at a time and played by one back end:
//   - "alsa": an ALSA PCM (KES_AUDIO_DEVICE, default "default"), with soft
//     resampling and 50-100 ms of latency; its writes wait for the device;
//   - "null": the frames are taken at the same pace and dropped;
//   - "capture": every frame taken is kept, and with KES_AUDIO_DUMP the run
//     is also written to a WAVE file ("<name>.part" while it grows, renamed
//     to <name> at close; later opens go on in it, so it holds the whole
//     run; see wavedump.h).
// KES_AUDIO chooses: auto (ALSA when its PCM opens, else null with one log
// line), alsa, null or capture. An ALSA device that stalls or fails during
// a run, or has not opened within the stall time, is kept: while it takes
// no frames the sound is lost (the frames are taken at the output's own
// pace and dropped), and it goes to the device again once the device takes
// frames; the log says both. The open never waits longer for the device.
//
// The pace: with the paced clock (the program's) a pump thread takes one
// period per period of platform-clock time (platform/clock.h), or as fast
// as the ALSA device takes them; with the stepped clock (tests) nothing
// runs by itself and AdvanceAudio takes frames on the calling thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

class Event;

enum class AudioSample { kS16, kFloat32 };

struct AudioOutputFormat {
  AudioSample sample = AudioSample::kFloat32;
  uint32_t channels = 2;  // 1 to 8
  uint32_t rate = 44100;  // 8000 to 192000 frames a second
  uint32_t periodFrames = 1024;  // 16 to 65536
  uint32_t BytesPerFrame() const { return channels * (sample == AudioSample::kS16 ? 2u : 4u); }
};

// Fills up to frames frames of interleaved samples in the endpoint's format
// at destination; answers the frames written. Frames it does not write are
// played as silence and count one underrun for the period; the audio log
// gets a line where a run of underruns starts (the first ten of an open)
// and, at the close, their count.
using AudioSupplier = std::function<uint32_t(void* destination, uint32_t frames)>;

enum class AudioClock { kPaced, kStepped };

// Opens the endpoint. quietWhenBlocked, when given, is the event the
// supplying side's thread waits on between periods: the stepped clock lets
// that thread run until it is blocked there again after every period. It
// must outlive the endpoint. False (logged) for a bad format or when the
// endpoint is open already.
bool OpenAudioOutput(const AudioOutputFormat& format, AudioSupplier supplier, const Event* quietWhenBlocked = nullptr);
// Stops the pump (joined) and closes the back end; the capture record and
// the counts stay readable until the next open. Never call it while holding
// a lock the supplier takes.
void CloseAudioOutput();
bool IsAudioOutputOpen();
// "alsa", "null" or "capture" while open (while the device's sound is
// lost, "null"), else "".
std::string AudioOutputBackend();
// True while the output is open on a device whose sound is lost (it stalls
// or has failed, and has not taken frames since).
bool IsAudioDeviceLost();

// The clock used by the next open (paced at start).
void SetAudioClock(AudioClock clock);
AudioClock CurrentAudioClock();

// Stepped clock: takes frames frames from the supplier on the calling thread
// (a period at a time, the last one short) and plays them; before and after
// each period waits until the supplying thread is blocked again (bounded).
// False when the endpoint is not open on the stepped clock, or when that
// thread did not come back to its wait.
bool AdvanceAudio(uint32_t frames);
// Paced clock: waits until the pump has taken every period due at the
// platform clock's present time and is waiting for the next one. False when
// that has not happened within realTimeoutMs of real time (a safety bound).
bool AwaitAudioPump(uint32_t realTimeoutMs);
// Stepped clock: waits until the device has done what it was handed (a
// write it waits in, an open after a failure). False when the endpoint is
// not open on the stepped clock, or after realTimeoutMs of real time.
bool AwaitAudioDevice(uint32_t realTimeoutMs);

struct AudioOutputStats {
  uint64_t frames = 0;     // frames taken from the supplier (including silence it left)
  uint64_t periods = 0;    // blocks taken
  uint64_t underruns = 0;  // blocks the supplier left short
};
// The counts since the last open.
AudioOutputStats GetAudioOutputStats();
// The format of the last open.
AudioOutputFormat LastAudioOutputFormat();
// The frames the capture back end kept since the last open, in its format.
// The record keeps at most 64 MiB (the dump file takes the rest).
std::vector<uint8_t> CapturedAudio();

// What KES_AUDIO, KES_AUDIO_DEVICE and KES_AUDIO_DUMP say, unless a test has
// given its own.
struct AudioSelection {
  std::string driver = "auto";  // auto, alsa, null or capture
  std::string device = "default";
  std::string dump;  // empty: no dump
  // How long a block may wait for the device before its sound counts as
  // lost.
  uint32_t stallMs = 1000;
};
AudioSelection CurrentAudioSelection();
void OverrideAudioSelection(const AudioSelection& selection);
void ClearAudioSelectionOverride();
// Tests: the stall time of the open output from here on (the next open
// takes the selection's again). A test that opens a real device with a
// stall far above any slow run and shortens it just before the stall it
// makes sees no other stall, however slow the machine.
void SetAudioStallTime(uint32_t stallMs);

}  // namespace plat
