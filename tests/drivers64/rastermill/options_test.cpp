// The options table: its rows, the presets and applying a table.
#include <string>
#include <vector>

#include "tests/drivers64/rastermill/driverfixture.h"
#include "tests/drivers64/rastermill/optionrows.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::DriverSettings;

// Tests the way from settings to table and back: GetOptions builds rows from the driver's
// settings, a test changes a row's value, and SetOptions carries the table back into the settings.
// What follows from that is checked in the settings, the ini writes, the log, the callbacks and
// the swap chain. Titles, Labels and Row find things by their text, so the tests do not depend on
// row positions. Tests made with MakeDriver have no mode set and look at settings and rows, while
// those that watch the swap chain start from MakeDriverWithMode.
std::vector<std::string> Titles(const OptionTable* t) {
  std::vector<std::string> titles;
  for (int i = 0; i < t->count; ++i) titles.push_back(t->entries[i].title);
  return titles;
}

// An entry's labels carry no count here; the walk ends at the null after the last one.
std::vector<std::string> Labels(const OptionEntry& e) {
  std::vector<std::string> labels;
  for (const char** l = e.labels; *l; ++l) labels.push_back(*l);
  return labels;
}

// The pointer leads into the table itself, so writing through it edits what SetOptions will read.
// It is null for a title the table lacks, which is a normal result for "Antialiasing mode" and has
// to be checked there before use.
OptionEntry* Row(OptionTable* t, const std::string& title) {
  for (int i = 0; i < t->count; ++i)
    if (title == t->entries[i].title) return &t->entries[i];
  return nullptr;
}

// Copied from kOptionRows at start-up. That is sound because the header defines it as an inline
// variable earlier in this translation unit, so it is initialised first.
const std::vector<std::string> kRowsWithoutAntialiasing = OptionRowsWithoutAntialiasing();

TEST_F(DriverTest, TheSurroundRowDependsOnTheWindowsShape) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  driver->Settings().surroundMode = 1;
  // 5760 x 1080 is three 1920-wide screens side by side, a ratio of about 5.3 to 1; the 1920 set
  // further down gives about 1.8 to 1.
  driver->m_width = 5760;
  driver->m_height = 1080;
  OptionTable* t = driver->GetOptions();
  EXPECT_EQ(Titles(t), kRowsWithoutAntialiasing);
  EXPECT_EQ(Labels(*Row(t, "Triple Monitor Surround Gaming Mode")), (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(Row(t, "Triple Monitor Surround Gaming Mode")->value, 1);
  EXPECT_STREQ(driver->Query("Surround"), "surround");

  driver->m_width = 1920;
  // Building the table has a side effect: with the window no longer wide enough, GetOptions itself
  // puts surroundMode back to 0, without any call of SetOptions.
  t = driver->GetOptions();
  EXPECT_EQ(Labels(*Row(t, "Triple Monitor Surround Gaming Mode")), (std::vector<std::string>{"Unsupported"}));
  EXPECT_EQ(Row(t, "Triple Monitor Surround Gaming Mode")->value, 0);
  EXPECT_EQ(driver->Settings().surroundMode, 0);
  // The answer is null here, not the "unknown query" text, so a caller has to be ready for both.
  EXPECT_EQ(driver->Query("surround"), nullptr);
}

TEST_F(DriverTest, RowsShowTheSettings) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  DriverSettings& s = driver->Settings();
  s.textureResolution = 1;
  s.textureQuality = 16;
  s.vsyncOff = 0;
  s.fullsizeCopyBuffer = 0;
  s.numDynamicLights = 32;
  s.doShadows = 0;
  s.windowMode = 1;
  OptionTable* t = driver->GetOptions();
  // No mode has been set, so no resolution is selected and the row holds -1, which is not an index
  // into its labels.
  EXPECT_EQ(Row(t, "Resolution")->value, -1);
  EXPECT_EQ(Labels(*Row(t, "Resolution")),
            (std::vector<std::string>{"1024x768", "1280x720", "1280x1024", "1600x900", "1920x1080"}));
  EXPECT_EQ(Row(t, "Window mode")->value, 1);
  // This row runs against its setting: the index is 3 minus textureResolution, so 1 shows as 2 and
  // -1 would show as 4.
  EXPECT_EQ(Row(t, "Texture Resolution")->value, 2);
  EXPECT_EQ(Row(t, "Texture Depth")->value, 0);
  // The setting says "off" and the row says "on", so vsyncOff 0 is index 1.
  EXPECT_EQ(Row(t, "VSync")->value, 1);
  EXPECT_EQ(Row(t, "Ice Refraction Resolution")->value, 0);
  EXPECT_EQ(Row(t, "Dynamic Lights")->value, 3);
  EXPECT_EQ(Row(t, "Shadows (requires Dynamic Lights)")->value, 0);
  // Seven is not among the counts the row offers, so it falls back to index 0, "Disabled", though
  // the setting is not 0.
  s.numDynamicLights = 7;
  EXPECT_EQ(Row(driver->GetOptions(), "Dynamic Lights")->value, 0);
}

