// The device objects and the frame: begin, clear, present, the rings, the
// window's size and the message pump.
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::DynamicBuffer;

// IsValid already answers 1 here, so it does not tell a caller that drawing is possible. Until
// SetMode has succeeded, the frame calls answer 0 instead of touching a device.
TEST_F(DriverTest, NoFrameBeginsBeforeAModeIsSet) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  EXPECT_EQ(driver->BeginScene(), 0);
  EXPECT_EQ(driver->Clear(kClearColour), 0);
  EXPECT_EQ(driver->Present(), 0);
  EXPECT_EQ(driver->GetTriangleCount(), 0);
}

TEST_F(DriverTest, AClearedFrameIsPresented) {
  CDirectX* driver = MakeDriverWithMode(0);
  EXPECT_EQ(driver->BeginScene(), 1);
  // BeginScene alone does not count as a clear; the flag turns true only through Clear.
  EXPECT_FALSE(driver->TargetCleared());
  driver->SetClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_EQ(driver->Clear(kClearColour | kClearDepth), 1);
  EXPECT_TRUE(driver->TargetCleared());
  driver->EndScene();
  EXPECT_EQ(driver->Present(), 1);
  // The expected bytes run blue, green, red, the reverse of SetClearColor's order: red 1.0 gives
  // the last value 255, green 0.5 gives 127.5 rounded to 128, and blue 0.0 gives the leading 0.
  ExpectCorners(driver->SwapChain(), 0, 128, 255);
}

TEST_F(DriverTest, AStencilClearWithoutStencilBitsClearsNothingButAnswersOne) {
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->GetStencilBits(), 0);
  kd3d11::EnableTrace(true);
  // Setting the mode makes device calls too, so the trace is emptied first and the counts below
  // belong to the Clear calls alone.
  kd3d11::ClearTrace();
  EXPECT_EQ(driver->Clear(kClearStencil), 1);
  EXPECT_TRUE(driver->TargetCleared());
  EXPECT_EQ(kd3d11::TraceCount("ClearDepthStencilView"), 0u);
  EXPECT_EQ(kd3d11::TraceCount("ClearRenderTargetView"), 0u);
  EXPECT_EQ(driver->Clear(kClearDepth | kClearStencil), 1);
  // The trace is not emptied in between, so this total covers both calls: none from the
  // stencil-only clear and one from the clear that also asks for depth.
  EXPECT_EQ(kd3d11::TraceCount("ClearDepthStencilView"), 1u);
}

TEST_F(DriverTest, TheDeviceObjectsAreMadeAndTheRingsReserved) {
  CDirectX* driver = MakeDriverWithMode(0);
  EXPECT_EQ(driver->VertexRing(0).Capacity(), 6144u);
  EXPECT_EQ(driver->VertexRing(0).Stride(), 32u);
  EXPECT_EQ(driver->VertexRing(0).VertexFormat(), 0x1C4u);
  for (int ring : {1, 2, 3}) EXPECT_EQ(driver->VertexRing(ring).Capacity(), 4096u) << ring;
  EXPECT_EQ(driver->VertexRing(1).Stride(), 24u);
  EXPECT_EQ(driver->VertexRing(2).Stride(), 16u);
  EXPECT_EQ(driver->VertexRing(3).VertexFormat(), 0x112u);
  for (int ring : {4, 5}) EXPECT_EQ(driver->VertexRing(ring).Capacity(), 0u) << ring;  // made on first use
  // Stride and vertex format are known before the buffer exists, so a capacity of 0 is what marks
  // a ring as not yet made.
  EXPECT_EQ(driver->VertexRing(4).Stride(), 40u);
  EXPECT_EQ(driver->VertexRing(5).VertexFormat(), 0x242u);
  for (int ring = 0; ring < CDirectX::kVertexRings; ++ring) EXPECT_EQ(driver->VertexRing(ring).Mode(), 2u);
  EXPECT_EQ(driver->IndexRing().Capacity(), 65535u);
  EXPECT_EQ(driver->QuadIndices().Capacity(), 3072u);
  EXPECT_NE(driver->IndexRing().Buffer(), nullptr);
  // The system cursor is hidden while the device lives, the built-in
  // effects are made, and the first frame was presented black.
  EXPECT_LT(plat::CursorShowCount(), 0);
  EXPECT_TRUE(OnlyEmptySlotsFailedToLoad(m_log)) << m_log.Text();
  EXPECT_EQ(driver->EffectCount(),
            static_cast<size_t>(CDirectX::kBuiltinEffectCount + CDirectX::kLoadedMaterialPrograms));
  // Setting the mode presents once by itself, so a count of presents starts from 1 and not from 0.
  EXPECT_EQ(kd3d11::PresentCount(driver->SwapChain()), 1u);
  ExpectCorners(driver->SwapChain(), 0, 0, 0);
  driver->CloseDisplay();
  EXPECT_EQ(plat::CursorShowCount(), 0);
  // The ring object outlives the device as a member of the driver; closing only empties it, which
  // shows as capacity 0.
  EXPECT_EQ(driver->IndexRing().Capacity(), 0u);
}

