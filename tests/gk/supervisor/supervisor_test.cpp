// The render supervisor: construction, the initial mode, the proxies and
// their binding, the device-reset flow, the input pump, shutdown and what it
// writes to config.ini, display modes and driver changes.
#include "gk/supervisor/supervisor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "gk/runcontrol.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "include/driverdescriptor.h"
#include "platform/headless.h"
#include "platform/threads.h"
#include "tests/gk/supervisor/driverplugins/stubdrivers.h"
#include "tests/support/capturedlog.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using kestest::RecordingGKGL;

// Keeps the user pointer of every key callback it is given, so the order in
// which proxies bind to it shows.
class BindingOrderGKGL : public RecordingGKGL {
 public:
  using RecordingGKGL::RecordingGKGL;
  void SetKeyCallback(GKKeyCallback callback, void* user) override {
    keyUsers.push_back(user);
    RecordingGKGL::SetKeyCallback(callback, user);
  }
  // Refuses every mode while set.
  int32_t SetMode(int32_t mode, const char* caption) override {
    const int32_t answer = RecordingGKGL::SetMode(mode, caption);
    return refuseModes ? 0 : answer;
  }
  std::vector<void*> keyUsers;
  bool refuseModes = false;
};

// What the in-process drivers "Alpha" and "Beta" do and saw.
struct Knobs {
  bool alphaCreateFails = false;
  bool betaCreateFails = false;
  bool betaModeFails = false;
  int created = 0;
  int destroyed = 0;
  std::thread::id betaCreateThread;
  uint32_t replayedBytes = 0;
};
Knobs g_knobs;

void* CreateAlpha(GKWindowHandle window) {
  if (g_knobs.alphaCreateFails) return nullptr;
  ++g_knobs.created;
  return static_cast<GKGL*>(new BindingOrderGKGL(window));
}

void* CreateBeta(GKWindowHandle window) {
  if (g_knobs.betaCreateFails) return nullptr;
  ++g_knobs.created;
  g_knobs.betaCreateThread = std::this_thread::get_id();
  // Made inside the replay of the switch command, which is all the
  // replayed buffer holds.
  if (g_supervisor && g_supervisor->MainProxy()) {
    GKGL_Proxy* proxy = g_supervisor->MainProxy();
    g_knobs.replayedBytes = proxy->Buffer(static_cast<int>(proxy->ReplayIndex())).m_used;
  }
  auto* driver = new BindingOrderGKGL(window);
  driver->refuseModes = g_knobs.betaModeFails;
  return static_cast<GKGL*>(driver);
}

void DestroyDriver(void* driver) {
  ++g_knobs.destroyed;
  delete static_cast<GKGL*>(driver);
}

DriverDescriptor g_alpha{"Alpha", 140, 0, kDriverTypeGraphics, 3, &CreateAlpha, &DestroyDriver, nullptr};
DriverDescriptor g_beta{"Beta", 140, 0, kDriverTypeGraphics, 2, &CreateBeta, &DestroyDriver, nullptr};
DriverDescriptor* g_descriptors[] = {&g_alpha, &g_beta, nullptr};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SupervisorTest : public testing::Test {
 protected:
  SupervisorTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    plat::SetHeadlessDesktopSize(1024, 768);
    g_knobs = Knobs{};
  }
  ~SupervisorTest() override {
    g_pending_video_driver = nullptr;
    plat::SetHeadlessDesktopSize(0, 0);
  }

  // A supervisor without a window (no window class is registered here) and
  // so without drivers; the plug-ins come from an empty folder.
  std::unique_ptr<Supervisor> Make() { return std::make_unique<Supervisor>(dir.file("drivers64")); }

  // The same with "Alpha" chosen by a driver change from no driver at all.
  std::unique_ptr<Supervisor> MakeWithAlpha() {
    auto s = Make();
    EXPECT_EQ(s->Loader().RegisterDrivers(g_descriptors, nullptr), 2);
    g_pending_video_driver = &g_alpha;
    EXPECT_EQ(s->ChangeVideoDriver(), 1);
    g_pending_video_driver = nullptr;
    return s;
  }

  static BindingOrderGKGL* Real(Supervisor& s) { return static_cast<BindingOrderGKGL*>(s.RealDriver()); }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::CapturedLog log;
};

