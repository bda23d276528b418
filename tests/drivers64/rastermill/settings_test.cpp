// The [rastermill] section and the option values read and set by number.
#include <string>
#include <vector>

#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::DriverSettings;

// The keys WriteConfig writes, in order.
const std::vector<std::string> kWrittenKeys = {"windowmode",
                                               "vsyncoff",
                                               "gamma",
                                               "triplebuffer",
                                               "mipmapfiltering",
                                               "texturefiltering",
                                               "envmap",
                                               "bumpmap",
                                               "illummap",
                                               "textureresolution",
                                               "texturequality",
                                               "aa_type",
                                               "aa_quality",
                                               "ps_hack",
                                               "surroundmode",
                                               "automipmap",
                                               "shaders",
                                               "maxshaderversion",
                                               "normalizenormalmaps",
                                               "fullsize_copybuffer",
                                               "doshadows",
                                               "dossao"};

// Runs ReadConfig and WriteConfig directly against an in-memory ini and log, with no driver made.
// The two functions reach the fakes through the host table set in SetUp.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_host.ini = &m_ini;
    m_host.log = &m_log;
    rastermill::SetHost(&m_host);
  }
  void TearDown() override {
    // The host table is a member of this fixture, so it is withdrawn before the fixture is
    // destroyed.
    rastermill::SetHost(nullptr);
    // The overrides live outside the fixture, so a width read by one test would otherwise still be
    // there in the next.
    rastermill::SizeOverrides() = {};
  }
  FakeIni m_ini;
  FakeLog m_log;
  DriverHostFuncs m_host{};
};

TEST_F(SettingsTest, ValuesAreClampedToTheirRangesWhenRead) {
  struct Case {
    const char* key;
    int stored;
    // A pointer to member lets one loop compare a different field for each key, as s.*c.field.
    int32_t DriverSettings::*field;
    int expected;
  };
  const Case cases[] = {
      {"gamma", 25, &DriverSettings::gamma, 19},
      {"aa_quality", 20, &DriverSettings::aaQuality, 16},
      {"textureresolution", -5, &DriverSettings::textureResolution, -1},
      {"maxshaderversion", 70000, &DriverSettings::maxShaderVersion, 65535},
      {"doshadows", -1, &DriverSettings::doShadows, 0},
      {"dossao", 5, &DriverSettings::doSsao, 1},
      {"numdynamiclights", 99, &DriverSettings::numDynamicLights, 32},
      {"do_gamma", 3, &DriverSettings::doGamma, 1},
      {"windowmode", -3, &DriverSettings::windowMode, 0},
      {"texturequality", 12345, &DriverSettings::textureQuality, 12345},  // no range
      {"mipmapfiltering", 9, &DriverSettings::mipmapFiltering, 2},
  };
  // Stored values are read only under version 3; under another one ReadConfig keeps its defaults,
  // and the clamping would go untested.
  m_ini.Set("version", 3);
  for (const Case& c : cases) m_ini.Set(c.key, c.stored);
  m_ini.Set("fullsize_copybuffer", 7);
  // Only the width is stored, so the height override must stay 0.
  m_ini.Set("xsize", 1000);
  DriverSettings s;
  rastermill::ReadConfig(s);
  for (const Case& c : cases) EXPECT_EQ(s.*c.field, c.expected) << c.key;
  EXPECT_EQ(s.fullsizeCopyBuffer, 1);
  EXPECT_EQ(rastermill::SizeOverrides().width, 1000);
  EXPECT_EQ(rastermill::SizeOverrides().height, 0);
  // Set does not add to written, so an empty list shows that reading a matching version writes
  // nothing, not even the clamped values.
  EXPECT_TRUE(m_ini.written.empty());
}

