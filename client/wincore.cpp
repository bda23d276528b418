#include "client/wincore.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/base/programobjects.h"
#include "client/mainwindowproc.h"
#include "client/runclient.h"
#include "client/standardoutput.h"
#include "client/userfolder.h"
#include "gk/gamelog.h"
#include "gk/net/gknet.h"
#include "gk/runcontrol.h"
#include "gk/startupglobals.h"
#include "gk/sysreport.h"
#include "gk/vfs.h"
#include "gk/wincore.h"
#include "gk/wsastartup.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/signals.h"
#include "platform/sockets.h"
#include "platform/window.h"
#include "platform/windowbackend.h"

namespace {

constexpr const char* kWindowClass = "OstrelWindow";
constexpr unsigned kIconInformation = 0x40;

// The box for a failed system call: the failure's text under the caption
// "<source file> : (<line>)".
void ShowLastErrorBox(const char* text, const char* file, int line) {
  char caption[512];
  std::snprintf(caption, sizeof caption, "%s : (%d)", file, line);
  plat::ShowMessageBox(text, caption, kIconInformation);
}

void PrintStartLines() {
  char version[512];
  FormatOSVersionLine(version, sizeof version);
  std::printf("%s", version);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[64];
  if (localtime_r(&now, &local) && std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &local)) {
    std::printf("%s\n", stamp);
  } else {
    std::printf("(NULL time)\n");
  }
  std::fflush(stdout);
}

// The player asked for the per-user folder: a run that writes into the
// install folder instead says so, naming the folder and why.
std::string UserFolderFailureLine(const std::string& folder, const std::string& why) {
  return TerminalSafe(("The per-user folder " + (folder.empty() ? std::string("(none)") : folder) +
                       " cannot be used (" + why + "); the run's files stay in " + g_start_directory + "\n")
                          .c_str());
}

// A line of the start to the run's log (standard output, errors.log) and to
// standard error, where a player starting the program sees it; once only
// when the two are one file (a console run).
void SayAtStart(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (!plat::SameOpenFile(STDOUT_FILENO, STDERR_FILENO)) std::fputs(line.c_str(), stderr);
}

bool RegisterMainWindowClass() {
  plat::WindowClass windowClass;
  windowClass.name = kWindowClass;
  windowClass.procedure = MainWindowProc;
  windowClass.style = plat::CS_OWNDC | plat::CS_HREDRAW | plat::CS_VREDRAW;
  if (plat::RegisterWindowClass(windowClass)) return true;
  ShowLastErrorBox(plat::IsWindowClassRegistered(kWindowClass) ? "Class already exists."
                                                               : "The window class could not be registered.",
                   __FILE__, __LINE__);
  return false;
}

}  // namespace

std::string JoinCommandLine(int argc, char** argv) {
  // The line may hold the password: made in one allocation, so that no
  // shorter copy is left behind in freed memory as it grows.
  size_t length = 0;
  for (int i = 1; argv && i < argc && argv[i]; ++i) length += std::strlen(argv[i]) + 3;
  std::string line;
  line.reserve(length);
  for (int i = 1; argv && i < argc; ++i) {
    if (!argv[i]) break;
    if (i > 1) line += ' ';
    const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
    if (quote) line += '"';
    line += argv[i];
    if (quote) line += '"';
  }
  return line;
}

std::string FatalErrorText(int code) {
  switch (code) {
    case 0:
    case -3:
      return std::string();
    case 2:
      return "Invalid archive.";
    case -2:
      return "Out of memory.";
    case -1:
      return "This PC does not support DirectX 11 feature set 11.";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown error (%d)", code);
      return text;
    }
  }
}

void ShowFatalErrorBox(int code) {
  const std::string text = FatalErrorText(code);
  if (!text.empty()) plat::ShowMessageBox(text.c_str(), "Fatal Error", 0);
}

int WinMain(int argc, char** argv, const char* commandLine) {
  plat::IgnoreBrokenPipes();
  // A write past the file-size limit fails as on a full disk (said, the
  // earlier file kept) instead of ending the run there and then.
  plat::IgnoreFileSizeLimitSignal();
  MakeProgramObjects();
  RecordStartDirectory();
  std::string userFolderFailure;
  if (argc > 1 && argv && argv[1] && argv[1][0] == '-' && argv[1][1] == 'u') {
    // Settings, logs and screenshots go to the per-user folder; the game's
    // archives and loose data stay where the game was installed.
    const std::string folder = UserDataFolder();
    std::string why;
    if (EnterUserDataFolder(folder, g_start_directory, &why)) {
      if (g_start_directory[0]) VfsSetInstallFolder(g_start_directory);
    } else {
      userFolderFailure = UserFolderFailureLine(folder, why);
    }
  }
  const bool console = commandLine && std::strstr(commandLine, "console");
  StandardOutput output(console);
  PrintStartLines();
  if (!userFolderFailure.empty()) SayAtStart(userFolderFailure);

  if (!RegisterMainWindowClass()) return -3;
  BuildKeyboardLayoutTable();

  int result = -3;
  if (StartWinsock()) {
    // Sleeps and timers here are as fine as a millisecond already; the
    // period is only recorded.
    g_timer_period = 1;
    result = RunClient(argc, argv);
    // A run its scripts failed showed its own box and ended in order; its
    // status says it failed, without a second box.
    if (g_run_failed.load(std::memory_order_acquire) && (result == 0 || result == kRunFailedResult)) {
      result = kRunFailedResult;
    } else {
      ShowFatalErrorBox(result);
    }
    // The display or the window went away under a run that ended well: its
    // windows were closed as the player's close would. Those who started the
    // program read 0 as an end the player wished.
    if (result == 0 && plat::DisplayLost()) result = kDisplayLostResult;
    g_timer_period = 0;
    // Name lookups the session gave up on still finish before the sockets stop.
    JoinResolverThreads();
    plat::StopSockets();
  }

  FreeKeyboardLayoutTable();
  plat::UnregisterWindowClass(kWindowClass);
  return result;
}
