#pragma once
// What the audio output tests share: the lines of the audio log, and an
// output set back to its start state around each test.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audiolog.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/threads.h"

namespace audiotest {

// The threads of this process of the name given (as the platform names a
// thread; a sanitizer's own threads are not counted).
inline size_t ThreadsNamed(const std::string& name) {
  size_t threads = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++threads;
  }
  closedir(tasks);
  return threads;
}

// Collects the audio log's lines while it lives.
class AudioLogLines {
 public:
  AudioLogLines() {
    m_previous = plat::SetAudioLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_lines.push_back(line);
      m_changed.notify_all();
    });
  }
  ~AudioLogLines() { plat::SetAudioLogSink(m_previous); }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  std::string Text() const {
    std::string all;
    for (const std::string& line : Lines()) all += line;
    return all;
  }
  // Waits until a line holding text has come (from any thread); false after
  // the bound of real time.
  bool AwaitLine(const std::string& text, uint32_t realTimeoutMs) const {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] {
      for (const std::string& line : m_lines)
        if (line.find(text) != std::string::npos) return true;
      return false;
    });
  }

 private:
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  plat::AudioLogSink m_previous;
};

// A stand-in's test world: an empty call journal and the capture output on
// the stepped clock; and back to the paced clock with no output open.
inline void StartSteppedCapture() {
  plat::ClearApiJournal();
  plat::SetAudioClock(plat::AudioClock::kStepped);
  plat::AudioSelection selection;
  selection.driver = "capture";
  plat::OverrideAudioSelection(selection);
}
inline void EndSteppedCapture() {
  plat::CloseAudioOutput();
  plat::ClearAudioSelectionOverride();
  plat::SetAudioClock(plat::AudioClock::kPaced);
  plat::ClearApiJournal();
}

// A client's thread: waits on an event a device signals, counting the
// wake-ups, until stopped.
class EventWaiter {
 public:
  explicit EventWaiter(sndapi::HANDLE event) : m_event(event) {
    m_thread.Start([this] {
      for (;;) {
        sndapi::WaitForSingleObjectEx(m_event, sndapi::INFINITE, sndapi::kTrue);
        if (m_stop.load(std::memory_order_acquire)) return 0u;
        m_wakes.fetch_add(1, std::memory_order_acq_rel);
      }
    });
  }
  ~EventWaiter() {
    m_stop.store(true, std::memory_order_release);
    sndapi::SetEvent(m_event);
    m_thread.Join();
  }
  EventWaiter(const EventWaiter&) = delete;
  EventWaiter& operator=(const EventWaiter&) = delete;
  uint32_t Wakes() const { return m_wakes.load(std::memory_order_acquire); }

 private:
  sndapi::HANDLE m_event;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_wakes{0};
  plat::Thread m_thread;
};

class AudioOutputFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::CloseAudioOutput();
    plat::ClearAudioSelectionOverride();
    plat::SetAudioClock(plat::AudioClock::kPaced);
  }
  static void Select(const std::string& driver, const std::string& device = "default", const std::string& dump = "") {
    plat::AudioSelection s;
    s.driver = driver;
    s.device = device;
    s.dump = dump;
    plat::OverrideAudioSelection(s);
  }
  AudioLogLines m_log;
};

}  // namespace audiotest
