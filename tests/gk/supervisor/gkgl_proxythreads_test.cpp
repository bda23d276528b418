// The recording proxy between two threads: a recording thread and the
// thread that replays on the real driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "gk/supervisor/gkgl_proxy.h"
#include "include/optiontable.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "tests/gk/supervisor/proxyfixture.h"
#include "tests/support/hangbound.h"

namespace {

using kestest::RecordingGKGL;
using supervisortest::BindProxy;
using supervisortest::FrameObjects;
using supervisortest::ScriptedFrame;

constexpr uint32_t kWaitMs = kestest::kHangBoundMs;  // a bound for waits that a working proxy ends at once

// The thread that owns the real driver: replays whatever is handed over
// until stopped.
class ReplayThread {
 public:
  explicit ReplayThread(GKGL_Proxy& proxy) : m_proxy(proxy), m_thread([this] { Run(); }) {}
  ~ReplayThread() { Stop(); }
  void Stop() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
  }
  uint64_t Id() const { return m_id.load(); }
  bool Started() const { return m_id.load() != 0; }

 private:
  void Run() {
    m_id.store(plat::CurrentThreadId());
    for (uint64_t spins = 0; spins < 2000000000ull && !m_stop.load(); ++spins)
      if (!m_proxy.ProcessCommands()) std::this_thread::yield();
  }

  GKGL_Proxy& m_proxy;
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_id{0};
  std::thread m_thread;
};

// The calls a driver saw on one thread, without the counts a present reads.
std::vector<std::string> CallsOn(const RecordingGKGL& driver, uint64_t thread) {
  const auto calls = driver.Calls();
  const auto threads = driver.CallThreads();
  std::vector<std::string> out;
  for (size_t i = 0; i < calls.size(); ++i)
    if (threads[i] == thread && calls[i] != "GetTriangleCount()" && calls[i] != "GetVertexCount()")
      out.push_back(calls[i]);
  return out;
}

TEST(GKGLProxyThreads, AFrameReplayedOnAnotherThreadMatchesDirectCalls) {
  constexpr int kFrames = 4;
  RecordingGKGL direct;
  direct.SetMode(0, "");
  FrameObjects directObjects(direct);
  direct.ClearCalls();
  directObjects.Make(direct);
  for (int n = 0; n < kFrames; ++n) ScriptedFrame(direct, directObjects, n);
  directObjects.Free(direct);

  RecordingGKGL real;
  real.SetMode(0, "");
  FrameObjects objects(real);
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  real.ClearCalls();
  ReplayThread replay(proxy);
  std::atomic<int> behind{0};
  std::thread game([&] {
    proxy.EnterRecordLock();
    objects.Make(proxy);
    for (int n = 0; n < kFrames; ++n) {
      ScriptedFrame(proxy, objects, n);
      // After the present of frame n every earlier frame has been replayed.
      if (real.Count("Present") < static_cast<size_t>(n)) ++behind;
    }
    objects.Free(proxy);
    proxy.CloseDisplay();  // returns once everything recorded is replayed
    proxy.LeaveRecordLock();
  });
  game.join();
  replay.Stop();

  EXPECT_EQ(behind.load(), 0);
  EXPECT_EQ(CallsOn(real, replay.Id()), direct.Calls());
  EXPECT_EQ(real.Count("Present"), static_cast<size_t>(kFrames));
  EXPECT_EQ(real.Count("CloseDisplay"), 0u);  // the display stays open
}

