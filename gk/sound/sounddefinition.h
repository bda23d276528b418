#pragma once
// One named sound of the sound table: the file to play, how to play it, and
// the prototype source its playing instances are cloned from.
//
// The sources of a definition read its frames, rate, flags and loop start on
// the audio thread while the game thread may rewrite them (a streamed clone
// opening its file sets the stream's rate, length and channel flag), so those
// four are relaxed atomics.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class GKSoundSource;

// Flags of a definition.
constexpr uint32_t kSoundStereo = 1;
constexpr uint32_t kSoundLoop = 2;
constexpr uint32_t kSound16Bit = 4;
constexpr uint32_t kSoundStream = 16;
constexpr uint32_t kSoundVocal = 32;
constexpr uint32_t kSoundMuteInStation = 64;

constexpr float kDefaultBiasDist = 3000.0f;

// A source bound to a definition. A script may keep an instance after the
// sound table is freed (its OnTerminate runs late, its object is collected
// later still): when the definition goes, its sources forget it and from
// then on answer as sources of no definition.
class SoundDefinitionUser {
 public:
  virtual void ForgetDefinition() = 0;

 protected:
  ~SoundDefinitionUser() = default;
};

class SoundDefinition {
 public:
  // Copies both strings; a null file stays null.
  SoundDefinition(const char* name, const char* file);
  // Deletes the prototype; every source still bound forgets the definition.
  // Definitions go only while nothing mixes (the sound system shut down):
  // a forgotten pointer is read on the audio thread without a lock.
  ~SoundDefinition();
  SoundDefinition(const SoundDefinition&) = delete;
  SoundDefinition& operator=(const SoundDefinition&) = delete;

  const char* Name() const { return m_name.c_str(); }
  // Null when the table gave no valid file word.
  const char* File() const { return m_file ? m_file->c_str() : nullptr; }
  // Names another file (the music definition follows the current track).
  void SetFile(const char* file);

  uint64_t Frames() const { return m_frames.load(std::memory_order_relaxed); }
  void SetFrames(uint64_t frames) { m_frames.store(frames, std::memory_order_relaxed); }
  float Rate() const { return m_rate.load(std::memory_order_relaxed); }
  void SetRate(float rate) { m_rate.store(rate, std::memory_order_relaxed); }
  uint32_t Flags() const { return m_flags.load(std::memory_order_relaxed); }
  void SetFlags(uint32_t flags) { m_flags.store(flags, std::memory_order_relaxed); }
  bool Has(uint32_t flag) const { return (Flags() & flag) != 0; }
  void SetFlag(uint32_t flag, bool on);
  uint32_t LoopStart() const { return m_loopStart.load(std::memory_order_relaxed); }
  void SetLoopStart(uint32_t frame) { m_loopStart.store(frame, std::memory_order_relaxed); }

  // The sources bound to the definition; null is ignored. Any thread (a
  // source may be released on the audio thread).
  void AddUser(SoundDefinitionUser* user);
  void RemoveUser(SoundDefinitionUser* user);

  // The prototype, owned; null until made.
  GKSoundSource* m_source = nullptr;
  // Non-zero: the prototype is made when the table is loaded.
  int32_t m_preload = 0;
  // Distance scale of positioned sounds.
  float m_biasdist = kDefaultBiasDist;

 private:
  std::string m_name;
  std::optional<std::string> m_file;
  std::atomic<uint64_t> m_frames{0};  // decoded length; set when loaded
  std::atomic<float> m_rate{0.0f};    // Hz; 0 means the file's own rate
  std::atomic<uint32_t> m_flags{0};
  std::atomic<uint32_t> m_loopStart{0};  // frame a looping sound restarts at
  std::mutex m_usersLock;
  std::vector<SoundDefinitionUser*> m_users;
};
