// The video options a script hands back through gkinterface.SetVideoOptions,
// applied by this driver: a choice outside a row's labels (a table too short,
// empty, or holding a number no label has) leaves the setting behind that row
// as it was, in the driver and in config.ini, and the log says so once.
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "client/screens/optionlists.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "lua/luastate.h"
#include "tests/drivers64/rastermill/driverfixture.h"
#include "tests/drivers64/rastermill/optionrows.h"
#include "tests/lua/callresults.h"
#include "tests/support/capturedlog.h"

namespace rmtest {
namespace {

class ScriptVideoOptions : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The detail preset that follows the driver's options then keeps the
    // glow as it is, and builds nothing on the device.
    m_glowQuality = g_glow_quality;
    g_glow_quality = 1;
    L = InitLua();
    RegisterDriverScriptFunctions(L);
  }
  void TearDown() override {
    if (L) ShutdownLua(L);
    g_supervisor = nullptr;
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_background_settings = BackgroundSettings{};
    g_glow_quality = m_glowQuality;
    DriverTest::TearDown();
  }
  // The rows' titles and choices as the driver shows them now.
  std::vector<std::pair<std::string, int32_t>> Rows() {
    std::vector<std::pair<std::string, int32_t>> rows;
    OptionTable* t = m_driver->GetOptions();
    for (int i = 0; i < t->count; ++i) rows.emplace_back(t->entries[i].title, t->entries[i].value);
    return rows;
  }

  lua_State* L = nullptr;
  int32_t m_glowQuality = g_glow_quality;
};

TEST_F(ScriptVideoOptions, AChoiceOutsideARowsLabelsLeavesItsSettingAsItWas) {
  // The rows, in order: Visual Quality, Resolution, Triple Monitor Surround
  // Gaming Mode, Window mode, Antialiasing mode (Off, 2x, 4x), Texture
  // Resolution, Texture Depth, VSync, Ice Refraction Resolution, Dynamic
  // Lights, Shadows. Lua counts choices from 1.
  const std::vector<std::string>& titles = kOptionRows;
  struct Case {
    const char* what;
    const char* table;
    std::vector<int> outside;                          // rows (0-based) said to be left as they were
    std::vector<std::pair<int, int32_t>> chosen;       // rows that take a choice (0-based row, 0-based choice)
    std::vector<std::pair<const char*, int>> changed;  // config.ini keys that change, and to what
  };
  const Case cases[] = {
      {"empty", "{}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}},
      {"short", "{1, 1, 1}", {3, 4, 5, 6, 7, 8, 9, 10}, {}, {}},
      {"past every row's labels", "{8, 99, 3, 3, 4, 6, 3, 3, 3, 5, 3}", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}},
      {"below them, and not numbers",
       "{0, -1, 'x', {}, -7, 0, 0.5, false, 'On', -2, 1e10}",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {},
       {}},
      // Choices within the labels are taken as they are.
      {"some within",
       "{1, 1, 1, 2, 0, 3, 9}",
       {4, 6, 7, 8, 9, 10},
       {{3, 1}, {5, 2}},
       {{"windowmode", 1}, {"textureresolution", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyDriver();
    m_ini.values.clear();
    kd3d11::Config config = kd3d11::GetConfig();
    config.msaaCounts = {1, 2, 4};
    kd3d11::SetConfig(config);
    // Settings other than the defaults wherever a row shows them, and the
    // filtering at the cap every table of options brings it to.
    const std::pair<const char*, int> start[] = {{"version", 3},
                                                 {"windowmode", 0},
                                                 {"aa_quality", 4},
                                                 {"textureresolution", 0},
                                                 {"texturequality", 16},
                                                 {"vsyncoff", 1},
                                                 {"fullsize_copybuffer", 0},
                                                 {"numdynamiclights", 2},
                                                 {"doshadows", 0},
                                                 {"texturefiltering", 1},
                                                 {"dossao", 1}};
    for (const auto& [key, value] : start) m_ini.Set(key, value);
    MakeDriverWithMode(0);
    ASSERT_NE(m_driver->SwapChain(), nullptr);
    Supervisor supervisor;
    supervisor.SetGraphicsDriver(m_driver.get());
    g_supervisor = &supervisor;
    const auto before = Rows();
    ASSERT_EQ(before.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) ASSERT_EQ(before[i].first, titles[i]);
    const auto configBefore = m_ini.values;

    kestest::CapturedLog log;
    EXPECT_EQ(luatest::CallResults(L, std::string("gkinterface.SetVideoOptions(") + c.table + ", true)"), "(none)");
    const auto after = Rows();
    ASSERT_EQ(after.size(), before.size());
    for (int row : c.outside) EXPECT_EQ(after[size_t(row)].second, before[size_t(row)].second) << titles[size_t(row)];
    for (const auto& [row, choice] : c.chosen) EXPECT_EQ(after[size_t(row)].second, choice) << titles[size_t(row)];

    // One line names every row left as it was; none when there is none.
    size_t lines = 0;
    for (size_t at = log.text.find('\n'); at != std::string::npos; at = log.text.find('\n', at + 1)) ++lines;
    std::string expected;
    if (!c.outside.empty()) {
      expected = "SetVideoOptions: no such choice, left as it was:";
      for (size_t i = 0; i < c.outside.size(); ++i)
        expected += std::string(i ? ", " : " ") + "\"" + titles[size_t(c.outside[i])] + "\"";
      expected += "\n";
    }
    EXPECT_EQ(log.text.find("SetVideoOptions"), log.text.rfind("SetVideoOptions")) << log.text;
    EXPECT_NE(log.text.find(expected), std::string::npos) << log.text;
    if (c.outside.empty()) {
      EXPECT_EQ(log.text.find("SetVideoOptions"), std::string::npos) << log.text;
    }

    // config.ini as the driver leaves it.
    g_supervisor = nullptr;
    DestroyDriver();
    auto configExpected = configBefore;
    for (const auto& [key, value] : c.changed) configExpected[FakeIni::Key("rastermill", key)] = std::to_string(value);
    EXPECT_EQ(m_ini.values, configExpected);
  }
}

}  // namespace
}  // namespace rmtest
