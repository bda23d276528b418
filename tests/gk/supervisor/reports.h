/*
 * Swaps in an assert hook that appends the file, expression and line of a report to three parallel
 * vectors, then restores the previous hook on destruction.
 */
#pragma once
// Captures the engine assertion reports made while it lives.
#include <string>
#include <vector>

#include "gk/gkassert.h"

namespace supervisortest {

class AssertCapture {
 public:
  AssertCapture()
      : m_previous(SetAssertHook([this](const char* file, unsigned line, const char* e) {
          files.emplace_back(file);
          expressions.emplace_back(e);
          lines.push_back(line);
        })) {}
  ~AssertCapture() { SetAssertHook(m_previous); }
  AssertCapture(const AssertCapture&) = delete;
  AssertCapture& operator=(const AssertCapture&) = delete;

  std::vector<std::string> files;
  std::vector<std::string> expressions;
  std::vector<unsigned> lines;

 private:
  // Declared after the vectors, so they exist before the hook that fills them is installed.
  GKAssertHook m_previous;
};

}  // namespace supervisortest