TEST_F(SettingsTest, AnotherVersionRewritesTheDefaults) {
  // Version 0 stands for an ini with no version key at all; 2 and 4 lie on either side of the
  // accepted 3.
  for (int version : {0, 2, 4}) {
    SCOPED_TRACE(version);
    // The round before left version 3 in the ini, which would make this round read the stored
    // values.
    m_ini.values.clear();
    m_ini.written.clear();
    if (version) m_ini.Set("version", version);
    m_ini.Set("gamma", 3);
    m_ini.Set("numdynamiclights", 2);
    DriverSettings s;
    rastermill::ReadConfig(s);
    EXPECT_EQ(m_ini.Int("version"), 3);
    EXPECT_EQ(s.gamma, 8);  // not read
    EXPECT_EQ(s.numDynamicLights, 10);
    // ReadConfig has already written "version", so the list starts with that key and WriteConfig
    // adds the rest after it.
    rastermill::WriteConfig(s);
    std::vector<std::string> expected = {"version"};
    expected.insert(expected.end(), kWrittenKeys.begin(), kWrittenKeys.end());
    EXPECT_EQ(m_ini.written, expected);
    EXPECT_EQ(m_ini.Int("gamma"), 8);
    EXPECT_EQ(m_ini.Int("maxshaderversion"), 65535);
    EXPECT_EQ(m_ini.Int("fullsize_copybuffer"), 1);
    // The settings hold 10, but this key is not among the written ones, so the stored 2 stays.
    EXPECT_EQ(m_ini.Int("numdynamiclights"), 2);  // never written here
  }
}

TEST_F(DriverTest, AValidDriverReadsAndWritesItsSectionAtConstructionAndDestruction) {
  m_ini.Set("version", 3);
  m_ini.Set("maxshaderversion", 70000);
  m_ini.Set("gamma", 25);
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // Option 5 does not echo the stored limit: it reads 1024 although the setting was clamped to
  // 65535.
  EXPECT_EQ(driver->GetOption(5), 1024);
  EXPECT_EQ(m_ini.Int("gamma"), 19);
  EXPECT_EQ(m_ini.Int("maxshaderversion"), 65535);
  // Construction writes the clamped values back once. With version 3 already stored, "version"
  // itself is not written.
  EXPECT_EQ(m_ini.written, kWrittenKeys);
  // Changed after the write at construction, so the 4 can reach the ini only through the write at
  // destruction, which brings the count to 2 x 22 = 44 keys.
  driver->Settings().gamma = 4;
  DestroyDriver();
  EXPECT_EQ(m_ini.Int("gamma"), 4);
  EXPECT_EQ(m_ini.written.size(), 2 * kWrittenKeys.size());
}

TEST_F(DriverTest, OptionCodesReadAndSetTheirValues) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  struct Case {
    int32_t code;
    int32_t set;
    int32_t read;
  };
  // Each row gives a code, the value set and the value then read. Some codes store what they are
  // given (11, 1500), 14 turns 5 into 1, and others ignore the call: 16 still reads 1 after 0 is
  // set. The unknown code -4 reads 0.
  const Case cases[] = {
      {0, 0, 0},    {1, 0, 0},  {2, 0, 0},  {3, 7, 0},   {9, 7, 0},  {10, -1, -1}, {11, 1500, 1500}, {12, 65, 65},
      {13, 42, 42}, {14, 5, 1}, {15, 7, 0}, {16, 0, 1},  {17, 7, 0}, {20, 0, 1},   {21, 0, 1},       {25, 9, 9},
      {26, 3, 3},   {27, 9, 0}, {-4, 9, 0}, {22, 1, 10}, {23, 0, 1}, {24, 1, 0},
  };
  for (const Case& c : cases) {
    driver->SetOption(c.code, c.set);
    EXPECT_EQ(driver->GetOption(c.code), c.read) << "code " << c.code;
  }
  // The table only shows option 14 switched on, so this checks that it can be switched off again.
  driver->SetOption(14, 0);
  EXPECT_EQ(driver->GetOption(14), 0);
  driver->SetOption(4, 0);
  EXPECT_EQ(driver->GetOption(4), 0);
  EXPECT_EQ(driver->GetOption(5), 0);  // no shaders, no shader version
  // The largest 32-bit value must not wrap to a negative number. The bound leaves room for a
  // result up to 3646 lower, so exact storage is not required.
  driver->SetOption(11, 2147483647);
  EXPECT_GT(driver->GetOption(11), 2147480000);
}

}  // namespace
}  // namespace rmtest
