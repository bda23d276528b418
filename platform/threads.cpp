#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

Thread::~Thread() {
  if (m_thread.joinable()) m_thread.join();
}

bool Thread::Start(Body body, const std::string& name) {
  if (m_thread.joinable()) return false;
  m_finished->store(false, std::memory_order_release);
  auto finished = m_finished;
  auto exitCode = m_exitCode;
  m_thread = std::thread([body = std::move(body), name, finished, exitCode]() {
    if (!name.empty()) SetCurrentThreadName(name);
    *exitCode = body();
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
  int count = ProcessorCount();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor % count, &set);
  return pthread_setaffinity_np(m_thread.native_handle(), sizeof(set), &set) == 0;
}

void SetCurrentThreadName(const std::string& name) {
  // The kernel keeps 15 characters.
  std::string cut = name.substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
}

std::string CurrentThreadName() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof(buf));
  return buf;
}

bool SetCurrentThreadAffinity(int processor) {
  if (processor < 0) return false;
  int count = ProcessorCount();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor % count, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

uint64_t CurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

}  // namespace plat
