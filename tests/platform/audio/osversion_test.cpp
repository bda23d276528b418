// The operating-system version the sound plug-ins read: 6.2 unless the
// environment or a test says otherwise, never the kernel's.
#include "platform/audio/osversion.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audiofixture.h"

namespace {

using namespace sndapi;

// The tests read the version through the narrow and wide calls, or hand text straight to the
// parser. The environment variable and the reported version both outlast a single test, so
// TearDown clears them to keep one test's choice out of the next.
class OSVersionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("KES_OS_VERSION");
    plat::ClearReportedOSVersion();
  }
  // A refused call comes back as "failed", so a comparison shows it as a plain text mismatch.
  static std::string Narrow() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) return "failed";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
  }
};

TEST_F(OSVersionTest, SixPointTwoByDefaultThenTheEnvironmentThenATest) {
  ::unsetenv("KES_OS_VERSION");
  EXPECT_EQ(Narrow(), "6.2.9200");

  OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof(wide);
  // Dirtied first, so the check for an empty string below proves that the call wrote the field.
  wide.szCSDVersion[0] = u'x';
  ASSERT_TRUE(GetVersionExW(&wide));
  EXPECT_EQ(wide.dwMajorVersion, 6u);
  EXPECT_EQ(wide.dwMinorVersion, 2u);
  EXPECT_EQ(wide.dwPlatformId, 2u);
  EXPECT_EQ(wide.szCSDVersion[0], u'\0');
  EXPECT_EQ(wide.wProductType, 1);
  EXPECT_EQ(wide.dwOSVersionInfoSize, sizeof(wide));

  ::setenv("KES_OS_VERSION", "5.1", 1);
  EXPECT_EQ(Narrow(), "5.1.0");
  ::setenv("KES_OS_VERSION", "6.1.7601", 1);
  EXPECT_EQ(Narrow(), "6.1.7601");
  plat::SetReportedOSVersion({10, 0, 19041});
  EXPECT_EQ(Narrow(), "10.0.19041");
  plat::ClearReportedOSVersion();
  // The variable still holds 6.1.7601, so clearing the test's version uncovers it rather than the
  // default.
  EXPECT_EQ(Narrow(), "6.1.7601");

  audiotest::AudioLogLines log;
  ::setenv("KES_OS_VERSION", "seven", 1);
  // Text that does not parse gives the default, not the last good value, and the log quotes it.
  EXPECT_EQ(Narrow(), "6.2.9200");
  EXPECT_NE(log.Text().find("seven"), std::string::npos);
}

TEST_F(OSVersionTest, ARecordOfAnUnknownSizeIsRefused) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info) - 1;
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 0u);
  EXPECT_FALSE(GetVersionExA(nullptr));
  OSVERSIONINFOW wide{};
  // The narrow record's size, which the narrow call accepts, is refused by the wide one.
  wide.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  EXPECT_FALSE(GetVersionExW(&wide));
}

// Major and minor are required, while a missing build reads as 0. 1234567890 would fit in 32 bits
// and is still refused.
TEST_F(OSVersionTest, VersionTexts) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t major, minor, build;
  } cases[] = {
      {"6.2", true, 6, 2, 0},       {"10.0.19041", true, 10, 0, 19041}, {"6", false, 0, 0, 0},
      {"6.", false, 0, 0, 0},       {"6.2.", false, 0, 0, 0},           {"6.2x", false, 0, 0, 0},
      {" 6.2", false, 0, 0, 0},     {"-6.2", false, 0, 0, 0},           {"1234567890.1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The 99s show whether a refused text left the major number untouched.
    plat::ReportedVersion v{99, 99, 99};
    EXPECT_EQ(plat::ParseOSVersionText(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v.major, c.major) << c.text;
      EXPECT_EQ(v.minor, c.minor) << c.text;
      EXPECT_EQ(v.build, c.build) << c.text;
    } else {
      EXPECT_EQ(v.major, 99u) << c.text;
    }
  }
}

}  // namespace