TEST_F(DriverTest, PresetsAreRecognisedFromTheSettings) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // The expected presets hold for this size, so it is pinned down before the cases run.
  ASSERT_EQ(driver->m_width, 800);  // the probe's size, at 32 bits
  ASSERT_EQ(driver->m_height, 600);
  struct Case {
    int32_t resolution, quality, bump, mip, filter, aa;
    uint8_t fullsize;
    int expected;
  };
  // The last three cases are each one value away from a preset and must give 0: preset 6 without
  // the full-size copy buffer, preset 5 with filtering 2, and preset 1 with texture resolution 2.
  const Case cases[] = {
      {1, 16, 0, 1, 1, 0, 0, 1},  {1, 32, 1, 2, 1, 0, 0, 2},  {0, 32, 1, 2, 2, 0, 0, 3},  {-1, 32, 1, 2, 1, 0, 0, 5},
      {-1, 32, 1, 2, 1, 1, 1, 6}, {-1, 32, 1, 2, 1, 1, 0, 0}, {-1, 32, 1, 2, 2, 0, 0, 0}, {2, 16, 0, 1, 1, 0, 0, 0},
  };
  // Each case writes all seven settings, so one driver can serve them all with nothing carried
  // over.
  for (const Case& c : cases) {
    DriverSettings& s = driver->Settings();
    s.textureResolution = c.resolution;
    s.textureQuality = c.quality;
    s.bumpMap = c.bump;
    s.mipmapFiltering = c.mip;
    s.textureFiltering = c.filter;
    s.aaType = c.aa;
    s.fullsizeCopyBuffer = c.fullsize;
    EXPECT_EQ(Row(driver->GetOptions(), "Visual Quality")->value, c.expected) << "expected preset " << c.expected;
  }
}

TEST_F(DriverTest, ChoosingAPresetSetsItsValues) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // Here aa is the expected aaQuality, whereas in the recognition test above it stands for aaType.
  struct Expect {
    int32_t resolution, quality, bump, mip, filter, aa;
    uint8_t fullsize;
  };
  // The filtering is capped at 1 after the preset.
  const Expect presets[7] = {{},
                             {2, 16, 0, 1, 1, 0, 0},
                             {1, 32, 1, 2, 1, 0, 0},
                             {0, 32, 1, 2, 1, 0, 0},
                             {0, 32, 1, 2, 1, 0, 0},
                             {-1, 32, 1, 2, 1, 0, 0},
                             {-1, 32, 1, 2, 1, 4, 1}};
  // Presets count from 1; the empty entry at index 0 only makes the array line up with them.
  for (int preset = 1; preset <= 6; ++preset) {
    SCOPED_TRACE(preset);
    // Both are set to values that no preset leaves behind, on every pass, so the checks for aaType
    // 0 and envMap 1 cannot pass on what the pass before left.
    driver->Settings().aaType = 3;
    driver->Settings().envMap = 0;
    OptionTable* t = driver->GetOptions();
    Row(t, "Visual Quality")->value = preset;
    driver->SetOptions(t);
    const DriverSettings& s = driver->Settings();
    const Expect& e = presets[preset];
    EXPECT_EQ(s.textureResolution, e.resolution);
    EXPECT_EQ(s.textureQuality, e.quality);
    EXPECT_EQ(s.bumpMap, e.bump);
    EXPECT_EQ(s.mipmapFiltering, e.mip);
    EXPECT_EQ(s.textureFiltering, e.filter);
    EXPECT_EQ(s.aaQuality, e.aa);
    EXPECT_EQ(s.fullsizeCopyBuffer, e.fullsize);
    EXPECT_EQ(s.envMap, 1);
    EXPECT_EQ(s.illumMap, 1);
    EXPECT_EQ(s.aaType, 0);
    EXPECT_EQ(driver->GetMode(), -1);  // no 800x600 mode to go to
  }
}

