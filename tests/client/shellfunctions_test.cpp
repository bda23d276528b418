// Game.OpenWebBrowser, which hands only web addresses to the desktop's
// opener, and Game.GetObjectAtScreenPos, which picks the object under a
// point of the screen.
#include "client/screens/shellfunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/framerate.h"
#include "gk/mainwindow.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/widgets/ctextdraw.h"
#include "platform/shellopen.h"
#include "platform/window.h"
#include "tests/client/flightfixture.h"
#include "tests/lua/callresults.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::CallResults;

// Holds the addresses handed to RecordOpen, in call order. It is shared by the whole test binary's
// view of this fixture, so the constructor and each table case clear it before reading it.
std::vector<std::string> g_opened;

// Takes the place of the desktop's opener: it notes the address and answers success, so no browser
// is started by a test.
bool RecordOpen(const std::string& address) {
  g_opened.push_back(address);
  return true;
}

// Gives each test its own Lua state, a recorded opener, a recording driver and a window published
// in g_main_window. The outcome of a call is read from those three places: g_opened, the driver's
// log and the window's minimised state.
class WebBrowserTest : public testing::Test {
 protected:
  WebBrowserTest() {
    g_opened.clear();
    // SetShellOpener hands back the opener it replaces; the destructor needs it to leave the
    // process as it was.
    m_before = plat::SetShellOpener(RecordOpen);
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterShellScriptFunctions(L);
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
    plat::WindowClass windowClass;
    windowClass.name = "WebBrowserTestWindow";
    windowClass.procedure = plat::DefaultWindowProc;
    plat::RegisterWindowClass(windowClass);
    window = plat::CreateWindow("WebBrowserTestWindow", "test", plat::WS_VISIBLE, 0, 0, 640, 480);
    g_main_window.store(window);
  }
  ~WebBrowserTest() override {
    // The global handle is cleared before the window goes, so nothing can pick up a dead one, and
    // the class is unregistered only once its window is destroyed.
    g_main_window.store(0);
    plat::DestroyWindow(window);
    plat::UnregisterWindowClass("WebBrowserTestWindow");
    g_supervisor = nullptr;
    supervisor.SetGraphicsDriver(nullptr);
    lua_close(L);
    plat::SetShellOpener(m_before);
  }

  // Declared before the supervisor that points at it, so it is destroyed after it.
  kestest::RecordingGKGL driver;
  Supervisor supervisor;
  plat::WindowHandle window = 0;
  lua_State* L = nullptr;

 private:
  plat::ShellOpener m_before = nullptr;
};