TEST(GKGLProxyThreads, TheRecorderIsAtMostOneBufferAhead) {
  RecordingGKGL real;
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  real.ClearCalls();
  plat::Event recorded(true, false), go(true, false), secondReturned(true, false);
  std::atomic<bool> returned{false};
  std::thread game([&] {
    proxy.BeginScene();
    proxy.Clear(7);
    recorded.Set();
    go.Wait(kWaitMs);
    proxy.Present();  // frame 0: buffer 0 handed over, buffer 1 is free
    proxy.BeginScene();
    proxy.Present();  // frame 1: waits until buffer 0 has been replayed
    returned.store(true);
    secondReturned.Set();
  });
  ASSERT_TRUE(recorded.Wait(kWaitMs));
  // The recorder holds the buffer it records into.
  EXPECT_TRUE(proxy.BufferLocked(0));
  EXPECT_EQ(proxy.ProcessCommands(), 0);
  EXPECT_TRUE(real.Calls().empty());
  go.Set();

  // Both buffers filled: the recorder waits for the first to be replayed.
  ASSERT_TRUE(proxy.FilledEvent(1).Wait(kWaitMs));
  EXPECT_TRUE(proxy.FilledEvent(0).IsSet());
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  EXPECT_EQ(real.Count("Present"), 1u);
  ASSERT_TRUE(secondReturned.Wait(kWaitMs));
  game.join();
  // Back on buffer 0, which the recorder now holds (empty); buffer 1 is next.
  EXPECT_EQ(proxy.ProcessCommands(), 1);
  EXPECT_EQ(real.Count("Present"), 2u);
  EXPECT_EQ(proxy.ProcessCommands(), 0);
  EXPECT_EQ(real.Calls(),
            (std::vector<std::string>{"BeginScene()", "Clear(7)", "GetTriangleCount()", "GetVertexCount()", "Present()",
                                      "BeginScene()", "GetTriangleCount()", "GetVertexCount()", "Present()"}));
}

TEST(GKGLProxyThreads, WaitingCallsReturnTheDriversAnswerAfterTheReplay) {
  RecordingGKGL real;
  real.SetMode(0, "");
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  real.ClearCalls();
  OptionTable table;
  ReplayThread replay(proxy);

  proxy.SetClearStencil(5);
  EXPECT_EQ(proxy.SetClipboardText("abcdef", 3), 1);
  // Recorded before it, the stencil value has reached the driver already.
  EXPECT_EQ(real.Calls().front(), "SetClearStencil(5)");
  char* text = proxy.GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  proxy.FreeClipboardText(text);

  int32_t pitch = 0;
  void* pixels = proxy.LockFrame(&pitch);
  EXPECT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 1024 * 4);
  EXPECT_EQ(proxy.UnlockFrame(), 1);

  proxy.SetOption(14, 1);
  EXPECT_EQ(proxy.GetOption(14), 0x20);
  EXPECT_EQ(proxy.GetOptions(), real.GetOptions());
  proxy.SetOptions(&table);  // waits, then takes the driver's state again
  EXPECT_EQ(proxy.GetOption(14), 0);
  proxy.CloseDisplay();
  const auto onReplay = CallsOn(real, replay.Id());
  const std::vector<std::string> expected = {"SetClearStencil(5)", "SetClipboardText(\"abc\", 3)",
                                             "GetClipboardText()", "FreeClipboardText(" + real.NameOf(text) + ")",
                                             "LockFrame()",        "UnlockFrame()",
                                             "SetOption(14, 1)",   "SetOptions(" + real.NameOf(&table) + ")"};
  EXPECT_EQ(onReplay, expected);
  replay.Stop();
  proxy.LeaveRecordLock();
}

// A driver on a screen turned upright: it reports 1920 x 1080, its larger
// side as the width, tells 1080 x 1920 on asking, and while its back
// buffer is locked reports the locked picture's size.
class UprightDriver : public RecordingGKGL {
 public:
  UprightDriver() {
    SetModes({ModeRecord{1920, 1080, 32, 2, 0}});
    SetMode(0, "");
    Answer("DriverCommand(19, out, null)", std::vector<float>{1080, 1920});
  }
  void* LockFrame(int32_t* pitch) override {
    m_width = 1080;
    m_height = 1920;
    return RecordingGKGL::LockFrame(pitch);
  }
  int32_t UnlockFrame() override {
    m_width = 1920;
    m_height = 1080;
    return RecordingGKGL::UnlockFrame();
  }
};