TEST_F(DriverTest, DynamicLightsDisabledTurnsShadowsOffAndIsWrittenAtOnce) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // Starts at 1 so that its being cleared along with the shadows can be seen.
  driver->Settings().doSsao = 1;
  m_ini.written.clear();
  OptionTable* t = driver->GetOptions();
  Row(t, "Dynamic Lights")->value = 0;
  // The table asks for shadows together with no lights; the lights decide, and the shadows come
  // out as 0.
  Row(t, "Shadows (requires Dynamic Lights)")->value = 1;
  driver->SetOptions(t);
  EXPECT_EQ(driver->Settings().numDynamicLights, 0);
  EXPECT_EQ(driver->Settings().doShadows, 0);
  EXPECT_EQ(driver->Settings().doSsao, 0);
  // Only the light count is written at this point; the shadows change in the settings without a
  // write of their own.
  EXPECT_EQ(m_ini.written, std::vector<std::string>{"numdynamiclights"});
  EXPECT_EQ(m_ini.Int("numdynamiclights"), 0);
  // A label index beyond the list changes nothing.
  t = driver->GetOptions();
  Row(t, "Dynamic Lights")->value = 9;
  driver->SetOptions(t);
  EXPECT_EQ(driver->Settings().numDynamicLights, 0);
}

// Each row's labels, chosen one by one from another setting, give the
// setting their label names: "Very Low" is the most reduced texture size (3)
// and "Very High" none (-1); VSync "On" is vsyncoff 0; "Window" is windowmode
// 1.
TEST_F(DriverTest, EachRowsChoiceIsReadBackIntoItsSetting) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  struct Case {
    const char* row;
    int32_t value;
    // A pointer to member lets one loop set and read whichever setting the case names.
    int32_t DriverSettings::*setting;
    // The starting value differs from the expected one in every case, so a choice that was ignored
    // would fail.
    int32_t from, expected;
  };
  const Case cases[] = {
      {"Texture Resolution", 0, &DriverSettings::textureResolution, -1, 3},
      {"Texture Resolution", 1, &DriverSettings::textureResolution, 3, 2},
      {"Texture Resolution", 2, &DriverSettings::textureResolution, -1, 1},
      {"Texture Resolution", 3, &DriverSettings::textureResolution, 3, 0},
      {"Texture Resolution", 4, &DriverSettings::textureResolution, 3, -1},
      {"VSync", 0, &DriverSettings::vsyncOff, 0, 1},
      {"VSync", 1, &DriverSettings::vsyncOff, 1, 0},
      {"Window mode", 0, &DriverSettings::windowMode, 1, 0},
      {"Window mode", 1, &DriverSettings::windowMode, 0, 1},
      {"Texture Depth", 0, &DriverSettings::textureQuality, 32, 16},
      {"Texture Depth", 1, &DriverSettings::textureQuality, 16, 32},
      {"Dynamic Lights", 1, &DriverSettings::numDynamicLights, 10, 2},
      {"Dynamic Lights", 3, &DriverSettings::numDynamicLights, 2, 32},
      {"Shadows (requires Dynamic Lights)", 0, &DriverSettings::doShadows, 1, 0},
      {"Shadows (requires Dynamic Lights)", 1, &DriverSettings::doShadows, 0, 1},
  };
  // The cases share one driver, and their order matters: the last "Dynamic Lights" case leaves 32
  // lights, which the shadow cases need, since choosing shadows with the lights disabled turns
  // them off again.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value));
    driver->Settings().*c.setting = c.from;
    OptionTable* t = driver->GetOptions();
    ASSERT_NE(Row(t, c.row), nullptr);
    Row(t, c.row)->value = c.value;
    driver->SetOptions(t);
    EXPECT_EQ(driver->Settings().*c.setting, c.expected);
    // A fresh table must show the chosen index again, which checks the two directions against each
    // other.
    EXPECT_EQ(Row(driver->GetOptions(), c.row)->value, c.value);
  }
}

