// Display modes, setting a mode, registering with the window, and queries.
#include <string>
#include <vector>

#include "drivers64/rastermill/modelists.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;

// Checks which display modes the driver offers, and what the driver, its window and its log show
// as a mode is set, closed or refused. Mode builds raw DXGI records for the filter's own test; the
// other tests go through the DriverTest fixture, which holds the output's modes, the ini values,
// the log and the list of registration messages. Output modes and ini values are put in place
// before the driver is made. MakeDriver leaves no mode set, while MakeDriverWithMode also sets
// one, and CloseDisplay takes the driver back to having none.
DXGI_MODE_DESC Mode(UINT w, UINT h, UINT num = 60, UINT den = 1, DXGI_FORMAT f = DXGI_FORMAT_B8G8R8A8_UNORM) {
  return {w, h, {num, den}, f, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
}

// Copies the labels into strings, so that a whole list compares by text and not by pointer.
std::vector<std::string> LabelsOf(const ModeList& list) {
  std::vector<std::string> labels;
  for (int i = 0; i < list.count; ++i) labels.push_back(list.labels[i]);
  return labels;
}

TEST(ModeFilter, KeepsOneRecordPerSizeOfAtLeast1024By600) {
  // Three records are too small or of another format: 800x600 fails on width, 1024x576 on height
  // alone, and 1600x900 is large enough but R8G8B8A8. Two sizes come twice, so eight records leave
  // three.
  std::vector<DXGI_MODE_DESC> modes = {
      Mode(1920, 1080, 60000, 1000),
      Mode(800, 600),
      Mode(1024, 576),
      Mode(1920, 1080, 59940, 1000),
      Mode(1280, 720),
      Mode(1024, 768, 75, 1),
      Mode(1024, 768, 60, 0),
      Mode(1600, 900, 60, 1, DXGI_FORMAT_R8G8B8A8_UNORM),
  };
  // Sorting brings equal sizes together with the lower rate in front, and that is the record kept:
  // 59940/1000 is 59.94 and goes before 60000/1000.
  std::stable_sort(modes.begin(), modes.end(), rastermill::CompareModes);
  const std::vector<DXGI_MODE_DESC> kept = rastermill::FilterModes(modes);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].Width, 1024u);
  EXPECT_EQ(kept[0].Height, 768u);
  // A rate of 60/0 has no quotient, yet it must still take a fixed place before 75/1.
  EXPECT_EQ(kept[0].RefreshRate.Denominator, 0u);  // the lower rate sorts first
  EXPECT_EQ(kept[1].Width, 1280u);
  EXPECT_EQ(kept[2].Width, 1920u);
  EXPECT_EQ(kept[2].RefreshRate.Numerator, 59940u);
}

TEST_F(DriverTest, TheModeListHasTheOutputsSizesAsLabelsAndRecords) {
  SetOutputModes({{1920, 1080}, {800, 600}, {1280, 720}, {1024, 768}, {1024, 576}});
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  const ModeList* list = driver->GetModeList();
  EXPECT_STREQ(list->description, "Rastermill GKGL driver");
  EXPECT_EQ(LabelsOf(*list), (std::vector<std::string>{"1024x768", "1280x720", "1920x1080"}));
  // A null follows the last label, so the labels can be walked without the count.
  EXPECT_EQ(list->labels[list->count], nullptr);
  for (int i = 0; i < list->count; ++i) {
    EXPECT_EQ(list->modes[i].bitsPerPixel, 32u);
    EXPECT_EQ(list->modes[i].flags, 2);
    EXPECT_EQ(list->modes[i].reserved, 0u);
  }
  EXPECT_EQ(list->modes[2].width, 1920u);
  EXPECT_EQ(list->modes[2].height, 1080u);
  EXPECT_TRUE(m_log.Contains("1024x768: format = 87, s1=0, s2=1, n=60, d=1\n"));
}

TEST_F(DriverTest, AnOutputWithoutLargeModesGivesAnEmptyListAndSetModeFails) {
  SetOutputModes({{800, 600}, {1024, 576}});
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  EXPECT_EQ(driver->GetModeList()->count, 0);
  // With a count of 0 even mode 0 is out of range, although the driver itself is valid.
  EXPECT_EQ(driver->SetMode(0, "x"), 0);
  EXPECT_TRUE(m_log.Contains("SetMode failed: modenum = 0.\n"));
  // The mode number is checked before the window is told anything, so a refused call leaves no
  // registration to undo.
  EXPECT_TRUE(s_registrations.empty());
}

