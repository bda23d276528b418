// Building the driver object: the log, validity, and what a probe leaves.
#include <string>

#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;

// Log calls are recorded in order, so the first entry shows that the old file is removed before
// anything is written. The probe runs while the driver is built, which is why its messages are
// there without any mode having been set.
TEST_F(DriverTest, TheLogIsRemovedBeforeItsFirstLineAndValidityIsLogged) {
  CDirectX* driver = MakeDriver();
  ASSERT_FALSE(m_log.calls.empty());
  EXPECT_EQ(m_log.calls[0].what, "remove");
  EXPECT_EQ(m_log.calls[0].name, "rastermill.log");
  EXPECT_EQ(driver->IsValid(), 1) << m_log.Text();
  const std::string text = m_log.Text();
  EXPECT_NE(text.find("Setting up Mode List\n"), std::string::npos);
  // Driver type 1 is D3D_DRIVER_TYPE_HARDWARE; with a null adapter Direct3D uses the default one.
  EXPECT_NE(text.find("selectedAdapter = (nil), driverType = 1\n"), std::string::npos);
  EXPECT_NE(text.find("CreateDevice: hr = 0 (0x00000000)\n"), std::string::npos);
  EXPECT_NE(text.find("Creating swapchain\nhr = 0 (0x00000000)\n"), std::string::npos);
  EXPECT_NE(text.find("Device description: '"), std::string::npos);
  EXPECT_NE(text.find("D3D11 is valid.\n"), std::string::npos);
  // Stamped lines carry the time first, as a write of their own.
  bool stamped = false;
  // Starts at 1 because each match looks at the entry before it, which must be the time stamp
  // opening with a bracket.
  for (size_t i = 1; i < m_log.calls.size(); ++i)
    if (m_log.calls[i].text == "D3D11 is valid.\n") stamped = m_log.calls[i - 1].text.rfind("[", 0) == 0;
  EXPECT_TRUE(stamped);
  EXPECT_EQ(driver->GetVideoMemory(), 0);
  // No mode is selected until SetMode succeeds.
  EXPECT_EQ(driver->GetMode(), -1);
  EXPECT_EQ(driver->m_bits, 32);
  EXPECT_EQ(CDirectX::Current(), driver);
  DestroyDriver();
  EXPECT_EQ(CDirectX::Current(), nullptr);
}

// The 800 by 600 is the client area, so the window rectangle is checked only for its position,
// which the probe must not move.
TEST_F(DriverTest, TheProbeShowsTheWindowWithAnEightHundredBySixHundredClientArea) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  const plat::ShownWindow shown = Shown();
  EXPECT_TRUE(shown.visible);
  EXPECT_EQ(shown.ClientWidth(), 800);
  EXPECT_EQ(shown.ClientHeight(), 600);
  EXPECT_EQ(shown.windowRect.left, 100);  // where the window was
  EXPECT_EQ(shown.windowRect.top, 50);
  EXPECT_EQ(driver->m_width, 800);
  EXPECT_EQ(driver->m_height, 600);
  // No device is kept, and the window is not registered yet.
  EXPECT_EQ(driver->Device(), nullptr);
  EXPECT_TRUE(s_registrations.empty());
}

// An adapter with this description is rejected even though a device could be made. The invalid
// driver must then leave the settings alone, have an empty mode list, refuse SetMode and not
// become the current driver.
TEST_F(DriverTest, ASoftwareAdapterMakesTheDriverInvalidWithoutTouchingTheSettings) {
  // The configuration is copied and one field changed, so the rest keeps its values. It must be
  // set before MakeDriver, since building the driver runs the probe.
  kd3d11::Config config = kd3d11::GetConfig();
  config.adapterDescription = u"Software Adapter";
  kd3d11::SetConfig(config);
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 0);
  EXPECT_TRUE(m_log.Contains("Device description: 'Software Adapter'."));
  EXPECT_TRUE(m_log.Contains("D3D11 initialization failed.\n"));
  EXPECT_FALSE(m_log.Contains("D3D11 is valid."));
  EXPECT_EQ(m_ini.reads, 0);
  EXPECT_TRUE(m_ini.written.empty());
  EXPECT_EQ(driver->GetModeList()->count, 0);
  EXPECT_EQ(CDirectX::Current(), nullptr);
  EXPECT_EQ(driver->SetMode(0, "x"), 0);
  // Destruction is a second chance to write settings, so they are checked again afterwards.
  DestroyDriver();
  EXPECT_TRUE(m_ini.written.empty());
  EXPECT_TRUE(s_registrations.empty());
}