// Both callbacks append to one string, so their order can be compared as well as their number. The
// lambdas capture nothing and reach it through the user pointer.
struct CallbackLog {
  std::string calls;
};

TEST_F(DriverTest, AReloadCallsTheResetAndThenTheReloadedCallback) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  CallbackLog order;
  driver->SetDeviceResetCallback([](void* user) { static_cast<CallbackLog*>(user)->calls += "reset;"; }, &order);
  driver->SetResourcesReloadedCallback([](void* user) { static_cast<CallbackLog*>(user)->calls += "reloaded;"; },
                                       &order);
  m_log.Clear();
  OptionTable* t = driver->GetOptions();
  // Index 0 is 16 bits. The change of depth is what sets off the reload.
  Row(t, "Texture Depth")->value = 0;
  driver->SetOptions(t);
  EXPECT_EQ(order.calls, "reset;reloaded;");
  EXPECT_EQ(driver->Settings().textureQuality, 16);
  const std::string text = m_log.Text();
  EXPECT_NE(text.find("Reloading base shaders..."), std::string::npos);
  // A shader that cannot be loaded does not end the reload: the textures follow, and the reloaded
  // callback still runs.
  EXPECT_NE(text.find("Error: Failed to load simplevs_2d shader.\n"), std::string::npos);
  EXPECT_NE(text.find("done.\nReloading Textures...done.\n"), std::string::npos);
}

// The settings behind the table's rows, but the filtering, which the table
// caps.
std::vector<int32_t> RowSettings(const DriverSettings& s) {
  // All fields are widened to int32_t, the one-byte fullsizeCopyBuffer among them, so one
  // comparison covers the fifteen settings.
  return {
      s.windowMode,       s.vsyncOff,  s.aaType,          s.aaQuality,         s.surroundMode,   s.envMap,
      s.bumpMap,          s.illumMap,  s.mipmapFiltering, s.textureResolution, s.textureQuality, s.fullsizeCopyBuffer,
      s.numDynamicLights, s.doShadows, s.doSsao};
}