TEST_F(DriverTest, SetModeOutOfRangeLogsAndAnswersZero) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  const int32_t count = driver->GetModeList()->count;
  // The values are one below the range, the first index past its end, and one well past it.
  for (int32_t mode : {-1, count, count + 7}) {
    // Clearing here lets the comparison with the full text prove that the refusal logs this one
    // line and nothing else.
    m_log.Clear();
    EXPECT_EQ(driver->SetMode(mode, "x"), 0);
    EXPECT_EQ(m_log.Text(), "SetMode failed: modenum = " + std::to_string(mode) + ".\n");
  }
  EXPECT_EQ(driver->GetMode(), -1);
  EXPECT_TRUE(s_registrations.empty());
}

TEST_F(DriverTest, ADriverWithAModeIsRegisteredWithItsWindowUntilItCloses) {
  CDirectX* driver = MakeDriverWithMode(1);
  const auto self = reinterpret_cast<intptr_t>(driver);
  ASSERT_EQ(s_registrations.size(), 1u);
  EXPECT_EQ(s_registrations[0].message, 0x1411u);
  // The registration carries the driver's own address as an integer.
  EXPECT_EQ(s_registrations[0].driver, self);
  EXPECT_EQ(driver->GetMode(), 1);
  EXPECT_EQ(driver->IsReady(), 1);
  EXPECT_EQ(plat::WindowCaption(m_window), "Kessaran Online");
  EXPECT_TRUE(m_log.Contains("SetMode(1, \"Kessaran Online\");\n"));
  EXPECT_TRUE(m_log.Contains("unknown query\n"));
  EXPECT_TRUE(m_log.Contains("Initializing Device Objects..."));
  EXPECT_TRUE(m_log.Contains("\nsuccess.\nRestoring Device Objects...\n"));
  EXPECT_TRUE(OnlyEmptySlotsFailedToLoad(m_log)) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("Restoring Device Objects...\n"));
  EXPECT_TRUE(m_log.Contains("success.\nReloading Textures...done.\n"));
  EXPECT_TRUE(m_log.Contains("Feature Level Supported = b000\n"));
  EXPECT_TRUE(m_log.Contains("msaa 31 count = "));
  EXPECT_STREQ(driver->GetShaderExtension(), ".hlsl11");

  // Closing sends the second message and gives up the device, but the driver object lives on:
  // drawing calls then answer 0, and a new mode can be set.
  driver->CloseDisplay();
  ASSERT_EQ(s_registrations.size(), 2u);
  EXPECT_EQ(s_registrations[1].message, 0x1410u);
  EXPECT_EQ(driver->GetMode(), -1);
  EXPECT_EQ(driver->Device(), nullptr);
  EXPECT_EQ(driver->Present(), 0);
  EXPECT_EQ(driver->BeginScene(), 0);

  // Again, and this time the destructor closes it.
  EXPECT_EQ(driver->SetMode(0, "again"), 1);
  DestroyDriver();
  // Two messages for each of the two modes: 0x1411 as it is set and 0x1410 as it is closed.
  ASSERT_EQ(s_registrations.size(), 4u);
  EXPECT_EQ(s_registrations[2].message, 0x1411u);
  EXPECT_EQ(s_registrations[3].message, 0x1410u);
}

TEST_F(DriverTest, AFailedSetModeUnregistersAndLeavesTheDriverUsable) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // The first pass makes the swap chain fail, the second the device.
  for (int failure = 0; failure < 2; ++failure) {
    SCOPED_TRACE(failure);
    kd3d11::Config config = kd3d11::GetConfig();
    (failure == 0 ? config.swapChainResult : config.deviceResult) = DXGI_ERROR_UNSUPPORTED;
    kd3d11::SetConfig(config);
    s_registrations.clear();
    m_log.Clear();
    EXPECT_EQ(driver->SetMode(0, "x"), 0);
    // Registration comes before the device is made, so a failure later on has to be followed by
    // the closing message.
    ASSERT_EQ(s_registrations.size(), 2u);
    EXPECT_EQ(s_registrations[0].message, 0x1411u);
    EXPECT_EQ(s_registrations[1].message, 0x1410u);
    if (failure == 0) {
      // No swap chain: the device is made, then given up.
      EXPECT_TRUE(m_log.Contains("Failed to create swap chain!\n"));
      // This is DXGI_ERROR_INVALID_CALL, not the DXGI_ERROR_UNSUPPORTED configured above; only a
      // device failure logs the configured code, 0x887a0004.
      EXPECT_TRUE(m_log.Contains("failed: errorcode = 0x887a0001.\n")) << m_log.Text();
    } else {
      EXPECT_TRUE(m_log.Contains("failed: errorcode = 0x887a0004.\n")) << m_log.Text();
    }
    EXPECT_TRUE(m_log.Contains("d3dinit("));
    EXPECT_EQ(driver->Device(), nullptr);
    EXPECT_EQ(driver->SwapChain(), nullptr);
    EXPECT_EQ(driver->IsReady(), 0);
    EXPECT_EQ(driver->BeginScene(), 0);
    EXPECT_EQ(driver->Clear(kClearColour), 0);

    // The same driver object must now succeed, which shows that the failure left nothing behind.
    kd3d11::ResetConfig();
    EXPECT_EQ(driver->SetMode(0, "x"), 1);
    EXPECT_EQ(driver->Present(), 1);
    driver->CloseDisplay();
  }
}

