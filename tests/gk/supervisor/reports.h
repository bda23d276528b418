#pragma once
// Captures the engine assertion reports made while it lives.
#include <string>
#include <vector>

#include "gk/gkassert.h"

namespace supervisortest {

class AssertCapture {
 public:
  AssertCapture()
      : m_previous(SetAssertHook([this](const char*, unsigned line, const char* e) {
          expressions.emplace_back(e);
          lines.push_back(line);
        })) {}
  ~AssertCapture() { SetAssertHook(m_previous); }
  AssertCapture(const AssertCapture&) = delete;
  AssertCapture& operator=(const AssertCapture&) = delete;

  std::vector<std::string> expressions;
  std::vector<unsigned> lines;

 private:
  GKAssertHook m_previous;
};

}  // namespace supervisortest