// The table exactly as GetOptions gave it changes nothing but the filtering
// cap and touches nothing of the device, whatever settings the rows show. A
// row may show several settings by one label: "Off" for one sample asked as
// 0 or as 1 and for a count the device does not offer, "16 bit" for any
// depth but 32, "Disabled" for a light count the list lacks; and shadows
// left "On" with the lights left "Disabled" stay as they were.
TEST_F(DriverTest, TheTableAsGivenChangesOnlyTheFilteringCap) {
  struct Case {
    const char* what;
    std::vector<UINT> sampleCounts;
    std::vector<std::pair<const char*, int>> config;
    const char* antialiasing;  // the row's label; null: no row
  };
  const Case cases[] = {
      {"no two-sample mode", {1, 4}, {}, nullptr},
      {"two samples offered, one asked as 0", {1, 2, 4}, {}, "Off"},
      {"one sample asked as 1", {1, 2, 4}, {{"aa_quality", 1}}, "Off"},
      {"four samples", {1, 2, 4}, {{"aa_quality", 4}}, "4x"},
      {"an antialiasing type of 1", {1, 2, 4}, {{"aa_type", 1}}, "Off"},
      {"eight samples, not offered", {1, 2, 4}, {{"aa_quality", 8}}, "Off"},
      {"a depth of 24 bits, five lights", {1, 2, 4}, {{"texturequality", 24}, {"numdynamiclights", 5}}, "Off"},
      {"no lights, yet shadows and ambient occlusion",
       {1, 2, 4},
       {{"numdynamiclights", 0}, {"doshadows", 1}, {"dossao", 1}},
       "Off"},
      {"a window without sync, at the second resolution",
       {1, 2},
       {{"windowmode", 1}, {"vsyncoff", 0}, {"textureresolution", 2}, {"fullsize_copybuffer", 0}},
       "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old driver goes first, then the ini values and sample counts are replaced, and only then
    // is the next driver made, so that it starts from this case alone.
    DestroyDriver();
    m_ini.values.clear();
    m_log.Clear();
    kd3d11::Config config = kd3d11::GetConfig();
    config.msaaCounts = c.sampleCounts;
    kd3d11::SetConfig(config);
    m_ini.Set("version", 3);
    for (const auto& [key, value] : c.config) m_ini.Set(key, value);
    CDirectX* driver = MakeDriverWithMode(0);
    ASSERT_NE(driver->SwapChain(), nullptr);
    CallbackLog order;
    driver->SetDeviceResetCallback([](void* user) { static_cast<CallbackLog*>(user)->calls += "reset;"; }, &order);
    // This must be a copy: Settings() gives a reference, and through it "before" would change
    // along with "after".
    const DriverSettings before = driver->Settings();
    // Without a start at 2 the cap to 1 would not show.
    ASSERT_EQ(before.textureFiltering, 2);
    OptionTable* t = driver->GetOptions();
    const OptionEntry* aa = Row(t, "Antialiasing mode");
    ASSERT_EQ(aa != nullptr, c.antialiasing != nullptr);
    if (aa) {
      EXPECT_STREQ(aa->labels[aa->value], c.antialiasing);
    }
    m_ini.written.clear();
    kd3d11::ClearTrace();
    // Tracing covers SetOptions alone, so the calls that made the device and swap chain are not
    // counted.
    kd3d11::EnableTrace(true);
    driver->SetOptions(t);
    kd3d11::EnableTrace(false);
    const DriverSettings& after = driver->Settings();
    EXPECT_EQ(after.textureFiltering, 1);
    EXPECT_EQ(RowSettings(after), RowSettings(before));
    EXPECT_EQ(driver->GetMode(), 0);
    EXPECT_EQ(order.calls, "");
    EXPECT_TRUE(m_ini.written.empty());
    for (const char* call : {"CreateSwapChain", "ResizeTarget", "SetFullscreenState"})
      EXPECT_EQ(kd3d11::TraceCount(call), 0u) << call;
    EXPECT_FALSE(m_log.Contains("SetOptions:")) << m_log.Text();
  }
}

TEST_F(DriverTest, TheHighestPresetAsksForFourSamples) {
  kd3d11::Config config = kd3d11::GetConfig();
  config.msaaCounts = {1, 2, 4};
  kd3d11::SetConfig(config);
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  CDirectX* driver = MakeDriverWithMode(0);
  OptionTable* t = driver->GetOptions();
  OptionEntry* aa = Row(t, "Antialiasing mode");
  ASSERT_NE(aa, nullptr);
  EXPECT_EQ(Labels(*aa), (std::vector<std::string>{"Off", "2x", "4x"}));
  EXPECT_EQ(aa->value, 0);
  // The antialiasing row in this same table still says "Off". The preset wins over it, and four
  // samples come out.
  Row(t, "Visual Quality")->value = 6;
  driver->SetOptions(t);
  EXPECT_EQ(driver->Settings().aaQuality, 4);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 4u);
  // The rasterizer states follow the sample count.
  ASSERT_NE(driver->States().Rasterizer(0), nullptr);
  D3D11_RASTERIZER_DESC rasterizer{};
  driver->States().Rasterizer(0)->GetDesc(&rasterizer);
  EXPECT_TRUE(rasterizer.MultisampleEnable);
  ASSERT_NE(driver->SwapChain(), nullptr);
  EXPECT_TRUE(m_log.Contains("SetOptions: changed AA modes; CreateSwapChain hr = 0 (0x00000000)\n"));
  t = driver->GetOptions();
  aa = Row(t, "Antialiasing mode");
  ASSERT_NE(aa, nullptr);
  EXPECT_STREQ(aa->labels[aa->value], "4x");
  // The new swap chain draws.
  driver->SetClearColor(0, 0, 1, 1);
  EXPECT_EQ(driver->Clear(kClearColour), 1);
  EXPECT_EQ(driver->Present(), 1);
}

