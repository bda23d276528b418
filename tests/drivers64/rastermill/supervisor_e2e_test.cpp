// The first frame end to end: the render supervisor loads drivers64/
// rastermill.so, opens the main window and sets the mode on the first thread;
// a game thread records its frames through the main proxy while the first
// thread pumps the window and replays them on the real driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/mainwindowproc.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/scene/loadgafpack.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"
#include "include/optiontable.h"
#include "kes_testpaths.h"
#include "platform/d3d11/testhooks.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/module.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "platform/windowinput.h"
#include "tests/drivers64/rastermill/gamewindowfixture.h"
#include "tests/support/tempdir.h"

namespace {

class RenderSupervisorThreads : public rmtest::GameWindowTest {
 protected:
  RenderSupervisorThreads() : in(dir.path()) {}
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    LayDriversFolder(dir);
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
};

// What the game thread saw.
struct GameSide {
  std::atomic<int32_t> key{0};
  std::thread::id keyThread;
  int reloads = 0;
  std::thread::id reloadThread;
  int frames = 0;
  int reloadAllBefore = -1;
  int reloadAllAfter = -1;
  bool optionsChanged = false;
  std::thread::id thread;
};

void OnKey(int32_t key, int32_t pressed, int32_t, void* user) {
  auto* side = static_cast<GameSide*>(user);
  if (!pressed) return;
  side->keyThread = std::this_thread::get_id();
  side->key.store(key, std::memory_order_release);
}

void OnReload(void* user) {
  auto* side = static_cast<GameSide*>(user);
  ++side->reloads;
  side->reloadThread = std::this_thread::get_id();
}

void DrawFrame(GKGL* gl) {
  gl->BeginScene();
  gl->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  gl->Clear(kClearColour | kClearDepth | kClearStencil);
  gl->EndScene();
  gl->Present();
}

// Asks for the other texture depth, which makes the driver reload its
// resources; the table is a copy of the driver's rows.
bool ChangeTextureDepth(GKGL* gl) {
  OptionTable* table = gl->GetOptions();
  if (!table || !table->entries || table->count <= 0) return false;
  std::vector<OptionEntry> rows(table->entries, table->entries + table->count);
  bool found = false;
  for (OptionEntry& row : rows) {
    if (row.title && std::string(row.title) == "Texture Depth") {
      row.value = row.value ? 0 : 1;
      found = true;
    }
  }
  rows[0].value = 0;  // a custom set, not a preset
  OptionTable mine = *table;
  mine.entries = rows.data();
  gl->SetOptions(&mine);
  return found;
}

// Runs body on a game thread that draws through the main proxy, then hands
// its last commands over and leaves the proxy, while this (the first)
// thread pumps the window and replays them on the real driver.
void RunGameThread(Supervisor& supervisor, const std::function<void()>& body) {
  GKGL* gl = supervisor.CurrentGKGL();
  std::atomic<bool> done{false};
  plat::Thread game;
  game.Start(
      [&] {
        body();
        supervisor.MainProxy()->FlushAndWait();
        supervisor.MainProxy()->LeaveRecordLock();
        done.store(true, std::memory_order_release);
        return 0u;
      },
      "Game Thread");
  for (uint64_t i = 0; !done.load(std::memory_order_acquire) && i < 200000000; ++i) {
    gl->PumpMessages(0);
    if (!gl->ProcessCommands()) std::this_thread::yield();
  }
  game.Join();
}

TEST_F(RenderSupervisorThreads, TheGameThreadDrawsThroughTheMainProxyWhileTheFirstThreadReplays) {
  Supervisor supervisor(dir.file("drivers64"));
  ASSERT_NE(supervisor.Window(), 0u);
  ASSERT_NE(supervisor.GraphicsDescriptor(), nullptr);
  EXPECT_STREQ(supervisor.GraphicsDescriptor()->name, "Rastermill GKGL driver");
  ASSERT_EQ(supervisor.SetInitialMode(), 1);
  supervisor.CreateProxies();
  GKGL* gl = supervisor.CurrentGKGL();
  ASSERT_EQ(gl, supervisor.MainProxy());

  GameSide side;
  ASSERT_TRUE(plat::InjectKey(supervisor.Window(), 'K', true));
  RunGameThread(supervisor, [&] {
    side.thread = std::this_thread::get_id();
    supervisor.OnDeviceRecreated();
    Supervisor::InputCallbacks callbacks;
    callbacks.key = &OnKey;
    callbacks.keyUser = &side;
    supervisor.SetInputCallbacks(callbacks);
    supervisor.SetReloadCallback(&OnReload, &side);
    // Frames until the key has come through the proxy's queue.
    for (int i = 0; i < 100000 && side.key.load(std::memory_order_acquire) == 0; ++i) {
      if (!supervisor.ProcessInput()) break;
      DrawFrame(gl);
      ++side.frames;
    }
    side.reloadAllBefore = supervisor.ReloadAllCount();
    side.optionsChanged = ChangeTextureDepth(gl);
    side.reloadAllAfter = supervisor.ReloadAllCount();
    supervisor.ProcessInput();
    DrawFrame(gl);
  });
  const std::thread::id gameThread = side.thread;
  EXPECT_NE(gameThread, std::this_thread::get_id());

  EXPECT_GE(side.frames, 1);
  EXPECT_EQ(side.key.load(), 'k');  // letters reach the game as lower case
  EXPECT_EQ(side.keyThread, gameThread);
  EXPECT_TRUE(side.optionsChanged);
  // The reload ran on the game thread, inside SetOptions' wait (the device
  // made by the first mode set was reloaded at once, before any proxy).
  EXPECT_EQ(side.reloadAllAfter, side.reloadAllBefore + 1);
  EXPECT_EQ(side.reloads, 1);
  EXPECT_EQ(side.reloadThread, gameThread);

  auto* swapChain =
      reinterpret_cast<IDXGISwapChain*>(const_cast<char*>(supervisor.RealDriver()->Query("swapchainpointer")));
  ASSERT_NE(swapChain, nullptr);
  std::vector<uint8_t> bgra;
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(swapChain, bgra, width, height), S_OK);
  EXPECT_EQ(width, supervisor.DisplayMode().width);
  EXPECT_EQ(height, supervisor.DisplayMode().height);
  ASSERT_EQ(bgra.size(), static_cast<size_t>(width) * height * 4);
  for (size_t pixel : {size_t{0}, bgra.size() / 8, bgra.size() / 4 - 1}) {
    EXPECT_EQ(bgra[pixel * 4 + 0], 0);
    EXPECT_EQ(bgra[pixel * 4 + 1], 255);
    EXPECT_EQ(bgra[pixel * 4 + 2], 0);
  }
  EXPECT_GE(kd3d11::PresentCount(swapChain), static_cast<UINT>(side.frames + 1));
}

