#pragma once
// A locale whose decimal point is a comma ("de_DE.UTF-8"), as a player's
// system or a script's os.setlocale may give the process, compiled for the
// tests as namedlocale.h makes locales.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/namedlocale.h"

namespace kestest {

// The locale's name, or empty when it cannot be had here: the caller skips.
const std::string& CommaLocaleName();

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
