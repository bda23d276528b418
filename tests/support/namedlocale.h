#pragma once
// Locales a player's system or a script's os.setlocale may give the process,
// compiled for the tests: machines often have none installed, so the first
// use of each compiles it with localedef into a folder of the test process's
// own and points LOCPATH at that folder.
#include <gtest/gtest.h>

#include <string>

namespace kestest {

// "<language>.UTF-8" compiled from the sources of that language ("de_DE",
// "tr_TR"), or empty when it cannot be had here (no localedef, no locale
// sources): the caller skips.
const std::string& CompiledLocale(const std::string& language);

// A locale whose case table keeps "I" and "i" apart (Turkish): in it the C
// library's tolower('I') is 'I' and strcasecmp("I", "i") is not 0.
inline const std::string& TurkishLocaleName() { return CompiledLocale("tr_TR"); }
inline constexpr const char* kNoTurkishLocale = "no Turkish locale can be made on this machine";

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

// A test run with the process in the Turkish locale, skipped where it cannot
// be had; the process's locale is put back after it.
class InTurkishLocale : public testing::Test {
 protected:
  void SetUp() override {
    if (TurkishLocaleName().empty()) GTEST_SKIP() << kNoTurkishLocale;
    ASSERT_TRUE(m_restore.Set(TurkishLocaleName()));
  }

 private:
  ProcessLocale m_restore;
};

}  // namespace kestest