// The proxy takes the back buffer as it stands from the driver: it is the
// render size while the back buffer is bound (also for a proxy that reads
// its state from this one) and the proxy's own answer to the driver's
// question, asked of no driver; while a frame is locked the reported size
// is the locked picture's, and the landscape one again after.
TEST(GKGLProxyThreads, AnUprightBackBufferIsTheRenderSizeAndTheLockedPicturesSize) {
  UprightDriver real;
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  real.ClearCalls();
  EXPECT_EQ(proxy.m_width, 1920);
  EXPECT_EQ(proxy.m_height, 1080);
  const auto expectRenderSize = [](GKGL& gl, float width, float height) {
    float w = 0, h = 0;
    gl.GetRenderSize(&w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  };
  expectRenderSize(proxy, 1080, 1920);
  GKGLTexture* target = supervisortest::MakeRenderTarget(proxy, 256, 128);
  proxy.SetRenderTarget(target, 0);
  expectRenderSize(proxy, 256, 128);
  proxy.SetRenderTarget(nullptr, 0);
  expectRenderSize(proxy, 1080, 1920);
  int32_t size[2] = {};
  EXPECT_EQ(proxy.DriverCommand(kCommandBackBufferSize, size, nullptr), 1);
  EXPECT_EQ(size[0], 1080);
  EXPECT_EQ(size[1], 1920);
  GKGL_Proxy worker;
  worker.ReadDriverState(&proxy, true);
  expectRenderSize(worker, 1080, 1920);

  ReplayThread replay(proxy);
  int32_t pitch = 0;
  void* pixels = proxy.LockFrame(&pitch);
  EXPECT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 1080 * 4);
  EXPECT_EQ(proxy.m_width, 1080);
  EXPECT_EQ(proxy.m_height, 1920);
  EXPECT_EQ(proxy.UnlockFrame(), 1);
  EXPECT_EQ(proxy.m_width, 1920);
  EXPECT_EQ(proxy.m_height, 1080);
  proxy.FreeTexture(target);
  proxy.CloseDisplay();
  replay.Stop();
  proxy.LeaveRecordLock();
  // The question went to the driver only as the proxy was bound.
  EXPECT_EQ(real.Count("DriverCommand"), 0u);
}

TEST(GKGLProxyThreads, TheQuitSeenByThePumpStopsTheGameThreadsInput) {
  RecordingGKGL real;
  real.Answer("PumpMessages", int64_t{0});
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  std::thread first([&] { EXPECT_EQ(proxy.PumpMessages(0), 0); });
  first.join();
  EXPECT_EQ(proxy.ProcessInput(0), 0);
}

TEST(GKGLProxyThreads, ManyFramesOfSmallDraws) {
  RecordingGKGL real;
  GKGL_Proxy proxy;
  BindProxy(proxy, real);
  ReplayThread replay(proxy);
  static float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  constexpr int kFrames = 50, kDraws = 40;
  std::thread game([&] {
    GKPrimitive p;
    p.type = kPrimLineList;
    p.count = 3;
    p.positions = positions;
    SuperMaterial material;
    p.material = &material;
    for (int f = 0; f < kFrames; ++f) {
      proxy.BeginScene();
      for (int d = 0; d < kDraws; ++d) proxy.DrawPrimitive(&p, d);
      EXPECT_EQ(proxy.GetDrawCount(), kDraws);
      proxy.EndScene();
      proxy.Present();
    }
    proxy.CloseDisplay();
    proxy.LeaveRecordLock();
  });
  game.join();
  replay.Stop();
  EXPECT_EQ(real.Count("DrawPrimitive"), static_cast<size_t>(kFrames * kDraws));
  EXPECT_EQ(real.Count("Present"), static_cast<size_t>(kFrames));
  // Each present took the driver's counts of its own frame.
  EXPECT_EQ(proxy.GetVertexCount(), kDraws * 3);
}

}  // namespace
