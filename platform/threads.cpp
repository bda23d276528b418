/*
 * Runs a body on a thread and hands back its exit code, and pins threads without letting the pin
 * spread. The process's processor set is read once and cached; pinning goes through PinTo, which
 * makes sure of that cache first. Thread::Start gives the caller the whole set for as long as it
 * creates the new thread, because Linux copies the creator's mask.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

// The set of one processor (numbers past the last wrap round). The
// process's set is taken first, before any thread is pinned.
cpu_set_t PinTo(int processor) {
  ProcessProcessors();
  cpu_set_t set;
  CPU_ZERO(&set);
  // With 4 processors, number 5 becomes processor 1.
  CPU_SET(processor % ProcessorCount(), &set);
  return set;
}

}  // namespace

Thread::~Thread() {
  if (m_thread.joinable()) m_thread.join();
}

bool Thread::Start(Body body, const std::string& name) {
  if (m_thread.joinable()) return false;
  // Widened only around the start: the new thread takes the process's
  // processors, and its owner or its body may pin it afterwards.
  ProcessAffinityScope processors;
  // Reset before the thread exists, or a Thread used again would still report the earlier run as
  // finished.
  m_finished->store(false, std::memory_order_release);
  // The lambda holds its own references to the shared state, so it never touches the Thread
  // object.
  auto finished = m_finished;
  auto exitCode = m_exitCode;
  m_thread = std::thread([body = std::move(body), name, finished, exitCode]() {
    if (!name.empty()) SetCurrentThreadName(name);
    *exitCode = body();
    // Stored after the exit code: whoever reads true with acquire also sees the code.
    finished->store(true, std::memory_order_release);
  });
  return true;
}

uint32_t Thread::Join() {
  if (!m_thread.joinable()) return *m_exitCode;
  m_thread.join();
  return *m_exitCode;
}

bool Thread::SetAffinity(int processor) {
  if (!m_thread.joinable() || processor < 0) return false;
  const cpu_set_t set = PinTo(processor);
  return pthread_setaffinity_np(m_thread.native_handle(), sizeof(set), &set) == 0;
}

void SetCurrentThreadName(const std::string& name) {
  // The kernel keeps 15 characters.
  std::string cut = name.substr(0, 15);
  // The call refuses a longer name outright instead of cutting it.
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::string CurrentThreadName() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof(buf));
  return buf;
}

bool SetCurrentThreadAffinity(int processor) {
  if (processor < 0) return false;
  const cpu_set_t set = PinTo(processor);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

const cpu_set_t& ProcessProcessors() {
  static const cpu_set_t processors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread, so a first call from a thread already pinned would cache
    // that pin as the process's set.
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) {
      CPU_ZERO(&set);
      for (int cpu = 0; cpu < ProcessorCount() && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    }
    return set;
  }();
  return processors;
}

ProcessAffinityScope::ProcessAffinityScope() {
  CPU_ZERO(&m_saved);
  const cpu_set_t& processors = ProcessProcessors();
  // When the mask cannot be read or is already the full set, m_widened stays false and the
  // destructor restores nothing.
  if (pthread_getaffinity_np(pthread_self(), sizeof m_saved, &m_saved) != 0 || CPU_EQUAL(&m_saved, &processors)) return;
  m_widened = pthread_setaffinity_np(pthread_self(), sizeof processors, &processors) == 0;
}

ProcessAffinityScope::~ProcessAffinityScope() {
  if (m_widened) pthread_setaffinity_np(pthread_self(), sizeof m_saved, &m_saved);
}

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

uint64_t CurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

}  // namespace plat