TEST_F(SupervisorTest, WithoutAWindowNothingIsChosenAndTheOperationsDoNothing) {
  auto s = Make();
  EXPECT_EQ(g_supervisor, s.get());
  EXPECT_EQ(s->Window(), 0u);
  EXPECT_EQ(s->CurrentGKGL(), nullptr);
  EXPECT_EQ(s->GraphicsDescriptor(), nullptr);
  EXPECT_EQ(s->ProcessInput(), 1);
  s->CreateProxies();
  EXPECT_EQ(s->MainProxy(), nullptr);
  s->DetachInputCallbacks();
  s->ReapplyDriverState();
  EXPECT_EQ(s->FindMode(640, 480, 32), -3);
  EXPECT_EQ(s->SetInitialMode(), 0);
  EXPECT_NE(log.text.find("SetVideoMode failed, line 39: m_currentvideodriverinfo="), std::string::npos) << log.text;
  EXPECT_FLOAT_EQ(s->Aspect(), 0.75f);
  EXPECT_FLOAT_EQ(s->FieldOfView(), 60.0f);
  EXPECT_NEAR(s->HalfAngleTangent(), 0.57735f, 1e-5);
  s.reset();
  EXPECT_EQ(g_supervisor, nullptr);
  // Nothing was chosen: nothing is written.
  EXPECT_EQ(ReadFile(dir.file("config.ini")), "");
}

TEST_F(SupervisorTest, InstancingOffIsAnnouncedOnce) {
  dir.write("config.ini", "[Kessaran]\ndoinstancing=0\ncopyBufferEnabled=0\n");
  testing::internal::CaptureStdout();
  auto s = Make();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->Instancing(), 0);
  EXPECT_EQ(s->CopyBufferEnabled(), 0);
  const size_t first = out.find("Bypassing instanced rendering.\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("Bypassing instanced rendering.\n", first + 1), std::string::npos);
}

