#pragma once
// Fixtures shared by the network tests: a console log sink that keeps the
// lines, and a catcher of assertion reports.
#include <mutex>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkassert.h"

namespace nettest {

// Installs itself as the console log for its lifetime; lines come without
// the time stamp. Lines may arrive from other threads.
class LogCapture : public GameLog {
 public:
  explicit LogCapture(int verbosity = 0) : m_oldLog(g_game_log), m_oldVerbosity(g_log_verbosity) {
    g_game_log = this;
    g_log_verbosity = verbosity;
  }
  ~LogCapture() override {
    g_game_log = m_oldLog;
    g_log_verbosity = m_oldVerbosity;
  }
  void Write(const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.emplace_back(text ? text : "");
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }

 private:
  GameLog* m_oldLog;
  int32_t m_oldVerbosity;
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// Collects the expressions of the assertion reports made while it lives.
class AssertCatcher {
 public:
  AssertCatcher() {
    m_old = SetAssertHook([this](const char*, unsigned, const char* expr) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_reports.emplace_back(expr ? expr : "");
    });
  }
  ~AssertCatcher() { SetAssertHook(std::move(m_old)); }
  std::vector<std::string> Reports() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
  }

 private:
  GKAssertHook m_old;
  mutable std::mutex m_lock;
  std::vector<std::string> m_reports;
};

}  // namespace nettest