TEST_F(DriverTest, TheIndexRingWrapsWithDiscard) {
  CDirectX* driver = MakeDriverWithMode(0);
  ID3D11DeviceContext* context = driver->Context();
  DynamicBuffer& ring = driver->IndexRing();
  void* out = nullptr;
  // One more than the capacity of 65535 can't fit even from the start of the ring, so the append
  // fails as a whole and is not cut down.
  EXPECT_EQ(ring.Append(context, 65536, &out), E_FAIL);
  ASSERT_EQ(ring.Append(context, 65535, &out), S_OK);
  ASSERT_NE(out, nullptr);
  static_cast<uint16_t*>(out)[65534] = 7;  // the last element is writable
  ring.Unmap(context);
  EXPECT_EQ(ring.Position(), 65535u);

  // A frame later two appends of 40000: the second wraps to the start.
  EXPECT_EQ(driver->Present(), 1);
  // A position equal to the capacity leaves no room, so the next append has to start at 0 with a
  // discard.
  EXPECT_EQ(ring.Position(), ring.Capacity());
  ASSERT_EQ(ring.Append(context, 40000, &out), S_OK);
  EXPECT_EQ(ring.LastMapType(), D3D11_MAP_WRITE_DISCARD);  // the first append of a frame
  EXPECT_EQ(ring.LockStart(), 0u);
  ring.Unmap(context);
  // 40000 + 100 fits in 65535, so the data goes behind the earlier indices. No-overwrite is the
  // promise to leave alone what the GPU may still be reading.
  ASSERT_EQ(ring.Append(context, 100, &out), S_OK);
  EXPECT_EQ(ring.LastMapType(), D3D11_MAP_WRITE_NO_OVERWRITE);
  EXPECT_EQ(ring.LockStart(), 40000u);
  ring.Unmap(context);
  void* wrapped = nullptr;
  // The position is now 40100, and 40100 + 40000 = 80100 exceeds 65535. The ring goes back to 0,
  // and the discard supplies fresh memory so that pending draws keep their old indices.
  ASSERT_EQ(ring.Append(context, 40000, &wrapped), S_OK);
  EXPECT_EQ(ring.LastMapType(), D3D11_MAP_WRITE_DISCARD);
  EXPECT_EQ(ring.LockStart(), 0u);
  EXPECT_EQ(ring.Position(), 40000u);
  ring.Unmap(context);

  // The quad buffer always writes from the start.
  DynamicBuffer& quads = driver->QuadIndices();
  ASSERT_EQ(quads.Append(context, 6, &out), S_OK);
  EXPECT_EQ(quads.LockStart(), 0u);
  // No-overwrite keeps the contents, which matters here: the index pattern is already in the
  // buffer and is read below without having been written. A discard would leave it undefined.
  EXPECT_EQ(quads.LastMapType(), D3D11_MAP_WRITE_NO_OVERWRITE);
  EXPECT_EQ(static_cast<uint16_t*>(out)[5], 3);  // 0 1 2 0 2 3
  EXPECT_EQ(static_cast<uint16_t*>(out)[2], 2);
  quads.Unmap(context);
}