TEST_F(SupervisorTest, TheInitialModeComesFromTheConfigurationOrTheDesktop) {
  struct Case {
    const char* config;
    int32_t desktopWidth, desktopHeight;
    const char* setMode;
  };
  const Case cases[] = {
      {"", 1024, 768, "SetMode(0, \"KessaranMark 2018\")"},  // nothing set: the desktop at 32 bits
      {"", 640, 480, "SetMode(1, \"KessaranMark 2018\")"},   //
      {"[Kessaran]\nxres=640\nyres=480\nbpp=32\n", 1024, 768, "SetMode(1, \"KessaranMark 2018\")"},
      // A sum other than 0 is searched as read: 640 x 400 x 0 is nearest 640 x 480 x 32.
      {"[Kessaran]\nxres=640\nyres=400\n", 1024, 768, "SetMode(1, \"KessaranMark 2018\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    dir.write("config.ini", c.config);
    plat::SetHeadlessDesktopSize(c.desktopWidth, c.desktopHeight);
    auto s = MakeWithAlpha();
    Real(*s)->ClearCalls();
    EXPECT_EQ(s->SetInitialMode(), 1);
    EXPECT_EQ(Real(*s)->CallsNamed("SetMode"), std::vector<std::string>{c.setMode});
    EXPECT_EQ(s->Caption(), "KessaranMark 2018");
  }
}

TEST_F(SupervisorTest, FindModeTakesTheCheapestLargeEnoughModeAndListsTheModesWithoutAnExactMatch) {
  auto s = MakeWithAlpha();
  Real(*s)->SetModes({{1024, 768, 32, 0, 0}, {1280, 720, 32, 0, 0}, {1920, 1080, 32, 0, 0}, {1280, 720, 16, 0, 0}});
  struct Case {
    int32_t width, height, bits, mode;
    bool logs;
  };
  const Case cases[] = {
      {1280, 720, 32, 1, false},   // exact
      {1200, 700, 32, 1, true},    // cost 100
      {2560, 1440, 32, -1, true},  // nothing large enough
      {1280, 720, 16, 3, false},   // exact at 16 bits
      {1280, 720, 24, 1, true},    // 8 deeper costs 8; 8 shallower would cost 9
      {1024, 768, 0, 0, true},
  };
  for (const Case& c : cases) {
    log.text.clear();
    EXPECT_EQ(s->FindMode(c.width, c.height, c.bits), c.mode) << c.width << "x" << c.height << "x" << c.bits;
    EXPECT_EQ(!log.text.empty(), c.logs) << log.text;
  }
  log.text.clear();
  s->FindMode(2560, 1440, 32);
  EXPECT_EQ(log.text,
            "Note: Didn't find exact match for 2560x1440x32.\nHere are the available modes:\n 0) 1024x768x32\n"
            " 1) 1280x720x32\n 2) 1920x1080x32\n 3) 1280x720x16\nand it picked mode -1\n");

  // A shallower mode costs one more than a deeper one by as much.
  Real(*s)->SetModes({{640, 480, 32, 0, 0}});
  log.text.clear();
  EXPECT_EQ(s->FindMode(640, 480, 16), 0);  // cost 16
  Real(*s)->SetModes({{640, 480, 16, 0, 0}, {640, 497, 32, 0, 0}});
  EXPECT_EQ(s->FindMode(640, 480, 32), 0);  // 17 against 17: the first stays
  Real(*s)->SetModes({{640, 480, 16, 0, 0}, {640, 496, 32, 0, 0}});
  EXPECT_EQ(s->FindMode(640, 480, 32), 1);  // 17 against 16
  // A driver without a mode table.
  auto bare = Make();
  testdriver::StubGKGL stub(1);
  bare->SetGraphicsDriver(&stub);
  EXPECT_EQ(bare->FindMode(640, 480, 32), -2);
}

TEST_F(SupervisorTest, SetVideoModeKeepsAModeAlreadySetAndFallsBackAsItSays) {
  auto s = MakeWithAlpha();
  BindingOrderGKGL* d = Real(*s);
  ASSERT_EQ(s->SetVideoMode(1, "first"), 1);
  EXPECT_EQ(s->DisplayMode().width, 640u);
  // The aspect is the virtual screen's, whatever shape the mode has.
  EXPECT_FLOAT_EQ(s->Aspect(), 1080.0f / 1920.0f);
  d->ClearCalls();
  EXPECT_EQ(s->SetVideoMode(1, nullptr), 1);
  EXPECT_EQ(d->Count("CloseDisplay"), 0u);
  EXPECT_EQ(d->Count("SetMode"), 0u);

  // (-1): the driver's current size, 640 x 480 x 32, is mode 1.
  EXPECT_EQ(s->SetVideoMode(-1, nullptr), 1);
  EXPECT_EQ(d->Count("SetMode"), 0u);

  // (-1) with no fit for the current size: mode 0, with the caption kept.
  d->SetModes({{320, 200, 32, 0, 0}, {400, 300, 32, 0, 0}});
  log.text.clear();
  EXPECT_EQ(s->SetVideoMode(-1, nullptr), 1);
  EXPECT_EQ(d->CallsNamed("SetMode"), std::vector<std::string>{"SetMode(0, \"first\")"});
  EXPECT_NE(log.text.find("SetVideoMode failed, line 60, mode 640x480x32, -1\n"), std::string::npos) << log.text;
  EXPECT_EQ(s->DisplayMode().width, 320u);
  EXPECT_FLOAT_EQ(s->Aspect(), 1080.0f / 1920.0f);
  // Any other negative mode without a fit fails.
  d->SetModes({{100, 100, 32, 0, 0}});
  EXPECT_EQ(s->SetVideoMode(-2, nullptr), 0);

  // The mode cannot be set: the old one comes back.
  d->SetModes({{640, 480, 32, 0, 0}, {800, 600, 32, 0, 0}});
  d->SetMode(0, "again");
  d->ClearCalls();
  EXPECT_EQ(s->SetVideoMode(5, nullptr), 1);
  EXPECT_EQ(d->CallsNamed("SetMode"), (std::vector<std::string>{"SetMode(5, \"first\")", "SetMode(0, \"first\")"}));
  EXPECT_EQ(s->DisplayMode().width, 640u);
  // Nor the old one: line 92.
  d->Answer("GetMode", int64_t{7});
  log.text.clear();
  EXPECT_EQ(s->SetVideoMode(5, nullptr), 0);
  EXPECT_NE(log.text.find("SetVideoMode failed, line 92. mode = 5, oldmode = 7\n"), std::string::npos) << log.text;
}

TEST_F(SupervisorTest, CreatingTheProxiesTwiceKeepsThemAndBindsShadowFogSecondaryMain) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "proxies"), 1);
  BindingOrderGKGL* d = Real(*s);
  d->keyUsers.clear();
  s->CreateProxies();
  GKGL_Proxy* main = s->MainProxy();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(s->CurrentGKGL(), main);
  const std::vector<void*> order = {s->ShadowProxy(0),
                                    s->ShadowProxy(1),
                                    s->ShadowProxy(2),
                                    s->FogProxy(0),
                                    s->FogProxy(1),
                                    s->SecondaryProxy(),
                                    main};
  EXPECT_EQ(d->keyUsers, order);
  EXPECT_EQ(main->m_width, 640);  // the driver's size was read

  d->keyUsers.clear();
  s->CreateProxies();
  EXPECT_EQ(s->MainProxy(), main);
  EXPECT_EQ(d->keyUsers, order);
}

