// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// The program's window closed by a real window manager (openbox), as a
// player's close button closes it, at each phase of a run: the run always
// ends, with the status of that phase, and never goes on without its window.
// A close while the loading screen is up (before or after its first frame,
// the picture held to its end) ends the start as a load the window's close
// stopped does (status 1, with its box); from the scripts' load on the
// session ends in order (status 0). Each phase is reached by a line the run
// writes, not by time: a phase that ends by itself (the picture's hold) is
// held still while the close goes through the manager. The bound on the
// run's end only tells an end from a run that never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/program/programundertest.h"
#include "tests/client/program/runoutput.h"
#include "tests/client/program/sampledata.h"
#include "tests/client/program/talkingrun.h"
#include "tests/support/hangbound.h"
#include "tests/support/openbox.h"
#include "tests/support/tempdir.h"
// Last: Xlib's macros would clash with the names above.
#include "tests/client/program/xwindow.h"

namespace {

// Bounds that only tell a run that ends from one that never does: a loaded
// machine under the sanitizers takes tens of seconds to start and wind down.
constexpr int kPhaseBoundMs = static_cast<int>(kestest::kHangBoundMs);
constexpr int kEndBoundMs = static_cast<int>(kestest::kHangBoundMs);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A window property of 32-bit items (empty when there is none).
std::vector<long> LongsOf(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return items;
}

// Polls until done holds, for realMs at most.
template <class Condition>
bool Within(int realMs, Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

// The program's window once the window manager has taken it on (it is on
// the manager's list of the windows it manages); 0 while it is not.
Window ManagedProgramWindow(Display* display) {
  const Window root = DefaultRootWindow(display);
  const Window window = programtest::FindWindowNamed(display, root, programtest::kWindowCaption);
  if (!window) return 0;
  for (long managed : LongsOf(display, root, "_NET_CLIENT_LIST"))
    if (static_cast<Window>(managed) == window) return window;
  return 0;
}

// Sends the window manager a request about the window, as a pager or a
// frame's button does, and waits until the X server has it.
void AskTheWindowManager(Display* display, Window window, const char* request, long first, long second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, request, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}

// Asks the window manager to close the window, as its close button does
// (the manager then sends the window WM_DELETE_WINDOW); 2: from a pager, the
// player's own request.
void CloseThroughTheWindowManager(Display* display, Window window) {
  AskTheWindowManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

// Asks the window manager for a change the test can see, and waits until it
// shows: the manager handles its requests in order, so a close asked for
// before has been handled (its WM_DELETE_WINDOW sent) by then.
bool WindowManagerCaughtUp(Display* display) {
  const Window root = DefaultRootWindow(display);
  const std::vector<long> before = LongsOf(display, root, "_NET_NUMBER_OF_DESKTOPS");
  if (before.empty()) return false;
  const long wanted = before[0] + 1;
  AskTheWindowManager(display, root, "_NET_NUMBER_OF_DESKTOPS", wanted, 0);
  return Within(kPhaseBoundMs, [&] {
    const std::vector<long> now = LongsOf(display, root, "_NET_NUMBER_OF_DESKTOPS");
    return !now.empty() && now[0] == wanted;
  });
}

// Reads the run's output until the line has come; false when the run ended
// or the bound passed first.
bool WaitForLine(programtest::RunOutput& output, const std::string& line, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPhaseBoundMs);
  while (seen.find(line) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !output.Read(seen, static_cast<int>(left))) return false;
  }
  return true;
}

// Interface scripts of the phases the sample's own does not stop at. Each
// says where it is in a line of its own.
constexpr const char* kScriptsLoadScript = R"(
io.write("the scripts load\n")
io.flush()
io.read()
io.write("the scripts loaded\n")
io.flush()
function OnIdle()
  io.write("a frame ran\n")
  io.flush()
end
)";

constexpr const char* kMessageBoxScript = R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 3 then
    io.write("a message box\n")
    io.flush()
    iup.Message("Kessaran", "The window closes while this box waits.")
    io.write("the message box returned\n")
    io.flush()
  end
end
)";

constexpr const char* kGameLoopScript = R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 5 then
    io.write("the game runs\n")
    io.flush()
  end
end
)";

constexpr const char* kMultithreaded = "";
constexpr const char* kSingleThreaded = "multithreaded=0\n";

struct Phase {
  const char* name;
  const char* threading;   // added to the sample's config.ini
  const char* script;      // the interface script, or null for the sample's own
  const char* closeAfter;  // the line the window is closed after; "": once it shows
  bool scriptWaits;        // the script waits for a line, given once the window has gone
  bool heldStill;          // the run is stopped from the line until the close has been sent
  int status;
  const char* afterClose;  // a line the run writes after the close, or null
  const char* never;       // a line the run never writes, or null
};

void PrintTo(const Phase& phase, std::ostream* os) { *os << phase.name; }

constexpr const char* kFatalBox = "[message box] Fatal Error: Unknown error (1)";
// Written as the loading picture starts to play to its end, after the
// shaders have loaded.
constexpr const char* kHoldLine = "Holding the loading picture to its end.\n";