TEST_F(DriverTest, APortraitBackBufferIsReportedLandscape) {
  SetOutputModes({{1080, 1920}, {1920, 1080}});
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->GetModeList()->modes[0].width, 1080u);
  // The reported size is swapped so that the longer side is the width, while the back buffer and
  // depth texture below stay 1080 x 1920. Code that sizes textures or views can't take these
  // members as the real dimensions.
  EXPECT_EQ(driver->m_width, 1920);
  EXPECT_EQ(driver->m_height, 1080);
  EXPECT_EQ(driver->m_bits, 24);
  const auto sizeOf = [](ID3D11View* view) {
    D3D11_TEXTURE2D_DESC desc{};
    ID3D11Resource* resource = nullptr;
    // GetResource adds a reference, which has to be released here or the texture would outlive the
    // device. A null view yields 0 x 0, so the comparison fails without a crash.
    if (view) view->GetResource(&resource);
    if (!resource) return std::make_pair(0u, 0u);
    static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
    resource->Release();
    return std::make_pair(desc.Width, desc.Height);
  };
  // This query answers with the view pointer itself typed as text, so it must be cast back and
  // never read as a string.
  auto* backBuffer = reinterpret_cast<ID3D11View*>(const_cast<char*>(driver->Query("rendertargetviewpointer")));
  EXPECT_EQ(sizeOf(backBuffer), std::make_pair(1080u, 1920u));
  EXPECT_EQ(sizeOf(driver->DepthView()), std::make_pair(1080u, 1920u));
  EXPECT_TRUE(m_log.Contains("backBufferDesc = 1080x1920 87\n"));
}

TEST_F(DriverTest, ARemovedDeviceIsLoggedAndAResetOneAnsweredSilently) {
  CDirectX* driver = MakeDriverWithMode(0);
  ID3D11Device* device = driver->Device();
  kd3d11::Config config = kd3d11::GetConfig();
  config.presentResult = DXGI_ERROR_DEVICE_RESET;
  kd3d11::SetConfig(config);
  m_log.Clear();
  EXPECT_EQ(driver->Present(), 0);
  // A reset device leaves no trace in the log; the 0 from Present is the caller's only sign of it.
  EXPECT_EQ(m_log.Text(), "");

  // The layer keeps a reset device reset: a new one for the next case.
  kd3d11::ResetConfig();
  driver->CloseDisplay();
  ASSERT_EQ(driver->SetMode(0, "again"), 1);
  // Closing and setting the mode replaced the device, so the pointer is fetched again before it
  // serves as the reference for the comparison below.
  device = driver->Device();
  config.presentResult = DXGI_ERROR_DEVICE_REMOVED;
  kd3d11::SetConfig(config);
  m_log.Clear();
  EXPECT_EQ(driver->Present(), 0);
  const std::string text = m_log.Text();
  EXPECT_EQ(text, "Device removed! DXGI_ERROR code: 0x887a0005\n");
  // The driver does not make a new device by itself.
  EXPECT_EQ(driver->Device(), device);
  EXPECT_EQ(driver->GetMode(), 0);

  // The host's way back: close, then set the mode again.
  kd3d11::ResetConfig();
  driver->CloseDisplay();
  ASSERT_EQ(driver->SetMode(0, "again"), 1);
  EXPECT_EQ(driver->Present(), 1);
}