// A text that holds the keyboard across a mode switch still gets what is
// typed: the rebinding keeps the main proxy's delivery of characters.
TEST_F(SupervisorTest, AModeSwitchKeepsTheCharactersOfTheTextThatHoldsTheKeyboard) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "first"), 1);
  s->CreateProxies();
  GKGL_Proxy* main = s->MainProxy();
  for (const int32_t delivery : {1, 0}) {
    SCOPED_TRACE(delivery);
    main->EnableCharEvents(delivery);
    ASSERT_EQ(s->SetVideoMode(delivery ? 0 : 1, nullptr), 1);
    EXPECT_EQ(main->CharDelivery(), delivery);
  }
  main->LeaveRecordLock();
}

TEST_F(SupervisorTest, ADeviceResetWithProxiesIsFinishedByTheNextProcessInput) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "reset"), 1);
  int reloads = 0;
  s->SetReloadCallback([](void* count) { ++*static_cast<int*>(count); }, &reloads);

  // Without proxies the work is done at once.
  Real(*s)->FireDeviceReset();
  Real(*s)->FireResourcesReloaded();
  EXPECT_EQ(s->ReloadAllCount(), 1);
  EXPECT_EQ(reloads, 1);

  s->CreateProxies();
  s->OnDeviceRecreated();
  Real(*s)->FireDeviceReset();
  Real(*s)->FireResourcesReloaded();
  EXPECT_EQ(s->ReloadAllCount(), 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(s->ProcessInput(), 1);
  EXPECT_EQ(s->ReloadAllCount(), 2);
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(s->ProcessInput(), 1);
  EXPECT_EQ(s->ReloadAllCount(), 2);
  s->MainProxy()->LeaveRecordLock();
}

TEST_F(SupervisorTest, InputCallbacksAreStoredDetachedAndAttachedAgain) {
  auto s = MakeWithAlpha();
  int keys = 0;
  Supervisor::InputCallbacks callbacks;
  callbacks.key = [](int32_t, int32_t, int32_t, void* user) { ++*static_cast<int*>(user); };
  callbacks.keyUser = &keys;
  s->SetInputCallbacks(callbacks);
  Real(*s)->FireKey(65, 1, 0);
  s->DetachInputCallbacks();
  Real(*s)->FireKey(65, 1, 0);
  s->AttachInputCallbacks();
  Real(*s)->FireKey(65, 1, 0);
  EXPECT_EQ(keys, 2);
  EXPECT_EQ(s->GetInputCallbacks().keyUser, &keys);
}

TEST_F(SupervisorTest, ShutdownWritesTheChosenDriversAndTheMode) {
  testdriver::StubSoundDriver sound(1);
  DriverDescriptor speaker{"Speaker", 10, 0, kDriverTypeSound, 1, nullptr, nullptr, nullptr};
  struct Case {
    bool graphics, sound;
    const char* expected;
  };
  const Case cases[] = {
      {true, false, "[Kessaran]\nVideoDriver=Alpha\nAudioDriver=\nxres=640\nyres=480\nbpp=32\n"},
      {true, true, "[Kessaran]\nVideoDriver=Alpha\nAudioDriver=Speaker\nxres=640\nyres=480\nbpp=32\n"},
      {false, true, "[Kessaran]\nVideoDriver=Old\nAudioDriver=Speaker\n"},
      {false, false, "[Kessaran]\nVideoDriver=Old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.graphics << c.sound);
    dir.write("config.ini", "[Kessaran]\nVideoDriver=Old\n");
    g_knobs = Knobs{};
    {
      auto s = c.graphics ? MakeWithAlpha() : Make();
      if (c.graphics) {
        ASSERT_EQ(s->SetVideoMode(1, "shutdown"), 1);
      }
      if (c.sound) s->SetSoundDriver(&sound, &speaker);
    }
    EXPECT_EQ(ReadFile(dir.file("config.ini")), c.expected);
    EXPECT_EQ(g_knobs.destroyed, g_knobs.created);
  }
}

TEST_F(SupervisorTest, ADriverChangeMovesToTheNewDriverAtTheKeptSize) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "change"), 1);  // 640 x 480
  s->SetFieldOfView(75.0f);
  g_pending_video_driver = &g_beta;
  EXPECT_EQ(s->ChangeVideoDriver(), 1);
  EXPECT_EQ(s->GraphicsDescriptor(), &g_beta);
  EXPECT_EQ(g_knobs.destroyed, 1);
  BindingOrderGKGL* beta = Real(*s);
  EXPECT_EQ(s->CurrentGKGL(), beta);
  EXPECT_EQ(beta->GetMode(), 1);
  EXPECT_EQ(s->DisplayMode().width, 640u);
  // The state was sent to the new driver.
  EXPECT_EQ(beta->CallsNamed("SetFieldOfView"), std::vector<std::string>{"SetFieldOfView(75)"});
  EXPECT_EQ(beta->Count("SetLookAt"), 3u);
  EXPECT_EQ(beta->Count("EnableFog"), 1u);
  // Asking for the current driver changes nothing.
  EXPECT_EQ(s->ChangeVideoDriver(), 1);
  EXPECT_EQ(g_knobs.destroyed, 1);
}