// An accepted address has three effects together: one open, one flush and a minimised window. A
// refused argument has none of them. The script gets no result either way.
TEST_F(WebBrowserTest, OnlyWebAddressesAreFlushedMinimisedAndOpened) {
  ASSERT_NE(window, 0u);
  // The scheme is matched in any case, yet the address goes to the opener unchanged, with its
  // spaces, quotes and dollar signs. A leading space, a single slash after the colon or a zero
  // byte inside the string is enough for a refusal.
  const struct {
    const char* argument;
    const char* opened;  // null: refused
  } cases[] = {
      {"'HTTPS://example.org/'", "HTTPS://example.org/"},
      {"'http://example.org/a b?c=\"d\"&e=$(f)'", "http://example.org/a b?c=\"d\"&e=$(f)"},
      {"'file:///etc/passwd'", nullptr},
      {"'tool.exe'", nullptr},
      {"{}", nullptr},
      {"nil", nullptr},
      {"", nullptr},
      {"5", nullptr},
      {"' https://example.org/'", nullptr},
      {"'https://example.org/\\0--rm'", nullptr},
      {"'javascript:alert(1)'", nullptr},
      {"'https:/example.org'", nullptr},
      {"string.rep('x', 100000)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    g_opened.clear();
    driver.ClearCalls();
    // An accepted case leaves the window minimised, so without this the next refused case would
    // fail its last check.
    plat::ShowWindow(window, plat::SW_RESTORE);
    EXPECT_EQ(CallResults(L, std::string("Game.OpenWebBrowser(") + c.argument + ")"), "(none)");
    if (c.opened) {
      EXPECT_EQ(g_opened, std::vector<std::string>{c.opened});
      EXPECT_EQ(driver.Count("Flush"), 1u);
      EXPECT_TRUE(plat::IsWindowMinimized(window));
    } else {
      EXPECT_TRUE(g_opened.empty());
      EXPECT_EQ(driver.Count("Flush"), 0u);
      EXPECT_FALSE(plat::IsWindowMinimized(window));
    }
  }
}

// Every function of these Game rows, with argument sets no script should
// pass: they survive, leave the stack balanced, and open nothing.
TEST_F(WebBrowserTest, HostileArgumentsForEveryGameFunction) {
  // SetMaxFramerate records its limits in "config.ini".
  kestest::TempDir dir;
  // Declared after dir, so the working directory is left before the temporary directory is
  // removed.
  kestest::ScopedChdir cd(dir.path());
  RegisterFrameRateScriptFunctions(L);
  CTextDraw text("");
  // This global and g_object_engine point at locals of the test, so both must be cleared before it
  // returns.
  g_frame_rate_text = &text;
  ObjectEngine engine;
  g_object_engine = &engine;
  // Each set carries its own count n because a table's length doesn't count a trailing nil: {n =
  // 1, nil} passes one nil, while {n = 0} passes nothing. The trap table raises from its
  // metamethods, so a function that indexes, compares or converts it carelessly runs into an
  // error.
  ASSERT_EQ(luaL_dostring(L,
                          "local fail = function() error('hostile metamethod') end\n"
                          "local trap = setmetatable({}, {__index = fail, __newindex = fail, __len = fail,\n"
                          "  __tostring = fail, __call = fail, __eq = fail, __lt = fail, __concat = fail})\n"
                          "HOSTILE = {{n = 0}, {n = 1, nil}, {n = 2, 0/0, -(1/0)}, {n = 2, 1e308, -1e308},\n"
                          "  {n = 1, trap}, {n = 2, trap, trap}, {n = 1, string.rep('x', 70000)},\n"
                          "  {n = 1, '\\0'}, {n = 3, coroutine.create(fail), print, true},\n"
                          "  {n = 2, '0x10', ' 12 '}, {n = 1, -2^31 - 1}, {n = 1, 2^53}}\n"),
            0);
  const char* const kFunctions[] = {"SetMaxFramerate", "GetMaxFramerate",     "OpenWebBrowser", "ShowFPS",
                                    "HideFPS",         "ToggleFPS",           "ShowFPSgraph",   "HideFPSgraph",
                                    "ToggleFPSgraph",  "GetObjectAtScreenPos"};
  for (const char* function : kFunctions) {
    SCOPED_TRACE(function);
    // Each call has its own pcall, so a Lua error is an acceptable answer and the sweep goes on to
    // the next set. A failure of the chunk would come from the sweep itself.
    const std::string sweep =
        std::string("for _, args in ipairs(HOSTILE) do pcall(Game.") + function + ", unpack(args, 1, args.n)) end";
    EXPECT_EQ(luaL_dostring(L, sweep.c_str()), 0);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  EXPECT_TRUE(g_opened.empty());
  g_object_engine = nullptr;
  g_frame_rate_text = nullptr;
  // The sweep also called SetMaxFramerate, so zero is applied to keep a limit from carrying over
  // into later tests.
  ApplyMaxFrameRate(0);
}

// The camera stands at z -100 and looks along +z, so ships placed on the z axis lie under the
// screen's centre, 0.5, 0.5.
class PickTest : public flighttest::FlightTest {
 protected:
  PickTest() {
    Lua();
    RegisterShellScriptFunctions(L);
    g_supervisor = &supervisor;
    LookFrom({0, 0, -100});
  }
  // The sensor ranges are global, and a test here raises the storm flag in them.
  ~PickTest() override { g_sensor_ranges = SensorRanges{}; }
  // Sets both the view and the supervisor's separate camera position, which have to agree. The
  // direction is fixed, so only the eye moves.
  void LookFrom(const Float3& eye) {
    const Float3 forward{0, 0, 1};
    const Float3 up{0, 1, 0};
    supervisor.SetCameraView(0, &eye, &forward, &up);
    supervisor.m_camerapos = eye;
  }
  // A ship of its own item in the world at the place, under the key.
  void ShipAt(int32_t itemId, ObjectKey key, const Float3& at) {
    // The key is assigned before AddToWorld, so the ship enters the world under it. A failed
    // assertion leaves only this helper, not the calling test.
    ShipItem* item = MakeShipItem(itemId);
    StdShip* other = item->CreateShip(at, Quat{0, 0, 0, 1}, {}, {});
    ASSERT_NE(other, nullptr);
    other->id = key;
    other->AddToWorld(false);
  }
};

// A pick returns the two halves of the object's key: MakeObjectKey(0xFFFF, 7) comes back as 65535,
// 7.
TEST_F(PickTest, TheNearestObjectWithinRadarRangeOtherThanTheControlledShip) {
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "(none)");
  ShipAt(11, MakeObjectKey(0xFFFF, 7), {0, 0, 900});
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "65535, 7");
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos('0.5', '0.5')"), "65535, 7");
  // Off to the side: nothing under the point.
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0, 0)"), "(none)");
  // A storm shortens the radar range to 500.
  g_sensor_ranges.stormFlag = 1;
  // The ship at z 900 is 1000 from the eye, well past 500. The flag is then cleared so that the
  // same ship can be picked again below.
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "(none)");
  g_sensor_ranges.stormFlag = 0;

  // A ship nearer on the line is found first, unless it is the one flown.
  ShipItem* flown = FlyShip(40);
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "1, 5");
  // Until now the flown ship was an ordinary nearer object. Once controlled it is passed over, and
  // the pick reaches the farther ship behind it.
  Control(flown);
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "65535, 7");
}

// The only ship is on the centre line, so 3, 9 means the point was taken as the centre.
// Not-a-number, infinite and huge coordinates pick nothing, and a surplus argument is ignored.
TEST_F(PickTest, HostileArgumentsPickNothingOrTheCentre) {
  ShipAt(11, MakeObjectKey(3, 9), {0, 0, 400});
  const struct {
    const char* arguments;
    const char* results;
  } cases[] = {
      {"", "(none)"},  // 0, 0: the corner
      {"{}, {}", "(none)"},    {"0/0, 0.5", "(none)"}, {"1/0, 0.5", "(none)"},      {"1e300, -1e300", "(none)"},
      {"0.5, 0.5, 9", "3, 9"}, {"'x', nil", "(none)"}, {"0.5, 0.5 + 1e-9", "3, 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallResults(L, std::string("Game.GetObjectAtScreenPos(") + c.arguments + ")"), c.results) << c.arguments;
  }
  // Without the engine or the render core there is nothing to pick. The
  // render core comes back before the ships go, so they leave its lists.
  Supervisor* const renderCore = g_supervisor;
  g_supervisor = nullptr;
  EXPECT_EQ(CallResults(L, "Game.GetObjectAtScreenPos(0.5, 0.5)"), "(none)");
  g_supervisor = renderCore;
}

}  // namespace
