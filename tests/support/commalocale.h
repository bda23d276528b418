#pragma once
// A locale whose decimal point is a comma ("de_DE.UTF-8"), as a player's
// system or a script's os.setlocale may give the process. Machines often have
// none installed, so the first use compiles one with localedef into a folder
// of the test process's own and points LOCPATH at it.
#include <gtest/gtest.h>

#include <string>

namespace kestest {

// The locale's name, or empty when it cannot be had here (no localedef, no
// locale sources): the caller skips.
const std::string& CommaLocaleName();

// Puts the process back in the locale it had when this was made, whatever
// a script or the test set in between.
class ProcessLocale {
 public:
  ProcessLocale();
  ~ProcessLocale();
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  // Every category of the process in the named locale, as os.setlocale with
  // one argument sets it; false when it cannot be set.
  bool Set(const std::string& name);

 private:
  std::string m_previous;
};

// A test run with the process in the comma locale, skipped where it cannot be
// had; the process's locale is put back after it.
class InCommaLocale : public testing::Test {
 protected:
  void SetUp() override {
    if (CommaLocaleName().empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
    ASSERT_TRUE(m_restore.Set(CommaLocaleName()));
  }

 private:
  ProcessLocale m_restore;
};

}  // namespace kestest