// "Off" is one sample however it is asked for: the row's "Off" asks as 1, a
// preset without antialiasing as 0. Either takes the swap chain back to one
// sample, and going from one to the other re-creates nothing.
TEST_F(DriverTest, AntialiasingOffIsOneSampleWhicheverWayItIsAsked) {
  kd3d11::Config config = kd3d11::GetConfig();
  config.msaaCounts = {1, 2, 4};
  kd3d11::SetConfig(config);
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_NE(driver->SwapChain(), nullptr);
  // The trace is cleared for each choice, so a count read afterwards belongs to the latest
  // SetOptions only.
  const auto choose = [&](const char* row, int32_t value) {
    OptionTable* t = driver->GetOptions();
    ASSERT_NE(Row(t, row), nullptr) << row;
    Row(t, row)->value = value;
    kd3d11::ClearTrace();
    kd3d11::EnableTrace(true);
    driver->SetOptions(t);
    kd3d11::EnableTrace(false);
  };
  const auto shown = [&] {
    const OptionEntry* aa = Row(driver->GetOptions(), "Antialiasing mode");
    return aa ? std::string(aa->labels[aa->value]) : std::string("no row");
  };
  // "Highest" is four samples; "Higher" (preset 5) asks for none.
  choose("Visual Quality", 6);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 4u);
  choose("Visual Quality", 5);
  EXPECT_EQ(driver->Settings().aaQuality, 0);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 1u);
  EXPECT_EQ(shown(), "Off");
  // Two samples from the row, then the row's "Off".
  choose("Antialiasing mode", 1);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 2u);
  choose("Antialiasing mode", 0);
  EXPECT_EQ(driver->Settings().aaQuality, 1);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 1u);
  EXPECT_EQ(shown(), "Off");
  // From the row's "Off" to the preset's: the same one sample.
  choose("Visual Quality", 5);
  EXPECT_EQ(driver->Settings().aaQuality, 0);
  // aaQuality went from 1 to 0, but both mean one sample, so the swap chain is kept.
  EXPECT_EQ(kd3d11::TraceCount("CreateSwapChain"), 0u);
  EXPECT_EQ(driver->SwapChainDesc().SampleDesc.Count, 1u);
  // The swap chain still draws.
  driver->SetClearColor(0, 1, 0, 1);
  EXPECT_EQ(driver->Clear(kClearColour), 1);
  EXPECT_EQ(driver->Present(), 1);
}

TEST_F(DriverTest, AHeadMountedDisplaysAdapterHidesTheWindowRows) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // Set after the driver was made, so finding 2 in the settings below shows that SetOption leads
  // to the value being read again.
  m_ini.Set("numdynamiclights", 2);
  driver->SetOption(16, 1);  // the low part of the adapter's LUID
  EXPECT_TRUE(rastermill::HmdMode());
  EXPECT_TRUE(m_log.Contains("Found HMD adapter device id: "));
  EXPECT_TRUE(m_log.Contains("Using adapter 0 for HMD.\n"));
  EXPECT_EQ(driver->Settings().windowMode, 1);
  EXPECT_EQ(driver->Settings().numDynamicLights, 2);
  const std::vector<std::string> titles = Titles(driver->GetOptions());
  for (const char* hidden : {"Window mode", "Antialiasing mode", "VSync"})
    EXPECT_EQ(std::count(titles.begin(), titles.end(), hidden), 0) << hidden;
  // The full list has eleven rows, and the three hidden ones leave eight.
  EXPECT_EQ(titles.size(), 8u);
}

}  // namespace
}  // namespace rmtest