// A module without the export and a missing module are reported with the same message, and the
// first case stops before the mode list is set up.
TEST_F(DriverTest, WithoutTheFactoryEntryTheDriverIsInvalid) {
  // A "dxgi.dll" that lacks the export, as an old system would have.
  plat::RegisterBuiltinModule("dxgi.dll", std::vector<plat::ModuleSymbol>{});
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 0);
  EXPECT_TRUE(m_log.Contains("Initialization failed: could not find CreateDXGIFactory1 function.\n"));
  EXPECT_FALSE(m_log.Contains("Setting up Mode List"));
  // And with no "dxgi.dll" at all.
  DestroyDriver();
  // Without this the message of the first driver would satisfy the check on the second.
  m_log.Clear();
  ASSERT_TRUE(plat::UnregisterBuiltinModule("dxgi.dll"));
  driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 0);
  EXPECT_TRUE(m_log.Contains("Initialization failed: could not find CreateDXGIFactory1 function.\n"));
}

TEST_F(DriverTest, AFactoryThatCannotBeMadeIsLoggedWithItsCode) {
  kd3d11::Config config = kd3d11::GetConfig();
  config.factoryResult = E_OUTOFMEMORY;
  kd3d11::SetConfig(config);
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 0);
  // 0x8007000e is the E_OUTOFMEMORY set above, so the log carries the factory's own code.
  EXPECT_TRUE(m_log.Contains("Initialization failed: could not create IDXGIFactory1: 0x8007000e\n"));
}

TEST_F(DriverTest, ADeviceThatCannotBeMadeMakesTheDriverInvalid) {
  kd3d11::Config config = kd3d11::GetConfig();
  config.deviceResult = E_FAIL;
  kd3d11::SetConfig(config);
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->IsValid(), 0);
  // The same E_FAIL twice: 0x80004005 read as a signed 32-bit number is -2147467259.
  EXPECT_TRUE(m_log.Contains("CreateDevice: hr = -2147467259 (0x80004005)\n"));
  EXPECT_TRUE(m_log.Contains("D3D11 initialization failed.\n"));
}

// A first argument of 0 writes the message alone, in one call without a stamp. LogHResult makes
// two calls, the stamp and then the text.
TEST_F(DriverTest, DriverLogCutsAMessageAt255Characters) {
  rastermill::DriverLog(0, "%s", std::string(400, 'x').c_str());
  ASSERT_EQ(m_log.calls.size(), 1u);
  EXPECT_EQ(m_log.calls[0].text, std::string(255, 'x'));
  m_log.Clear();
  // The code does not fit a positive int32_t, so it is cast to a negative value; the log must
  // still print it as eight hex digits.
  rastermill::LogHResult(static_cast<int32_t>(0x887A0005u), 42, "d3dinit");
  ASSERT_EQ(m_log.calls.size(), 2u);
  EXPECT_EQ(m_log.calls[0].text.rfind("[", 0), 0u);
  EXPECT_EQ(m_log.calls[1].text, "d3dinit(42) : 0x887a0005\n");
}

// No mode has been set, so these calls have to give their fixed answers without a device.
TEST_F(DriverTest, SlotsThatDoNothingAnswerAsTheInterfaceSays) {
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->Reserved9(1, 2, 3), 1);
  EXPECT_EQ(driver->ProcessInput(0), 1);
  EXPECT_EQ(driver->ProcessCommands(), 1);
  EXPECT_EQ(driver->CreateExtraEffect(nullptr, nullptr), nullptr);
  EXPECT_EQ(driver->OnQueryNewPalette(), 0);
  EXPECT_EQ(driver->OnPaletteChanged(0), 0);
  EXPECT_EQ(driver->DriverCommand(10, nullptr, nullptr), 0);
  EXPECT_EQ(driver->DriverCommand(11, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace rmtest