TEST_F(DriverTest, SmallSizeMessagesAreIgnoredAndOthersRemakeTheViewsAtTheSwapChainsSize) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  CDirectX* driver = MakeDriverWithMode(0);  // 1024x768
  const void* views = driver->Query("rendertargetviewpointer");
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  // A width of 80 is enough to have the message ignored, although the height of 600 is ordinary.
  driver->OnSize(0, 80, 600);
  EXPECT_EQ(kd3d11::TraceCount("GetBuffer"), 0u);
  EXPECT_EQ(driver->Query("rendertargetviewpointer"), views);

  driver->OnSize(0, 1280, 1024);
  EXPECT_EQ(kd3d11::TraceCount("GetBuffer"), 1u);
  // The message's 1280 x 1024 is not adopted: the back buffer is fetched again, but the swap chain
  // and the reported size stay 1024 x 768.
  EXPECT_EQ(driver->SwapChainDesc().BufferDesc.Width, 1024u);
  EXPECT_EQ(driver->m_width, 1024);
  EXPECT_EQ(driver->m_height, 768);
  driver->SetClearColor(0, 0, 1, 1);
  EXPECT_EQ(driver->Clear(kClearColour), 1);
  EXPECT_EQ(driver->Present(), 1);
  ExpectCorners(driver->SwapChain(), 255, 0, 0);
}

TEST_F(DriverTest, AltEnterFlipsTheWindowModeAndTheCursorIsHiddenOnRequest) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->Settings().windowMode, 0);
  // The answer is the new window mode, not a success flag, so the 0 from the second call means it
  // flipped back.
  EXPECT_EQ(driver->ToggleWindowMode(), 1);
  OptionTable* t = driver->GetOptions();
  for (int i = 0; i < t->count; ++i) {
    if (std::string(t->entries[i].title) == "Window mode") {
      EXPECT_EQ(t->entries[i].value, 1);
    }
  }
  EXPECT_EQ(driver->ToggleWindowMode(), 0);
  EXPECT_EQ(driver->HideCursor(), 1);
  EXPECT_EQ(plat::CurrentCursorShape(), plat::CursorShape::kInvisible);
  plat::SetCursorShape(plat::CursorShape::kArrow);
}

TEST_F(DriverTest, ThePumpDispatchesAndStopsAtQuit) {
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_USER + 5));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(plat::PendingThreadMessages(), 0u);
  // Characters are dropped while their delivery is off.
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_CHAR, 'a'));
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_USER + 6));
  EXPECT_EQ(driver->PumpMessages(1), 1);  // takes the character and stops
  // The character was first in the queue and ended the call, so the message posted after it is
  // still waiting for the next pump.
  EXPECT_EQ(plat::PendingThreadMessages(), 1u);
  EXPECT_EQ(driver->PumpMessages(0), 1);
  plat::PostQuit(0);
  EXPECT_EQ(driver->PumpMessages(0), 0);
  // Without a device the pump answers 0.
  driver->CloseDisplay();
  // The same 0 also reports a quit, so the return value alone does not tell the two apart.
  EXPECT_EQ(driver->PumpMessages(0), 0);
}

TEST_F(DriverTest, ClosingTheDisplayLeavesNothingOfTheDeviceBehind) {
  CDirectX* driver = MakeDriver();
  ASSERT_EQ(driver->IsValid(), 1);
  // The baseline is taken with the driver made but no mode set, so whatever the driver holds
  // without a device is not counted as left behind.
  const long before = kd3d11::LiveGLObjects();
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(driver->SetMode(cycle, "x"), 1);
    // The count must first rise, otherwise the equality after closing would prove nothing.
    EXPECT_GT(kd3d11::LiveGLObjects(), before);
    EXPECT_EQ(driver->Clear(kClearColour), 1);
    EXPECT_EQ(driver->Present(), 1);
    driver->CloseDisplay();
    EXPECT_EQ(kd3d11::LiveGLObjects(), before) << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace rmtest