const Phase kPhases[] = {
    {"BeforeTheLoadingPicturesFirstFrame", kMultithreaded, nullptr, "", false, false, 1, nullptr,
     "Starting game thread."},
    {"WhileTheShadersLoad", kMultithreaded, nullptr, "First frame shown after", false, false, 1, nullptr,
     "Starting game thread."},
    {"WhileTheLoadingPictureIsHeld", kMultithreaded, nullptr, kHoldLine, false, true, 1, nullptr,
     "Starting game thread."},
    {"WhileTheLoadingPictureIsHeldSingleThreaded", kSingleThreaded, nullptr, kHoldLine, false, true, 1, nullptr,
     "ko: "},
    {"WhileTheScriptsLoad", kMultithreaded, kScriptsLoadScript, "the scripts load\n", true, false, 0,
     "the scripts loaded\n", "a frame ran"},
    {"AtTheLoginDialog", kMultithreaded, nullptr, "ko: login dialog at ", false, false, 0, "Ending game thread.\n",
     nullptr},
    {"InsideAMessageBox", kMultithreaded, kMessageBoxScript, "a message box\n", false, false, 0,
     "the message box returned\n", nullptr},
    {"InsideAMessageBoxSingleThreaded", kSingleThreaded, kMessageBoxScript, "a message box\n", false, false, 0,
     "the message box returned\n", nullptr},
    {"InTheGamesLoop", kMultithreaded, kGameLoopScript, "the game runs\n", false, false, 0, "Ending game thread.\n",
     nullptr},
};

class WindowClose : public testing::TestWithParam<Phase> {};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST_P(WindowClose, X11TheRunEndsWithThePhasesStatus) {
  const Phase& phase = GetParam();
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no display";
  const std::string openboxPath = kestest::OnPath("openbox");
  if (openboxPath.empty()) GTEST_SKIP() << "no openbox to start";
  Display* display = XOpenDisplay(name);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(programtest::NotFatal);
  kestest::Openbox openbox(openboxPath, name);
  ASSERT_TRUE(openbox.Started());
  ASSERT_TRUE(Within(kPhaseBoundMs, [&] {
    return !LongsOf(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK").empty();
  })) << "openbox did not start";

  kestest::TempDir folder;
  ASSERT_EQ(programtest::MakeSampleData(folder.path(), true), 0);
  std::string config = ReadFile(folder.file("config.ini"));
  const size_t section = config.find("[Kessaran]\n");
  ASSERT_NE(section, std::string::npos) << config;
  config.insert(section + 11, phase.threading);
  folder.write("config.ini", config);
  if (phase.script) folder.write("ko/ko.lua", phase.script);

  // The sample runs until its window goes.
  programtest::TalkingRun run(folder.path(), folder.file("errors.log"), {{"KO_QUIT_SECONDS", "0"}});
  const pid_t pid = run.Pid();
  ASSERT_GT(pid, 0);
  programtest::RunOutput& output = run.Output();
  std::string seen;

  bool reached = *phase.closeAfter == 0 || WaitForLine(output, phase.closeAfter, seen);
  // Stopped, the run cannot leave a phase that ends by itself before the
  // close reaches it; it takes the close at its first look once it goes on.
  bool stopped = false, stoppedInThePhase = true, caughtUp = true;
  if (reached && phase.heldStill) {
    stopped = kill(pid, SIGSTOP) == 0;
    while (output.Read(seen, 0)) {
    }
    stoppedInThePhase = !phase.never || seen.find(phase.never) == std::string::npos;
  }
  Window window = 0;
  if (reached) reached = Within(kPhaseBoundMs, [&] { return (window = ManagedProgramWindow(display)) != 0; });
  if (reached) {
    CloseThroughTheWindowManager(display, window);
    if (stopped) caughtUp = WindowManagerCaughtUp(display);
    if (phase.scriptWaits) {
      // The window goes while the script still loads; then the script goes on.
      EXPECT_TRUE(Within(kPhaseBoundMs, [&] { return ManagedProgramWindow(display) == 0; })) << "the window stayed";
      EXPECT_TRUE(run.Answer("go on"));
    }
  }
  if (stopped) kill(pid, SIGCONT);
  run.CloseInput();

  int status = -1;
  bool ended = false;
  Within(kEndBoundMs, [&] {
    while (output.Read(seen, 0)) {
    }
    return ended = run.Ended(status);
  });
  const bool windowLeft = ManagedProgramWindow(display) != 0;
  if (!ended) status = run.Kill();
  while (output.Read(seen, 0)) {
  }
  XCloseDisplay(display);
  const std::string standardError = ReadFile(folder.file("stderr.txt"));
  ASSERT_TRUE(reached) << "the phase was never reached\n" << seen << standardError;
  EXPECT_TRUE(!phase.heldStill || stopped) << "the run could not be held still";
  EXPECT_TRUE(stoppedInThePhase) << "the run had left the phase before it was held still\n" << seen;
  EXPECT_TRUE(caughtUp) << "the window manager never showed it had handled the close";
  ASSERT_TRUE(ended) << "still running " << kEndBoundMs / 1000 << " s after its window was closed"
                     << (windowLeft ? "" : ", without its window") << "\n"
                     << seen << standardError;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << seen << standardError;
  EXPECT_EQ(WEXITSTATUS(status), phase.status) << seen << standardError;
  EXPECT_EQ(Count(standardError, kFatalBox), phase.status == 1 ? 1u : 0u) << standardError;
  if (phase.afterClose) {
    EXPECT_EQ(Count(seen, phase.afterClose), 1u) << seen;
  }
  if (phase.never) {
    EXPECT_EQ(seen.find(phase.never), std::string::npos) << seen;
  }
  EXPECT_EQ(standardError.find("AddressSanitizer"), std::string::npos) << standardError;
  EXPECT_EQ(standardError.find("runtime error:"), std::string::npos) << standardError;
}

INSTANTIATE_TEST_SUITE_P(Phases, WindowClose, testing::ValuesIn(kPhases),
                         [](const testing::TestParamInfo<Phase>& info) { return std::string(info.param.name); });

}  // namespace