TEST_F(SupervisorTest, ANewDriverThatFailsGivesTheOldDriverBackAtTheKeptSize) {
  for (bool createFails : {true, false}) {
    SCOPED_TRACE(createFails ? "creation fails" : "the mode fails");
    auto s = MakeWithAlpha();
    ASSERT_EQ(s->SetVideoMode(1, "fallback"), 1);
    g_knobs.betaCreateFails = createFails;
    g_knobs.betaModeFails = !createFails;
    g_pending_video_driver = &g_beta;
    EXPECT_EQ(s->ChangeVideoDriver(), 1);
    EXPECT_EQ(s->GraphicsDescriptor(), &g_alpha);
    ASSERT_NE(s->RealDriver(), nullptr);
    EXPECT_EQ(s->RealDriver()->GetMode(), 1);
    EXPECT_EQ(s->DisplayMode().width, 640u);
    EXPECT_EQ(g_knobs.created - g_knobs.destroyed, 1);
    g_pending_video_driver = nullptr;
  }
}

TEST_F(SupervisorTest, WithNoDriverLeftTheChangeAnswers0) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "gone"), 1);
  g_knobs.betaCreateFails = true;
  g_knobs.alphaCreateFails = true;
  g_pending_video_driver = &g_beta;
  EXPECT_EQ(s->ChangeVideoDriver(), 0);
  EXPECT_EQ(s->RealDriver(), nullptr);
  EXPECT_EQ(s->CurrentGKGL(), nullptr);
  EXPECT_EQ(g_knobs.destroyed, g_knobs.created);
}

// The switch recorded on the game thread: one command of 32 bytes that the
// first thread replays, making the new driver there, while the game thread
// waits for it.
class SupervisorThreads : public SupervisorTest {};

TEST_F(SupervisorThreads, ASwitchThroughTheProxyRunsOnTheFirstThread) {
  auto s = MakeWithAlpha();
  ASSERT_EQ(s->SetVideoMode(1, "threads"), 1);
  s->CreateProxies();
  std::atomic<bool> done{false};
  int32_t result = -1;
  plat::Thread game;
  game.Start(
      [&] {
        s->OnDeviceRecreated();
        g_pending_video_driver = &g_beta;
        result = s->ChangeVideoDriver();
        s->MainProxy()->FlushAndWait();
        s->MainProxy()->LeaveRecordLock();
        done.store(true, std::memory_order_release);
        return 0u;
      },
      "Game Thread");
  for (uint64_t i = 0; !done.load(std::memory_order_acquire) && i < 100000000; ++i) {
    if (!s->MainProxy()->TryReplayCommands()) std::this_thread::yield();
  }
  game.Join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_knobs.betaCreateThread, std::this_thread::get_id());
  EXPECT_EQ(g_knobs.replayedBytes, 32u);
  EXPECT_EQ(s->GraphicsDescriptor(), &g_beta);
  EXPECT_EQ(s->CurrentGKGL(), s->MainProxy());
  EXPECT_EQ(s->MainProxy()->RealDriver(), s->RealDriver());
  EXPECT_EQ(s->FogProxy(1)->RealDriver(), s->RealDriver());
  EXPECT_EQ(Real(*s)->GetMode(), 1);
}

}  // namespace