TEST_F(DriverTest, QueryKeywordsMatchInAnyCase) {
  CDirectX* driver = MakeDriverWithMode(0);
  const std::string renderer = driver->Query("GL_RENDERER");
  EXPECT_FALSE(renderer.empty());
  EXPECT_EQ(std::string(driver->Query("hardwaredesc")), renderer);
  EXPECT_EQ(std::string(driver->Query("HardwareDesc")), renderer);
  EXPECT_EQ(std::string(driver->Query("gl_renderer")), renderer);
  // Pointer queries return the address itself in the guise of a string, so it may be compared but
  // not read as text.
  EXPECT_EQ(reinterpret_cast<const void*>(driver->Query("DevicePointer")), driver->Device());
  EXPECT_EQ(reinterpret_cast<const void*>(driver->Query("devicecontextpointer")), driver->Context());
  EXPECT_EQ(reinterpret_cast<const void*>(driver->Query("SWAPCHAINPOINTER")), driver->SwapChain());
  EXPECT_NE(driver->Query("rendertargetviewpointer"), nullptr);
  EXPECT_STREQ(driver->Query("prims"), "num prims rendered = 0\n");
  EXPECT_STREQ(driver->Query("devinfo"), "unknown query");
  EXPECT_STREQ(driver->Query(nullptr), "unknown query");
  // The answer is the same as for an unknown word, yet the query has an effect: it sets the record
  // flag, and the next Present writes its line to the log.
  EXPECT_STREQ(driver->Query("Record"), "unknown query");
  EXPECT_TRUE(rastermill::FrameRecordFlag());
  EXPECT_STREQ(driver->Query("blahblah"), "unknown query");
  m_log.Clear();
  EXPECT_EQ(driver->Present(), 1);
  EXPECT_EQ(m_log.Text(), "----------------Present----------------\n");
}

TEST_F(DriverTest, InWindowModeTheSizeOverridesAreFilledFromTheMode) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  m_ini.Set("xsize", 1000);
  CDirectX* driver = MakeDriverWithMode(2);  // 1280x1024
  EXPECT_EQ(Shown().ClientWidth(), 1000);
  // No height was configured, so the mode's 1024 fills it, while the configured 1000 replaces the
  // mode's 1280.
  EXPECT_EQ(Shown().ClientHeight(), 1024);
  EXPECT_EQ(driver->SwapChainDesc().BufferDesc.Width, 1000u);
  // The interface is told the longer side as the width.
  EXPECT_EQ(driver->m_width, 1024);
  EXPECT_EQ(driver->m_height, 1000);
  EXPECT_EQ(rastermill::SizeOverrides().width, 1000);
  EXPECT_EQ(rastermill::SizeOverrides().height, 1024);
  // The overrides stay for the next mode.
  driver->CloseDisplay();
  // The height of 1024 taken from the earlier mode now counts as an override too, so the window
  // keeps 1000 x 1024 whatever size this mode has.
  EXPECT_EQ(driver->SetMode(0, "x"), 1);
  EXPECT_EQ(Shown().ClientWidth(), 1000);
  EXPECT_EQ(Shown().ClientHeight(), 1024);
}

TEST_F(DriverTest, InFullScreenTheModesSizeIsUsedAndTheOverridesStayEmpty) {
  m_ini.Set("version", 3);
  m_ini.Set("xsize", 1000);
  CDirectX* driver = MakeDriverWithMode(3);  // 1600x900
  EXPECT_EQ(driver->SwapChainDesc().BufferDesc.Width, 1600u);
  EXPECT_EQ(driver->SwapChainDesc().BufferDesc.Height, 900u);
  // Full screen ignores the configured width of 1000, and the missing height is not filled in as
  // it is in window mode.
  EXPECT_EQ(rastermill::SizeOverrides().height, 0);
  BOOL fullscreen = FALSE;
  ASSERT_EQ(driver->SwapChain()->GetFullscreenState(&fullscreen, nullptr), S_OK);
  EXPECT_TRUE(fullscreen);
}

}  // namespace
}  // namespace rmtest
