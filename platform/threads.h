#pragma once
// Threads: start with an exit code, join, name, best-effort affinity.
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace plat {

class Thread {
 public:
  using Body = std::function<uint32_t()>;

  Thread() = default;
  ~Thread();  // joins a thread that is still running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the body on a new thread; false when a thread is already running.
  bool Start(Body body, const std::string& name = std::string());
  // Waits for the body to return and gives its exit code (0 when never started).
  uint32_t Join();
  bool Joinable() const { return m_thread.joinable(); }
  // True once the body has returned.
  bool Finished() const { return m_finished->load(std::memory_order_acquire); }
  // Best effort: pins to one logical processor; never fails on a small machine.
  bool SetAffinity(int processor);
  std::thread::id Id() const { return m_thread.get_id(); }

 private:
  std::thread m_thread;
  std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<uint32_t> m_exitCode = std::make_shared<uint32_t>(0);
};

// Names the calling thread (cut to what the system allows).
void SetCurrentThreadName(const std::string& name);
std::string CurrentThreadName();
// Best effort pinning of the calling thread; processor -1 means "any".
bool SetCurrentThreadAffinity(int processor);

// The processors the process may run on. A pin here is the pinned thread's
// own, as on Windows, where a new thread gets the process's processors: on
// Linux a thread passes its mask on to every thread it starts, so a pinned
// drawing thread would confine the threads started after it (the sound's,
// and the GL driver's, which counts one processor and then rasterises on
// the drawing thread alone). The set is taken before the first pin.
const cpu_set_t& ProcessProcessors();

// While it lives, the calling thread may run on every processor of the
// process, so that threads started meanwhile (by Thread::Start, or inside a
// library such as the GL driver) do not inherit its pin; the thread's own
// mask comes back when it goes.
class ProcessAffinityScope {
 public:
  ProcessAffinityScope();
  ~ProcessAffinityScope();
  ProcessAffinityScope(const ProcessAffinityScope&) = delete;
  ProcessAffinityScope& operator=(const ProcessAffinityScope&) = delete;

 private:
  cpu_set_t m_saved;
  bool m_widened = false;
};

// Number of logical processors (at least 1).
int ProcessorCount();
// A small number that identifies the calling thread, stable while it lives.
uint64_t CurrentThreadId();

}  // namespace plat