// A screenshot locks the frame on the first thread, which changes the real
// driver's size there for the while, as the game thread goes on choosing
// levels of detail, which need the display's height: the game thread takes
// it from its proxy, not from the first thread's driver.
TEST_F(RenderSupervisorThreads, LevelsOfDetailAreChosenOnTheGameThreadWhileTheFirstThreadLocksFrames) {
  Supervisor supervisor(dir.file("drivers64"));
  ASSERT_EQ(supervisor.SetInitialMode(), 1);
  supervisor.CreateProxies();
  GKGL* gl = supervisor.CurrentGKGL();
  ASSERT_EQ(gl, supervisor.MainProxy());
  GKMesh* sphere = MakeDefaultSphereMesh();  // radius 2
  ASSERT_NE(sphere, nullptr);
  auto object = std::make_unique<GKMeshObject>(sphere->AddRef());
  object->m_foglevel = 1;
  object->m_pos = Float3{0, 0, 30};
  object->Post(0);

  int locked = 0, frames = 0;
  uint8_t chosen = 0;
  RunGameThread(supervisor, [&] {
    supervisor.OnDeviceRecreated();
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    for (; frames < 20; ++frames) {
      supervisor.UpdateFrustum(0);
      supervisor.SetCameraView(0, &eye, &forward, &up);
      supervisor.UpdateLODs(1.0f / 60);
      int32_t pitch = 0;
      if (gl->LockFrame(&pitch)) ++locked;
      gl->UnlockFrame();
      DrawFrame(gl);
    }
    chosen = object->m_lodvisible;
  });
  object->Unpost(0);
  object.reset();
  sphere->Release();

  EXPECT_EQ(frames, 20);
  EXPECT_EQ(locked, 20);
  // Two units across at 30 ahead stand well above a pixel of the display:
  // a height read as 0 would have left the object unchosen.
  EXPECT_EQ(chosen, 1);
}

}  // namespace
