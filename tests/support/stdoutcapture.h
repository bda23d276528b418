#pragma once
// Standard output held back while it lives, as GoogleTest's capture holds
// it, but ended on every way out of the scope: an assertion that returns
// early leaves no capture open to abort the next one ("Only one stdout
// capturer can exist at a time"), and a test that failed meanwhile shows
// what was held back, its own failure messages among it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kestest {

class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    if (!m_open) return;
    const std::string held = testing::internal::GetCapturedStdout();
    if (testing::Test::HasFailure()) std::fputs(held.c_str(), stdout);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // What was written since it began; the capture ends.
  std::string Take() {
    m_open = false;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool m_open = true;
};

}  // namespace kestest
