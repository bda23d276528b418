// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// The program started the way a player starts it. Beside the built program
// lies drivers64/rastermill.so, so a run opens its window and draws frames
// until its script quits (and the sound plug-ins, so it plays its sound
// through the one of highest priority, to the null device). A copy of the program in a folder without
// drivers finds no graphics driver: that run ends on the no-window path,
// with its box, and never by a crash. Under a display a second X client
// reads the window back, and clicks in it through the X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "client/wincore.h"
#include "kes_testpaths.h"
#include "tests/client/program/programundertest.h"
#include "tests/client/program/runoutput.h"
#include "tests/client/program/sampledata.h"
#include "tests/support/childprogram.h"
#include "tests/support/ddsfile.h"
#include "tests/support/fiforeader.h"
#include "tests/support/hangbound.h"
#include "tests/support/namedlocale.h"
#include "tests/support/processortime.h"
#include "tests/support/tempdir.h"
#include "tests/support/wavewriter.h"
// Last: Xlib's macros would clash with the names above.
#include "tests/client/program/xwindow.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string standardError;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// How the child is started: its standard output and input, and whether it
// sees the display.
struct Launch {
  std::string program = programtest::Program();
  bool display = false;
  std::string displayName;  // given as DISPLAY instead of the test's own
  int input = -1;           // the child's standard input, else /dev/null
  int output = -1;          // the child's standard output, else /dev/null
  std::vector<std::pair<std::string, std::string>> environment;  // set last
  // The largest file the child may write; 0: no limit.
  rlim_t fileSizeLimit = 0;
};

pid_t Start(const std::string& folder, const std::vector<std::string>& arguments, const Launch& launch) {
  kestest::ChildProgram child;
  child.arguments = {launch.program};
  child.arguments.insert(child.arguments.end(), arguments.begin(), arguments.end());
  child.outputFd = launch.output;
  child.errorPath = "stderr.txt";
  child.input = launch.input;
  child.keepDisplay = launch.display;
  child.processorsInTurn = true;
  child.fileSizeLimit = launch.fileSizeLimit;
  if (!launch.displayName.empty()) child.environment.emplace_back("DISPLAY", launch.displayName);
  child.environment.insert(child.environment.end(), launch.environment.begin(), launch.environment.end());
  return kestest::StartChildProgram(folder, child);
}

ProgramRun Finish(pid_t child, const std::string& folder) {
  ProgramRun run;
  if (child < 0) return run;
  waitpid(child, &run.status, 0);
  run.standardError = ReadFile(folder + "/stderr.txt");
  return run;
}

ProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                      const Launch& launch = Launch{}) {
  return Finish(Start(folder, arguments, launch), folder);
}

// Finish for a child whose work a loaded machine stretches many times over
// (a run under memcheck): it is waited for as long as it uses processor
// time, and only the hang bound without any (a hang) ends it, killed:
// hung is then set.
struct LongRun : ProgramRun {
  bool hung = false;
};
LongRun FinishWhileItWorks(pid_t child, const std::string& folder) {
  LongRun run;
  if (child < 0) return run;
  kestest::WorkWatch watch([child] { return kestest::ProcessorTicks(child); },
                           std::chrono::milliseconds(kestest::kHangBoundMs));
  constexpr timespec kLook{0, 100 * 1000 * 1000};
  while (waitpid(child, &run.status, WNOHANG) != child) {
    if (watch.Stalled()) {
      run.hung = true;
      kill(child, SIGKILL);
      waitpid(child, &run.status, 0);
      break;
    }
    nanosleep(&kLook, nullptr);
  }
  run.standardError = ReadFile(folder + "/stderr.txt");
  return run;
}

// A copy of the program (a second name for the same file) in a folder of its
// own, without a drivers folder beside it.
std::string ProgramWithoutDrivers(const kestest::TempDir& folder) {
  const std::string copy = folder.file("kessaran");
  if (link(programtest::Program(), copy.c_str()) != 0) return programtest::Program();
  return copy;
}

// The smallest tree a run needs: the interface script, which ends the run
// after a few frames.
constexpr const char* kQuitAfterThreeFrames = R"(
frames = 0
function OnIdle()
  frames = frames + 1
  io.write("frame " .. frames .. "\n")
  if frames == 3 then Game.Quit() end
end
)";

TEST(Kessaran, WithoutAGraphicsDriverTheRunEndsOnTheNoWindowPathWithItsBox) {
  kestest::TempDir folder;
  Launch launch;
  launch.program = ProgramWithoutDrivers(folder);
  ASSERT_NE(launch.program, programtest::Program());
  ProgramRun run = RunProgram(folder.path(), {}, launch);

  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  // -1 reaches the shell as 255.
  EXPECT_EQ(WEXITSTATUS(run.status), 255) << run.standardError;
  EXPECT_NE(run.standardError.find("[message box] Fatal Error: This PC does not support DirectX 11 feature set 11.\n"),
            std::string::npos)
      << run.standardError;
  EXPECT_NE(run.standardError.find("Fatal Error: Couldn't open window.\n"), std::string::npos);

  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_EQ(log.rfind("Windows ", 0), 0u) << log;
  EXPECT_NE(log.find("archive returned 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Using multithreaded rendering.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Fatal Error: Couldn't open window.\n"), std::string::npos) << log;
  // No driver was chosen: nothing was written back.
  EXPECT_EQ(ReadFile(folder.file("config.ini")).find("VideoDriver"), std::string::npos);
}

TEST(Kessaran, ConsoleRunWritesNoErrorsLog) {
  kestest::TempDir folder;
  Launch launch;
  launch.program = ProgramWithoutDrivers(folder);
  ProgramRun run = RunProgram(folder.path(), {"console"}, launch);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(access(folder.file("errors.log").c_str(), F_OK), -1);
}

TEST(Kessaran, HeadlessTheRunDrawsFramesUntilItsScriptQuits) {
  kestest::TempDir folder;
  folder.write("ko/ko.lua", kQuitAfterThreeFrames);
  folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
  ProgramRun run = RunProgram(folder.path(), {});

  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("Using multithreaded rendering.\n"), std::string::npos) << log;
  const size_t start = log.find("Starting game thread.\n");
  ASSERT_NE(start, std::string::npos) << log;
  const size_t third = log.find("frame 3\n", start);
  EXPECT_NE(third, std::string::npos) << log;
  EXPECT_NE(log.find("Ending game thread.\n", third), std::string::npos) << log;
  EXPECT_EQ(log.find("frame 4\n"), std::string::npos) << log;
  // The chosen driver and the mode went back to config.ini.
  const std::string config = ReadFile(folder.file("config.ini"));
  EXPECT_NE(config.find("VideoDriver=Rastermill GKGL driver\n"), std::string::npos) << config;
  EXPECT_NE(config.find("AudioDriver=Voicegraph driver\n"), std::string::npos) << config;
  EXPECT_NE(config.find("xres=1280\n"), std::string::npos) << config;
  EXPECT_NE(config.find("yres=720\n"), std::string::npos) << config;
}

// The run as players start it (its log in errors.log, under its ceiling),
// followed by memcheck to the last exit handler: nothing the program handed
// the C or C++ library (a stream, a buffer, a handler) is freed while the
// library can still reach it. The C++ standard streams are made by a library
// the graphics driver loads after the log's stream is in place, and flushed
// at exit; a write there into memory the program had freed is invisible to
// the sanitizers (it happens inside the C library, into a block they keep
// aside), so this runs against a program built without them. Memcheck
// stretches the run many times over, and a loaded machine as much again: the
// run is waited for for as long as it works.
TEST(Kessaran, UnderMemcheckTheRunTouchesNoFreedMemoryToItsLastExitHandler) {
  if (programtest::ProgramHasSanitizers()) GTEST_SKIP() << "memcheck cannot run a program built with the sanitizers";
  const char* memcheck = "/usr/bin/valgrind";
  ASSERT_EQ(access(memcheck, X_OK), 0) << "valgrind is not installed (tools/setup installs it)";
  kestest::TempDir folder;
  folder.write("ko/ko.lua", kQuitAfterThreeFrames);
  folder.write("config.ini", "[Kessaran]\nxres=640\nyres=480\nbpp=32\n");
  Launch launch;
  launch.program = memcheck;
  const std::string suppressions = std::string(KES_TEST_DATA_DIR) + "/memcheck/loader.supp";
  const LongRun run =
      FinishWhileItWorks(Start(folder.path(),
                               {"--error-exitcode=99", "--error-limit=no", "--suppressions=" + suppressions,
                                "--log-file=memcheck.txt", programtest::Program()},
                               launch),
                         folder.path());

  const std::string report = ReadFile(folder.file("memcheck.txt"));
  ASSERT_FALSE(run.hung) << "memcheck used no processor time for " << kestest::kHangBoundMs / 1000 << " s\n" << report;
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << report;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError << report.substr(0, 6000);
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report.substr(0, 6000);
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("frame 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Ending game thread.\n"), std::string::npos) << log;
}

// A script that sets a locale whose case table keeps I and i apart
// (Turkish) changes what its own text means, never what the program's names
// mean: the player's binds of keys spelt in any case are made and saved, a
// file named in capitals is found, and a button made with the sample's
// toolkit scripts has its action and takes "active" (the fields of its
// table name the toolkit's attributes). Run as players run the program: the C
// library's own case folding is what the locale changes (the sanitizers put
// one of their own, which ignores the locale, in place of some of it).
TEST(Kessaran, UnderAScriptsTurkishLocaleThePlayersBindsAndTheFilesNamesHold) {
  const std::string& turkish = kestest::TurkishLocaleName();
  if (turkish.empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
  kestest::TempDir folder;
  folder.write("config.ini", "[Kessaran]\nxres=640\nyres=480\nbpp=32\n");
  folder.write("ko/flight.lua", "flight = 1\n");
  std::error_code copied;
  std::filesystem::create_directories(folder.file("lua"), copied);
  std::filesystem::copy(std::string(KES_SAMPLE_DATA_DIR) + "/loose/lua/iup", folder.file("lua/iup"),
                        std::filesystem::copy_options::recursive, copied);
  ASSERT_FALSE(copied) << copied.message();
  folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    io.write("locale: " .. tostring(os.setlocale(os.getenv("KO_LOCALE"))) .. "\n")
    io.write("upper: " .. string.upper("i") .. "\n")
    for _, line in ipairs({"bind SHIFT +Turbo", "bind insert +Brakes", "bind RIGHTARROW +Shoot2"}) do
      gkinterface.GKProcessCommand(line)
    end
    io.write("found: " .. tostring(gksys.ReadFile("KO/FLIGHT.LUA")) .. "\n")
    local button = iup.button{title = "Go", action = function() end}
    button.active = "NO"
    io.write("button: " .. tostring(iup.GetAttribute(button.handle, "ACTION")) .. ", " ..
      tostring(iup.GetAttribute(button.handle, "TITLE")) .. ", " ..
      tostring(iup.GetAttribute(button.handle, "ACTIVE")) .. "\n")
  elseif frames == 3 then
    Game.Quit()
  end
end
)");
  Launch launch;
  launch.environment = {{"KO_LOCALE", turkish}};
  ProgramRun run = RunProgram(folder.path(), {}, launch);

  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  // The script's own text follows the locale it set.
  EXPECT_NE(log.find("locale: " + turkish + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("upper: i\n"), std::string::npos) << log;
  EXPECT_NE(log.find("found: flight = 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("button: button_action, Go, NO\n"), std::string::npos) << log;
  const std::string saved = ReadFile(folder.file("wgaf.cfg"));
  for (const char* bind : {"bind Shift +Turbo\n", "bind Insert +Brakes\n", "bind RightArrow +Shoot2\n"})
    EXPECT_NE(saved.find(bind), std::string::npos) << bind << "\n" << saved << log;
}

// A player's settings through three runs on one folder: the first sets them
// as a player does (the console's set, alias and bind lines, a script's
// Game.SetCVar), and refuses, with a line that says why, those "wgaf.cfg"
// could not give back; the two starts after it read every one as it was
// set, with nothing of the file run as a command of its own. Each run's
// script sets its locale first when one is named (a script's os.setlocale
// changes the C library's case and number forms in the process).
constexpr const char* kSettingsScript = R"(
frames = 0
local function run(line) gkinterface.GKProcessCommand(line) end
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    local locale = os.getenv("KO_LOCALE")
    if locale then io.write("locale: " .. tostring(os.setlocale(locale)) .. "\n") end
    if os.getenv("KO_RUN") == "set" then
      run([[set hailmsg 'Hail, "Ace" here']])
      run("set fov 80.5")
      -- Saved as a line of exactly 255 characters.
      run('alias GreetIng "say ' .. string.rep("w", 234) .. '"')
      run('alias shout "say ' .. string.rep("x", 250) .. '"')
      run("bind F2 greeting")
      run("bind SHIFT +Turbo")
      io.write("both: " .. tostring(Game.SetCVar("hailmsg", [[it's "both"]])) .. "\n")
      io.write("two lines: " .. tostring(Game.SetCVar("hailmsg", "one\nset fov 1")) .. "\n")
    end
    io.write("hailmsg: [" .. tostring(Game.GetCVar("hailmsg")) .. "]\n")
    io.write("fov x 10: " .. string.format("%d", Game.GetCVar("fov") * 10) .. "\n")
    io.write("F2: " .. tostring(Game.GetCommandForBind(0x10000F71)) .. "\n")
    io.write("Shift: " .. tostring(Game.GetCommandForBind(0x10000F10)) .. "\n")
    run("alias")
  elseif frames == 3 then
    Game.Quit()
  end
end
)";

// The three runs, in the named locale (empty: the script sets none).
void SettingsSurviveTwoRestarts(const std::string& locale) {
  kestest::TempDir folder;
  folder.write("config.ini", "[Kessaran]\nxres=640\nyres=480\nbpp=32\n");
  folder.write("ko/ko.lua", kSettingsScript);
  const std::string greet = "GreetIng = \"say " + std::string(234, 'w') + "\"";
  for (const char* which : {"set", "read", "read again"}) {
    SCOPED_TRACE(which);
    Launch launch;
    launch.environment = {{"KO_RUN", which}};
    if (!locale.empty()) launch.environment.emplace_back("KO_LOCALE", locale);
    ProgramRun run = RunProgram(folder.path(), {}, launch);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
    const std::string log = ReadFile(folder.file("errors.log"));
    if (!locale.empty()) {
      EXPECT_NE(log.find("locale: " + locale + "\n"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("hailmsg: [Hail, \"Ace\" here]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("fov x 10: 805\n"), std::string::npos) << log;
    EXPECT_NE(log.find("F2: GreetIng\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Shift: +Turbo\n"), std::string::npos) << log;
    EXPECT_NE(log.find(greet), std::string::npos) << log;
    EXPECT_EQ(log.find("shout ="), std::string::npos) << log;
    if (std::string(which) == "set") {
      const std::string refused = "keeps its value; wgaf.cfg could not keep the new one, as it holds ";
      EXPECT_NE(log.find("both: false\n"), std::string::npos) << log;
      EXPECT_NE(log.find("two lines: false\n"), std::string::npos) << log;
      EXPECT_NE(log.find("set: 'hailmsg' " + refused + "both kinds of quote"), std::string::npos) << log;
      EXPECT_NE(log.find("set: 'hailmsg' " + refused + "a line end"), std::string::npos) << log;
      EXPECT_NE(log.find("alias: 'shout' is not changed; wgaf.cfg could not keep it, as its line would pass 255 "
                         "characters"),
                std::string::npos)
          << log;
    } else {
      // Nothing of the file was cut off, run as a command, or misread.
      for (const char* fault : {"Error: no such command", "Error: line", "Usage:", "keeps its", "is not changed"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
    }
    const std::string saved = ReadFile(folder.file("wgaf.cfg"));
    std::istringstream lines(saved);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 255u) << line;
  }
}

TEST(Kessaran, ThePlayersSettingsComeBackAsSetThroughTwoRestarts) { SettingsSurviveTwoRestarts(""); }

TEST(Kessaran, UnderAScriptsTurkishLocaleThePlayersSettingsComeBackAsSetThroughTwoRestarts) {
  const std::string& turkish = kestest::TurkishLocaleName();
  if (turkish.empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
  SettingsSurviveTwoRestarts(turkish);
}

// A fixed step at the clock's signed edge would carry the game clock past
// it in the first frame: the step is held to a sane one, said in the log,
// and the run (under the sanitizers in the test build) goes on cleanly.
TEST(Kessaran, AFixedStepAtTheClocksEdgeIsHeldAndTheRunEndsCleanly) {
  kestest::TempDir folder;
  folder.write("ko/ko.lua", kQuitAfterThreeFrames);
  folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
  ProgramRun run = RunProgram(folder.path(), {"-t", "2147483647"});
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("The fixed time step of 2147483647 ms is taken as 10000 ms\n"), std::string::npos) << log;
  EXPECT_NE(log.find("frame 3\n"), std::string::npos) << log;
}

// The samples of a float WAVE dump (format 3, stereo, 44100 Hz); empty
// when it is not one.
std::vector<float> FloatDump(const std::string& bytes) {
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
  bool isFloatStereo = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    if (at + 8 + size > bytes.size()) return {};
    if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16)
      isFloatStereo = u16(at + 8) == 3 && u16(at + 10) == 2 && u32(at + 12) == 44100;
    if (bytes.compare(at, 4, "data") == 0) {
      if (!isFloatStereo) return {};
      std::vector<float> samples(size / 4);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 4);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// A 16-bit mono 44100 Hz WAVE file holding one value for frames frames.
std::string Steady(int16_t value, int frames) {
  std::string data;
  for (int i = 0; i < frames; ++i) data += kestest::LE16(static_cast<uint16_t>(value));
  return kestest::PcmWave({1, 1, 44100, 16}, data);
}

// A script switches the sound plug-in in the middle of the run (voicegraph,
// of highest priority, to tonebell), each playing its own sound: the
// capture's dump holds both, the first in order before the second, in the
// first plug-in's format. And the sound table's broken rows, read before
// the script defined its log, are in the errors log.
TEST(Kessaran, ADriverSwitchKeepsTheWholeRunInTheDumpAndTheTablesFaultsAreLogged) {
  kestest::TempDir folder;
  folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
  folder.write("before.wav", Steady(8192, 88200));
  folder.write("after.wav", Steady(-4096, 88200));
  folder.write("dat/sndtable.dat",
               "sound before before.wav { preload 1 }\n"
               "sound after after.wav { preload 1 }\n"
               "sound slow before.wav { rate 0.5 }\n"
               "sound gone missing.wav { preload 1 }\n"
               "sound cut before.wav { rate");
  folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    first = gksound.GKCreateSound('before')
    first:Play()
  elseif not second and first:GetPercentComplete() > 0.5 then
    -- Half of it was mixed on the first plug-in.
    first:Stop()
    gkinterface.SetAudioDriver('Windows Sound (WAV) driver')
    io.write('switched to ' .. gkinterface.GetCurrentAudioDriverName() .. '\n')
    second = gksound.GKCreateSound('after')
    second:Play()
  elseif second and second:GetPercentComplete() > 0.5 then
    Game.Quit()
  end
  if frames > 1000000 then Game.Quit() end
end
)");
  const std::string dump = folder.file("heard.wav");
  Launch launch;
  launch.environment = {{"KES_AUDIO", "capture"}, {"KES_AUDIO_DUMP", dump}};
  ProgramRun run = RunProgram(folder.path(), {}, launch);
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("switched to Windows Sound (WAV) driver\n"), std::string::npos) << log;
  EXPECT_NE(log.find("slow: rate 0.5 is below 1 Hz; the sound plays nothing\n"), std::string::npos) << log;
  EXPECT_NE(log.find("rate: expected rvalue\n"), std::string::npos) << log;
  EXPECT_NE(log.find("load_sample: Couldn't open missing.wav (gone)\n"), std::string::npos) << log;

  const std::vector<float> heard = FloatDump(ReadFile(dump));
  ASSERT_FALSE(heard.empty()) << "no float stereo dump at " << dump;
  const float before = 8192.0f / 32767.0f;  // mixed in float
  const float after = -4096.0f / 32768.0f;  // mixed in 16 bits by tonebell
  size_t beforeFrames = 0, afterFrames = 0, lastBefore = 0, firstAfter = heard.size();
  for (size_t i = 0; i + 1 < heard.size(); i += 2) {
    if (heard[i] == before && heard[i + 1] == before) {
      ++beforeFrames;
      lastBefore = i;
    }
    if (heard[i] == after && heard[i + 1] == after) {
      ++afterFrames;
      firstAfter = std::min(firstAfter, i);
    }
  }
  // Half of each sound was mixed; a plug-in's buffers may hold back the
  // last of what it was given when it stops.
  EXPECT_GT(beforeFrames, 44100u / 4) << heard.size() / 2 << " frames";
  EXPECT_GT(afterFrames, 44100u / 4) << heard.size() / 2 << " frames";
  EXPECT_LT(lastBefore, firstAfter);
}

// The sound goes to ALSA, through its "file" plug-in into a command that
// reads one byte and quits, or one that never reads: the device fails (a
// pipe without a reader must not end the program by its signal) or takes
// nothing, its sound is lost and the run goes on, and the script, seeing
// that line in the errors log, ends a run that then exits at once (the
// stalled device holds nothing). The second command ends itself soon after
// the program.
TEST(Kessaran, AnAlsaDeviceWhoseReaderQuitsOrStallsLosesTheSoundAndTheRunGoesOn) {
  struct Case {
    const char* device;
    const char* why;
  } cases[] = {
      {"file:FILE=\"|head -c 1 >/dev/null\",FORMAT=raw", "\" lost (Input/output error)"},
      {"file:FILE=\"|while kill -0 $PPID 2>/dev/null; do sleep 1; done\",FORMAT=raw",
       "\" lost (it has taken no frames for 1 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    kestest::TempDir folder;
    folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
    folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  local log = io.open('errors.log')
  local text = log and log:read('*a') or ''
  if log then log:close() end
  if text:find('; the sound is not heard until the device takes frames again', 1, true) or frames > 1000000 then
    Game.Quit()
  end
end
)");
    Launch launch;
    launch.environment = {{"KES_AUDIO", "alsa"}, {"KES_AUDIO_DEVICE", c.device}};
    ProgramRun run = RunProgram(folder.path(), {}, launch);
    const std::string log = ReadFile(folder.file("errors.log"));
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << log;
    EXPECT_NE(log.find("ALSA output on"), std::string::npos) << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    EXPECT_NE(log.find("closed before the device came back"), std::string::npos) << log;
    EXPECT_NE(log.find("Ending game thread.\n"), std::string::npos) << log;
  }
}

// The password given with -p works for the scripts but is gone from the
// process's command line, which every local user can read.
TEST(Kessaran, ThePasswordOptionIsNotInTheProcessList) {
  kestest::TempDir folder;
  folder.write("ko/ko.lua", R"(
function OnIdle()
  local file = io.open("/proc/self/cmdline", "rb")
  local line = file and file:read("*a") or ""
  if file then file:close() end
  io.write("command line read: " .. tostring(#line > 0) .. "\n")
  io.write("password shown: " .. tostring(line:find("Xy-7secret", 1, true) ~= nil) .. "\n")
  io.write("user shown: " .. tostring(line:find("pilot", 1, true) ~= nil) .. "\n")
  io.write("password option: " .. tostring(gkinterface.GetPasswordOption()) .. "\n")
  Game.Quit()
  OnIdle = nil
end
)");
  folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
  ProgramRun run = RunProgram(folder.path(), {"-p", "Xy-7secret", "-u", "pilot"});
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("command line read: true\npassword shown: false\nuser shown: true\n"
                     "password option: Xy-7secret\n"),
            std::string::npos)
      << log;
}

// The password given with -p is kept only where the program keeps it, in
// pages left out of core dumps, whether the command line or "args.txt" gave
// it: the script searches every other mapping a dump would hold (as the
// program sees its own memory) and finds no copy, while it does find the
// other options' values and its own strings on the heap. Its patterns match
// the texts without holding them.
TEST(Kessaran, ThePasswordOptionHasNoCopyADumpWouldHold) {
  const std::vector<std::string> options = {"-s", "Marker-4711-signup", "-u", "pilot", "-p", "Xy-7secret-of-the-pilot"};
  // On the command line, and in "args.txt", which is read when the command
  // line gives nothing.
  for (const bool inFile : {false, true}) {
    SCOPED_TRACE(inFile ? "args.txt" : "command line");
    kestest::TempDir folder;
    folder.write("ko/ko.lua", R"lua(
local function Regions()
  local file = io.open("/proc/self/smaps", "rb")
  local text = file:read("*a")
  file:close()
  local regions, current = {}, nil
  for line in text:gmatch("[^\n]+") do
    local from, to, perms = line:match("^(%x+)%-(%x+) (%S+)")
    if from then
      current = {from = tonumber(from, 16), to = tonumber(to, 16), data = perms:sub(1, 2) == "rw", rss = 0}
      regions[#regions + 1] = current
    elseif current then
      local rss = line:match("^Rss:%s+(%d+) kB")
      if rss then current.rss = tonumber(rss) end
      local flags = line:match("^VmFlags:(.*)$")
      if flags and (" " .. flags .. " "):find(" dd ", 1, true) then current.outOfDumps = true end
    end
  end
  return regions
end

-- The number of places each pattern matches in the data a dump holds (the
-- mappings the program writes); reservations of more than a gigabyte (the
-- sanitizers' shadow) hold none of the program's own data.
local function Count(patterns)
  local counts = {}
  for i = 1, #patterns do counts[i] = 0 end
  local memory = io.open("/proc/self/mem", "rb")
  for _, r in ipairs(Regions()) do
    if r.data and r.rss > 0 and not r.outOfDumps and r.to - r.from <= 2 ^ 30 then
      local at = r.from
      while at < r.to do
        local size = math.min(2 ^ 20, r.to - at)
        local chunk = memory:seek("set", at) and memory:read(size)
        if not chunk then break end
        for i, pattern in ipairs(patterns) do
          local from = 1
          while true do
            local a, b = chunk:find(pattern, from)
            if not a then break end
            -- A match in the overlap is counted in the next chunk.
            if at + size < r.to and a > size - 64 then break end
            counts[i] = counts[i] + 1
            from = b + 1
          end
        end
        at = at + (at + size < r.to and size - 64 or size)
      end
    end
  end
  memory:close()
  return counts
end

function OnIdle()
  local probe = "heap" .. "probe" .. tostring(4242)
  local counts = Count({"Xy%-7s[e]cret%-of%-the%-pilot", "Mark[e]r%-4711%-signup", "heapp[r]obe4242"})
  io.write("password copies: " .. counts[1] .. "\n")
  io.write("signup found: " .. tostring(counts[2] > 0) .. "\n")
  io.write("probe found: " .. tostring(counts[3] > 0) .. " " .. #probe .. "\n")
  Game.Quit()
  OnIdle = nil
end
)lua");
    folder.write("config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n");
    std::string lines;
    for (const std::string& option : options) lines += option + "\n";
    if (inFile) folder.write("args.txt", lines);
    ProgramRun run = RunProgram(folder.path(), inFile ? std::vector<std::string>{} : options);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
    const std::string log = ReadFile(folder.file("errors.log"));
    EXPECT_NE(log.find("password copies: 0\nsignup found: true\nprobe found: true 13\n"), std::string::npos) << log;
  }
}

// Reads the child's output until the line appears at or after from, or the
// output ends; answers where the line ends in seen, npos when it never came.
size_t WaitForLine(programtest::RunOutput& output, const std::string& line, std::string& seen, size_t from = 0) {
  while (seen.find(line, from) == std::string::npos)
    if (!output.Read(seen, -1)) return std::string::npos;
  return seen.find(line, from) + line.size();
}

// Reads what the child writes until it ends.
std::string ReadRest(programtest::RunOutput& output) {
  std::string rest;
  while (output.Read(rest, -1)) {
  }
  return rest;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Under a file-size limit that lets no file grow past a few bytes, every
// file the run and its script write fails as on a full disk: the run goes on
// to its end and exits 0, each failure is said, whatever stood at the names
// before is whole, and nothing half written is left beside it. A console
// run, so that the log comes through a pipe, which the limit does not stop.
TEST(Kessaran, UnderAFileSizeLimitEveryWriteFailsAsSaidAndTheEarlierFilesStayWhole) {
  kestest::TempDir folder;
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {"config.ini", "[Kessaran]\nxres=1280\nyres=720\nbpp=32\n"},
      {"rec.dem", "an earlier recording, whole"},
      {"scene.dump", "an earlier scene dump, whole"},
      {"saved.txt", "an earlier saved file, whole"},
      {"shot.png", "an earlier picture, whole"},
  };
  for (const auto& [name, content] : earlier) folder.write(name, content);
  folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    Game.StartRecording('rec.dem')
    OE.DumpScene('scene.dump')
    gksys.SaveAsFile('saved.txt', string.rep('z', 100000))
    gkinterface.GKProcessCommand('dump shot.png')
  elseif frames == 3 then
    Game.StopRecording()
    io.write('script done\n')
    Game.Quit()
  end
end
)");
  int fromChild[2];
  ASSERT_EQ(pipe(fromChild), 0);
  Launch launch;
  launch.output = fromChild[1];
  // Less than the recording's header with an empty scene, or a scene dump.
  launch.fileSizeLimit = 8;
  const pid_t child = Start(folder.path(), {"console"}, launch);
  close(fromChild[1]);
  programtest::RunOutput output(fromChild[0], "");
  const std::string log = ReadRest(output);
  const ProgramRun run = Finish(child, folder.path());

  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << log;
  EXPECT_NE(log.find("script done\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Ending game thread.\n"), std::string::npos) << log;
  for (const char* said :
       {"Recording rec.dem could not be written to the end; it was not changed.",
        "DumpScene: cannot write scene.dump (File too large); it was not changed.",
        "SaveAsFile: cannot write saved.txt (File too large); it was not changed.", "Error: Unable to save screenshot.",
        "Cannot write config.ini; it was not changed.", "Cannot write wgaf.cfg; it was not changed."})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  for (const auto& [name, content] : earlier) EXPECT_EQ(ReadFile(folder.file(name)), content) << name;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"config.ini", "ko", "rec.dem", "saved.txt", "scene.dump", "shot.png",
                                            "stderr.txt"}));
}

// A player's sound device that takes no frames for a while and then takes
// them again (a sound server that hiccups), under each sound plug-in: ALSA's
// "file" plug-in writes into a FIFO that the test reads, stops reading until
// the run has lost the sound, and reads again. The run keeps the device: the
// sound reaches it again, and the log says when it was lost and when it was
// back, never that it went on while nothing was heard.
TEST(Kessaran, AnAlsaDeviceThatStallsAndComesBackGetsTheSoundAgain) {
  constexpr uint32_t kBound = 120000;  // ms of real time: a safety bound only
  constexpr size_t kSecond = 44100 * 8;
  for (const char* driver : {"Voicegraph driver", "Sessionmix driver", "Windows Sound (WAV) driver"}) {
    SCOPED_TRACE(driver);
    kestest::TempDir folder;
    const std::string fifo = folder.file("alsa.fifo");
    kestest::FifoReader reader(fifo, false);
    ASSERT_TRUE(reader.Ok());
    folder.write("config.ini", std::string("[Kessaran]\nxres=1280\nyres=720\nbpp=32\nAudioDriver=") + driver + "\n");
    // Runs until the test leaves a file named quit (two minutes at most).
    folder.write("ko/ko.lua", R"(
function OnIdle()
  started = started or os.time()
  local quit = io.open('quit')
  if quit then quit:close() end
  if quit or os.time() - started > 120 then Game.Quit() end
end
)");
    int fromChild[2];
    ASSERT_EQ(pipe(fromChild), 0);
    Launch launch;
    launch.output = fromChild[1];
    launch.environment = {{"KES_AUDIO", "alsa"}, {"KES_AUDIO_DEVICE", "file:'" + fifo + "',raw"}};
    // Its log lines come in its errors.log, as players run it.
    const pid_t child = Start(folder.path(), {}, launch);
    close(fromChild[1]);
    programtest::RunOutput output(fromChild[0], folder.file("errors.log"));

    // The sound plays; then the reader stands until the run has lost it.
    // (An open that outlasts the stall time, as a process's first ALSA open
    // may on a loaded machine, starts the sound lost until the device has
    // opened: that loss and its end are not the stall's.)
    const std::string stalled =
        "\" lost (it has taken no frames for 1 s); the sound is not heard until the device takes frames again\n";
    std::string seen;
    EXPECT_NE(WaitForLine(output, "Starting game thread.\n", seen), std::string::npos) << seen;
    EXPECT_TRUE(reader.AwaitBytes(kSecond, kBound));
    reader.Pause();
    const size_t lost = WaitForLine(output, stalled, seen);
    EXPECT_NE(lost, std::string::npos) << seen;
    const size_t heardBefore = reader.Size();
    reader.Resume();
    EXPECT_NE(WaitForLine(output, "\" is back; ", seen, lost), std::string::npos) << seen;
    // A second of the sound reaches the device before the run ends.
    EXPECT_TRUE(reader.AwaitBytes(heardBefore + kSecond, kBound));
    folder.write("quit", "");
    seen += ReadRest(output);
    ProgramRun run = Finish(child, folder.path());
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << seen;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << seen;
    EXPECT_TRUE(reader.AwaitEnd(kBound));
    EXPECT_NE(ReadFile(folder.file("config.ini")).find(std::string("AudioDriver=") + driver + "\n"), std::string::npos);

    const size_t lostLine = seen.find(stalled);
    EXPECT_NE(lostLine, std::string::npos) << seen;
    EXPECT_NE(seen.find("\" is back; ", lostLine), std::string::npos) << seen;
    EXPECT_EQ(Count(seen, stalled), 1u) << seen;
    EXPECT_EQ(Count(seen, " lost ("), 1u + Count(seen, "\" lost (it has not opened in 1 s); ")) << seen;
    EXPECT_EQ(seen.find("closed before the device came back"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("the sound goes on\n"), std::string::npos) << seen;
  }
}

// As WaitForLine, but for realMs of real time at most: a safety bound, so
// that a run that hangs fails the test rather than holding it.
size_t WaitForLineWithin(programtest::RunOutput& output, const std::string& line, std::string& seen, int realMs,
                         size_t from = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (seen.find(line, from) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !output.Read(seen, static_cast<int>(left))) return std::string::npos;
  }
  return seen.find(line, from) + line.size();
}

// Reads what the child writes until it closes its output, for realMs of
// real time at most; true when it closed it.
bool ReadRestWithin(programtest::RunOutput& output, std::string& seen, int realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !output.Read(seen, static_cast<int>(left))) return output.Ended();
  }
}

// A player's sound device that is not there when the game starts: ALSA's
// "file" plug-in on a FIFO that nobody reads yet (the pipe of a sound
// server that is not running), whose open waits for a reader. Under each
// sound plug-in (tonebell both through DirectSound and through waveOut) the
// run starts all the same and draws its frames, its log saying the sound is
// lost; then either the reader comes, and the sound reaches it, or it never
// does; either way the run ends when the script quits.
struct SoundPlugin {
  const char* driver;
  const char* settings;  // more of config.ini
};
constexpr SoundPlugin kSoundPlugins[] = {
    {"Voicegraph driver", ""},
    {"Sessionmix driver", ""},
    {"Windows Sound (WAV) driver", ""},
    {"Windows Sound (WAV) driver", "[wavsound]\nuse_dsound=0\n"},
};

void RunOnAnAbsentAlsaDevice(const SoundPlugin& plugin, bool readerComes) {
  constexpr int kBound = 60000;  // ms of real time for each step: a safety bound only
  constexpr size_t kSecond = 44100 * 8;
  SCOPED_TRACE(std::string(plugin.driver) + " " + plugin.settings);
  kestest::TempDir folder;
  const std::string fifo = folder.file("alsa.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  folder.write("config.ini",
               std::string("[Kessaran]\nxres=1280\nyres=720\nbpp=32\nAudioDriver=") + plugin.driver + "\n" + plugin.settings);
  // Says when it has drawn 30 frames, and runs until the test leaves a file
  // named quit (two minutes at most).
  folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 30 then
    io.write("frames drawn 30\n")
    io.flush()
  end
  started = started or os.time()
  local quit = io.open('quit')
  if quit then quit:close() end
  if quit or os.time() - started > 120 then Game.Quit() end
end
)");
  int fromChild[2];
  ASSERT_EQ(pipe(fromChild), 0);
  Launch launch;
  launch.output = fromChild[1];
  launch.environment = {{"KES_AUDIO", "alsa"}, {"KES_AUDIO_DEVICE", "file:'" + fifo + "',raw"}};
  // Its log lines come in its errors.log, as players run it.
  const pid_t child = Start(folder.path(), {}, launch);
  close(fromChild[1]);
  programtest::RunOutput output(fromChild[0], folder.file("errors.log"));

  std::string seen;
  const size_t lost = WaitForLineWithin(
      output, "\" lost (it has not opened in 1 s); the sound is not heard until the device takes frames again\n",
      seen, kBound);
  EXPECT_NE(lost, std::string::npos) << seen;
  EXPECT_NE(WaitForLineWithin(output, "frames drawn 30\n", seen, kBound), std::string::npos) << seen;
  bool ended = false;
  if (readerComes) {
    kestest::FifoReader reader(fifo, false);
    ASSERT_TRUE(reader.Ok());
    EXPECT_NE(WaitForLineWithin(output, "\" is back; ", seen, kBound, lost == std::string::npos ? 0 : lost),
              std::string::npos)
        << seen;
    EXPECT_TRUE(reader.AwaitBytes(kSecond, kBound)) << seen;
    folder.write("quit", "");
    ended = ReadRestWithin(output, seen, kBound);
    EXPECT_TRUE(reader.AwaitEnd(kBound));
  } else {
    folder.write("quit", "");
    ended = ReadRestWithin(output, seen, kBound);
    EXPECT_NE(seen.find("\" closed before the device came back;"), std::string::npos) << seen;
  }
  // The run has closed its output as it ends; one that has not is still
  // held, and is not waited for.
  EXPECT_TRUE(ended) << "the run did not end\n" << seen;
  if (!ended) kill(child, SIGKILL);
  ProgramRun run = Finish(child, folder.path());
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << seen;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << seen;
  EXPECT_NE(seen.find("Ending game thread.\n"), std::string::npos) << seen;
  EXPECT_EQ(Count(seen, " lost ("), 1u) << seen;
}

TEST(Kessaran, AnAlsaDeviceThatDoesNotOpenKeepsNoRunFromStartingAndGetsTheSoundOnceItOpens) {
  for (const SoundPlugin& plugin : kSoundPlugins) RunOnAnAbsentAlsaDevice(plugin, true);
}

TEST(Kessaran, AnAlsaDeviceThatNeverOpensKeepsNoRunFromEnding) {
  for (const SoundPlugin& plugin : kSoundPlugins) RunOnAnAbsentAlsaDevice(plugin, false);
}

// A look at the program's window while its script waits.
using Look = std::function<void(Display*, Window)>;

// Runs the program in folder under the display. Each time its script writes
// the line "look" and waits for a line on its standard input, the next look
// sees the program's window; then the script goes on. Checks that the run
// ended well and answers everything it wrote to its log ("errors.log", as
// players run it: the log's lines and the script's io.write).
std::string WatchTheWindow(const std::string& folder, const std::vector<Look>& looks) {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  EXPECT_NE(display, nullptr);
  if (!display) return "";
  int toChild[2], fromChild[2];
  EXPECT_EQ(pipe(toChild), 0);
  EXPECT_EQ(pipe(fromChild), 0);
  Launch launch;
  launch.display = true;
  launch.input = toChild[0];
  launch.output = fromChild[1];
  // Its log lines come in its errors.log, as players run it.
  const pid_t child = Start(folder, {}, launch);
  close(toChild[0]);
  close(fromChild[1]);
  programtest::RunOutput output(fromChild[0], folder + "/errors.log");

  std::string seen;
  size_t from = 0;
  for (size_t i = 0; i < looks.size(); ++i) {
    from = WaitForLine(output, "look\n", seen, from);
    EXPECT_NE(from, std::string::npos) << "look " << i << " never came\n" << seen;
    if (from == std::string::npos) break;
    const Window window =
        programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
    EXPECT_NE(window, 0u);
    if (window) looks[i](display, window);
    EXPECT_EQ(write(toChild[1], "\n", 1), 1);
  }
  close(toChild[1]);
  seen += ReadRest(output);
  ProgramRun run = Finish(child, folder);
  XCloseDisplay(display);

  EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  if (WIFEXITED(run.status)) {
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.standardError;
  }
  return seen;
}

// Runs the program under the display with a script that calls firstFrame
// in its first frame and stops the game thread after five frames, until
// look has seen the program's window; then lets it quit, checks it ended
// well and answers everything it wrote to its log.
std::string LookAtTheWindow(kestest::TempDir& folder, const char* firstFrame, const Look& look) {
  folder.write("ko/ko.lua", std::string(R"(
frames = 0
-- The client's log lines, to standard output.
function GameLog(text)
  io.write(tostring(text))
  io.flush()
end
function OnIdle()
  frames = frames + 1
  if frames == 1 then )") + firstFrame +
                                R"( end
  if frames == 5 then
    io.write("look\n")
    io.stdout:flush()
    io.read()
    Game.Quit()
  end
end
)");
  return WatchTheWindow(folder.path(), {look});
}

bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name && *name;
}

// Under a display the frames show in a real window.
TEST(Kessaran, X11TheFramesShowInARealWindow) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  LookAtTheWindow(folder, "", [](Display* display, Window window) {
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    // The mode nearest the desktop, the screen's own.
    EXPECT_EQ(attributes.width, WidthOfScreen(DefaultScreenOfDisplay(display)));
    EXPECT_EQ(attributes.height, HeightOfScreen(DefaultScreenOfDisplay(display)));
    // The frame's clear colour: black.
    EXPECT_EQ(programtest::PixelAt(display, window, attributes.width / 2, attributes.height / 2), 0u);
  });
}

// Colours that 5:6:5 holds exactly, and that no clear or fade gives.
struct Colour565 {
  uint16_t packed;
  unsigned long rgb;
};
constexpr Colour565 kMagenta{0xF81F, 0xFF00FF}, kCyan{0x07FF, 0x00FFFF}, kYellow{0xFFE0, 0xFFFF00},
    kGreen{0x07E0, 0x00FF00};

// A DXT1 picture of four quarters, each of one colour (top left, top
// right, bottom left, bottom right): every block's two end colours are its
// quarter's colour and every texel picks the first. Sides of whole blocks,
// halves too.
std::vector<uint8_t> QuarteredDDS(uint32_t width, uint32_t height, const Colour565 (&quarters)[4]) {
  std::vector<uint8_t> data;
  for (uint32_t by = 0; by < height / 4; ++by)
    for (uint32_t bx = 0; bx < width / 4; ++bx) {
      const uint16_t c = quarters[(by * 4 < height / 2 ? 0 : 2) + (bx * 4 < width / 2 ? 0 : 1)].packed;
      const uint8_t block[8] = {static_cast<uint8_t>(c),
                                static_cast<uint8_t>(c >> 8),
                                static_cast<uint8_t>(c),
                                static_cast<uint8_t>(c >> 8),
                                0,
                                0,
                                0,
                                0};
      data.insert(data.end(), block, block + 8);
    }
  return kestest::MakeDDS(width, height, 1, "DXT1", 0, data);
}

// The two ways the program runs: a game thread recording for the window's
// thread, and everything on one thread.
struct Threading {
  const char* name;
  const char* config;
};
constexpr Threading kThreadings[] = {{"multithreaded", "[Kessaran]\n"},
                                     {"single-threaded", "[Kessaran]\nmultithreaded=0\n"}};

// The script shows the loading picture, which covers the 1920 x 1080 frame;
// the frame is letterboxed into the window: each quarter of the picture
// shows in its colour to the letterbox's edges and corners, where a picture
// sampled with wrapping addresses would mix in the opposite edge, and the
// bars above and below stay black.
TEST(Kessaran, X11TheLoadingPictureShowsInTheWindowLetterboxed) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const Colour565 quarters[4] = {kMagenta, kCyan, kYellow, kGreen};
  for (const Threading& t : kThreadings) {
    SCOPED_TRACE(t.name);
    kestest::TempDir folder;
    folder.write("config.ini", t.config);
    // 16:9 like the virtual screen.
    const std::vector<uint8_t> picture = QuarteredDDS(128, 72, quarters);
    folder.write("images/background.no3d.dds", std::string(picture.begin(), picture.end()));
    LookAtTheWindow(folder, "gkinterface.Draw3DScene(0)", [&](Display* display, Window window) {
      XWindowAttributes attributes{};
      ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
      const int w = attributes.width, h = attributes.height;
      const programtest::Letterbox box = programtest::LetterboxOf(w, h);
      const int left = box.x, right = box.x + box.width - 1, top = box.y, bottom = box.y + box.height - 1;
      const int midX[2] = {box.x + box.width / 4, box.x + box.width * 3 / 4};
      const int midY[2] = {box.y + box.height / 4, box.y + box.height * 3 / 4};
      for (int q = 0; q < 4; ++q) {
        const int col = q % 2, row = q / 2;
        const int edgeX = col ? right : left, edgeY = row ? bottom : top;
        // Its middle, its corner, and the middle of its outer row and column.
        for (const auto& [x, y] :
             {std::pair{midX[col], midY[row]}, {edgeX, edgeY}, {midX[col], edgeY}, {edgeX, midY[row]}})
          EXPECT_EQ(programtest::PixelAt(display, window, x, y), quarters[q].rgb)
              << "quarter " << q << " at " << x << ", " << y;
      }
      if (top > 0) {
        for (const auto& [x, y] : {std::pair{w / 2, top / 2}, {w / 2, top - 1}, {w / 2, bottom + 1}, {w / 2, h - 1}})
          EXPECT_EQ(programtest::PixelAt(display, window, x, y), 0u) << "bar at " << x << ", " << y;
      }
    });
  }
}

// A loading picture the graphics driver cannot read (a DDS of a pixel
// format it does not know) draws nothing: the frame stays black, as it
// was, not white; and the picture is named in the log once.
TEST(Kessaran, X11AnUnreadableLoadingPictureLeavesTheFrameAsItWas) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  for (const Threading& t : kThreadings) {
    SCOPED_TRACE(t.name);
    kestest::TempDir folder;
    folder.write("config.ini", t.config);
    const std::vector<uint8_t> picture = kestest::MakeDDS(64, 36, 1, "ZZZZ", 0, std::vector<uint8_t>(16 * 9 * 8, 0xAB));
    folder.write("images/background.no3d.dds", std::string(picture.begin(), picture.end()));
    const std::string output =
        LookAtTheWindow(folder, "gkinterface.Draw3DScene(0)", [](Display* display, Window window) {
          XWindowAttributes attributes{};
          ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
          const int w = attributes.width, h = attributes.height;
          for (const auto& [x, y] : {std::pair{w / 2, h / 2}, {w / 4, h / 2}, {w * 3 / 4, h / 3}})
            EXPECT_EQ(programtest::PixelAt(display, window, x, y), 0u) << "at " << x << ", " << y;
        });
    EXPECT_EQ(Count(output, "Picture \"images/background.no3d.dds\" is not shown"), 1u) << output;
  }
}

// A rectangle of window pixels, edges included; left < 0 when empty.
struct PixelRect {
  int left = -1, top = -1, right = -1, bottom = -1;
  int Width() const { return left < 0 ? 0 : right - left + 1; }
  int Height() const { return top < 0 ? 0 : bottom - top + 1; }
};

// The smallest rectangle holding every pixel of area that matches.
template <class Match>
PixelRect MatchingBounds(const programtest::WindowPixels& pixels, const PixelRect& area, Match match) {
  PixelRect found;
  for (int y = std::max(area.top, 0); y <= std::min(area.bottom, pixels.height - 1); ++y)
    for (int x = std::max(area.left, 0); x <= std::min(area.right, pixels.width - 1); ++x) {
      if (!match(pixels.At(x, y))) continue;
      if (found.left < 0 || x < found.left) found.left = x;
      if (x > found.right) found.right = x;
      if (found.top < 0) found.top = y;
      found.bottom = y;
    }
  return found;
}

int Red(unsigned long rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
int Green(unsigned long rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
int Blue(unsigned long rgb) { return static_cast<int>(rgb & 0xFF); }

// The sample tree with a plain magenta picture for a toolkit button, so the
// button shows as one block of a colour nothing else in the frame has.
void WriteButtonSample(kestest::TempDir& folder, const std::string& data) {
  ASSERT_EQ(programtest::MakeSampleData(data, true), 0);
  const Colour565 magenta[4] = {kMagenta, kMagenta, kMagenta, kMagenta};
  const std::vector<uint8_t> picture = QuarteredDDS(16, 16, magenta);
  folder.write("data/images/pressme.dds", std::string(picture.begin(), picture.end()));
}

// The start of the button runs' scripts: the counters the test reads, the
// log to standard output, and Look, which holds the frame until the test
// has read the window.
constexpr const char* kButtonScriptStart = R"(
frames = 0
pressed = 0
function GameLog(text)
  io.write(tostring(text))
  io.flush()
end
local function Look()
  io.write("look\n")
  io.stdout:flush()
  io.read()
end
)";

// The sample tree's toolkit scripts build a dialog whose button's action is
// a Lua function; the script shows it and holds the frame. The window shows
// the dialog's title bar centred in the letterbox and the button at its
// raster size, scaled from the virtual screen. A click made through the X
// server at the button's centre runs the action once, and the title the
// action gives the button shows in the next frames: its caption grows.
TEST(Kessaran, X11AClickOnAToolkitButtonRunsItsLuaActionAndTheNewTitleShows) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_NO_FATAL_FAILURE(WriteButtonSample(folder, data));
  folder.write("data/ko/ko.lua", std::string(kButtonScriptStart) + R"(
local released = nil -- the frame the test let the script go on after its click
local seen = nil -- the frame the action was seen, or the wait ran out
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    button = iup.button{title = "Go", image = "images/pressme.dds", rastersize = "360x60",
      action = function(self)
        pressed = pressed + 1
        self.title = "Pressed once, retitled"
      end}
    dialog = iup.dialog{iup.vbox{button}; title = "Toolkit", rastersize = "480x240", resize = "NO",
      menubox = "NO", margin = "20x20"}
    io.write("shown " .. iup.Show(dialog.handle) .. "\n")
  elseif frames == 5 then
    Look()
    released = frames
  elseif released and not seen then
    if pressed > 0 or frames > released + 600 then seen = frames end
  elseif seen and frames == seen + 5 then
    io.write("pressed " .. pressed .. ", title " .. tostring(button.title) .. "\n")
    Look()
    Game.Quit()
  end
end
)");
  constexpr int kVirtualWidth = 1920;
  const auto magentaPixel = [](unsigned long p) { return Red(p) > 200 && Green(p) < 60 && Blue(p) > 200; };
  const auto titleBarPixel = [](unsigned long p) { return Red(p) < 40 && Green(p) < 40 && Blue(p) > 140 && Blue(p) < 220; };
  // Caption pixels, of any caption colour, on the magenta button.
  const auto captionPixel = [](unsigned long p) { return Green(p) > 80; };
  PixelRect buttonRect, inside;
  int captionBefore = 0;
  const std::string output = WatchTheWindow(
      data,
      {[&](Display* display, Window window) {
         const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
         ASSERT_GT(pixels.width, 0);
         const programtest::Letterbox box = programtest::LetterboxOf(pixels.width, pixels.height);
         const PixelRect frame{box.x, box.y, box.x + box.width - 1, box.y + box.height - 1};
         const double scale = static_cast<double>(box.width) / kVirtualWidth;
         buttonRect = MatchingBounds(pixels, frame, magentaPixel);
         ASSERT_GT(buttonRect.Width(), 0) << "no button in the frame";
         EXPECT_NEAR(buttonRect.Width(), 360 * scale, 3);
         EXPECT_NEAR(buttonRect.Height(), 60 * scale, 3);
         const PixelRect titleBar = MatchingBounds(pixels, frame, titleBarPixel);
         ASSERT_GT(titleBar.Width(), 0) << "no title bar in the frame";
         EXPECT_LT(titleBar.bottom, buttonRect.top);
         EXPECT_NEAR((titleBar.left + titleBar.right) / 2.0, box.x + box.width / 2.0, 3);
         inside = PixelRect{buttonRect.left + 2, buttonRect.top + 2, buttonRect.right - 2, buttonRect.bottom - 2};
         captionBefore = MatchingBounds(pixels, inside, captionPixel).Width();
         EXPECT_GT(captionBefore, 0) << "no caption on the button";
         EXPECT_TRUE(programtest::ClickAt(display, window, (buttonRect.left + buttonRect.right) / 2,
                                          (buttonRect.top + buttonRect.bottom) / 2))
             << "the X server fakes no input";
       },
       [&](Display* display, Window window) {
         const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
         ASSERT_GT(pixels.width, 0);
         const int captionAfter = MatchingBounds(pixels, inside, captionPixel).Width();
         EXPECT_GT(captionAfter, 2 * captionBefore) << "before " << captionBefore;
       }});
  EXPECT_NE(output.find("shown 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("pressed 1, title Pressed once, retitled\n"), std::string::npos) << output;
}

// Under a locale the script set whose case table keeps I and i apart
// (Turkish), the sample's toolkit scripts still make the button the script
// asks for: a click made through the X server on it runs its Lua action,
// and "active" set afterwards is taken.
TEST(Kessaran, X11UnderAScriptsTurkishLocaleAClickOnTheSamplesButtonRunsItsAction) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const std::string& turkish = kestest::TurkishLocaleName();
  if (turkish.empty()) GTEST_SKIP() << kestest::kNoTurkishLocale;
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_NO_FATAL_FAILURE(WriteButtonSample(folder, data));
  folder.write("data/ko/ko.lua", std::string(kButtonScriptStart) + "turkish = '" + turkish + "'\n" + R"(
local released = nil -- the frame the test let the script go on after its click
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    io.write("locale " .. tostring(os.setlocale(turkish)) .. ", upper " .. string.upper("i") .. "\n")
    button = iup.button{title = "Go", image = "images/pressme.dds", rastersize = "360x60",
      action = function(self) pressed = pressed + 1 end}
    dialog = iup.dialog{iup.vbox{button}; title = "Toolkit", rastersize = "480x240", resize = "NO",
      menubox = "NO", margin = "20x20"}
    io.write("shown " .. iup.Show(dialog.handle) .. "\n")
  elseif frames == 5 then
    Look()
    released = frames
  elseif released and (pressed > 0 or frames > released + 600) then
    button.active = "NO"
    io.write("pressed " .. pressed .. ", active " .. tostring(iup.GetAttribute(button.handle, "ACTIVE")) .. "\n")
    Game.Quit()
  end
end
)");
  const auto magentaPixel = [](unsigned long p) { return Red(p) > 200 && Green(p) < 60 && Blue(p) > 200; };
  const Look clickTheButton = [&](Display* display, Window window) {
    const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
    ASSERT_GT(pixels.width, 0);
    const PixelRect whole{0, 0, pixels.width - 1, pixels.height - 1};
    const PixelRect buttonRect = MatchingBounds(pixels, whole, magentaPixel);
    ASSERT_GT(buttonRect.Width(), 0) << "no button in the window";
    EXPECT_TRUE(programtest::ClickAt(display, window, (buttonRect.left + buttonRect.right) / 2,
                                     (buttonRect.top + buttonRect.bottom) / 2))
        << "the X server fakes no input";
  };
  const std::string output = WatchTheWindow(data, {clickTheButton});
  EXPECT_NE(output.find("locale " + turkish + ", upper i\n"), std::string::npos) << output;
  EXPECT_NE(output.find("shown 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("pressed 1, active NO\n"), std::string::npos) << output;
}

// The window system resizes the program's window to 5/8 of the screen
// under a shown dialog: the picture is stretched over the smaller window,
// and a click made through the X server where the button now shows runs
// its action, with the software cursor over the button's widget (in the
// virtual screen's coordinates) when it runs.
TEST(Kessaran, X11AfterTheWindowIsResizedAClickWhereTheButtonShowsRunsItsAction) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_NO_FATAL_FAILURE(WriteButtonSample(folder, data));
  folder.write("data/ko/ko.lua", std::string(kButtonScriptStart) + R"(
local resized = nil -- the frame the test let the script go on after resizing
local released = nil -- the frame the test let the script go on after its click
local seen = nil -- the frame the action was seen, or the wait ran out
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    button = iup.button{title = "Go", image = "images/pressme.dds", rastersize = "360x60",
      action = function(self)
        pressed = pressed + 1
        local h = self.handle
        io.write("cursor " .. iup.GetGlobal("CURSORPOS") .. " over " .. iup.GetAttribute(h, "X") .. " " ..
          iup.GetAttribute(h, "Y") .. " " .. iup.GetAttribute(h, "W") .. " " .. iup.GetAttribute(h, "H") .. "\n")
      end}
    dialog = iup.dialog{iup.vbox{button}; title = "Toolkit", rastersize = "480x240", resize = "NO",
      menubox = "NO", margin = "20x20"}
    io.write("shown " .. iup.Show(dialog.handle) .. "\n")
  elseif frames == 5 then
    Look()
    resized = frames
  elseif resized and frames == resized + 10 then
    Look()
    released = frames
  elseif released and not seen then
    if pressed > 0 or frames > released + 600 then seen = frames end
  elseif seen and frames == seen + 2 then
    io.write("pressed " .. pressed .. "\n")
    Game.Quit()
  end
end
)");
  const auto magentaPixel = [](unsigned long p) { return Red(p) > 200 && Green(p) < 60 && Blue(p) > 200; };
  int fullWidth = 0, fullHeight = 0;
  const std::string output = WatchTheWindow(
      data, {[&](Display* display, Window window) {
               XWindowAttributes attributes{};
               ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
               fullWidth = attributes.width;
               fullHeight = attributes.height;
               XResizeWindow(display, window, static_cast<unsigned>(fullWidth * 5 / 8),
                             static_cast<unsigned>(fullHeight * 5 / 8));
               XSync(display, False);
             },
             [&](Display* display, Window window) {
               const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
               ASSERT_EQ(pixels.width, fullWidth * 5 / 8);
               ASSERT_EQ(pixels.height, fullHeight * 5 / 8);
               // The whole picture, letterbox and all, at 5/8 of its size.
               const programtest::Letterbox box = programtest::LetterboxOf(fullWidth, fullHeight);
               const double scale = static_cast<double>(box.width) / 1920 * 5 / 8;
               const PixelRect whole{0, 0, pixels.width - 1, pixels.height - 1};
               const PixelRect buttonRect = MatchingBounds(pixels, whole, magentaPixel);
               ASSERT_GT(buttonRect.Width(), 0) << "no button in the window";
               EXPECT_NEAR(buttonRect.Width(), 360 * scale, 3);
               EXPECT_NEAR(buttonRect.Height(), 60 * scale, 3);
               EXPECT_TRUE(programtest::ClickAt(display, window, (buttonRect.left + buttonRect.right) / 2,
                                                (buttonRect.top + buttonRect.bottom) / 2))
                   << "the X server fakes no input";
             }});
  EXPECT_NE(output.find("shown 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("pressed 1\n"), std::string::npos) << output;
  const size_t at = output.find("cursor ");
  ASSERT_NE(at, std::string::npos) << output;
  int cx = 0, cy = 0, x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(output.c_str() + at, "cursor %dx%d over %d %d %d %d", &cx, &cy, &x, &y, &w, &h), 6) << output;
  EXPECT_GE(cx, x);
  EXPECT_LT(cx, x + w);
  EXPECT_GE(cy, y);
  EXPECT_LT(cy, y + h);
}

// The sample tree's skin: a dialog of tabs and of a list longer than it
// shows. Each tab's title stands out from the tab under it, and the list's
// scroll bar shows its thumb, lighter than its track. The script reports
// where the layout put both and holds the frame while the window is read.
TEST(Kessaran, X11TheSampleSkinShowsTabTitlesAndAScrollBarsThumb) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  kestest::TempDir folder;
  const std::string data = folder.file("data");
  ASSERT_EQ(programtest::MakeSampleData(data, true), 0);
  folder.write("data/ko/ko.lua", R"(
frames = 0
function GameLog(text)
  io.write(tostring(text))
  io.flush()
end
-- Where the layout put an element, "x y w h" on the virtual screen.
local function Where(element)
  local h = iup.handleof(element)
  return iup.GetAttribute(h, "X") .. " " .. iup.GetAttribute(h, "Y") .. " " .. iup.GetAttribute(h, "W") .. " " ..
         iup.GetAttribute(h, "H")
end
function OnIdle()
  frames = frames + 1
  if frames == 1 then
    tabs = iup.tabs{iup.vbox{iup.label{TITLE = "first page", RASTERSIZE = "400x160"}, TABTITLE = "Cargo"},
                    iup.vbox{iup.label{TITLE = "second page", RASTERSIZE = "400x160"}, TABTITLE = "Weapons"}}
    local items = {RASTERSIZE = "300x200"}
    for i = 1, 30 do items[tostring(i)] = "item " .. i end
    list = iup.list(items)
    dialog = iup.dialog{iup.hbox{tabs, list, GAP = "20"}; TITLE = "Skin", MARGIN = "20x20", RESIZE = "NO"}
    iup.ShowXY(dialog.handle, 100, 100)
  elseif frames == 5 then
    local file = io.open("where.txt", "w")
    file:write(Where(tabs) .. "\n" .. Where(list) .. "\n")
    file:close()
    io.write("look\n")
    io.stdout:flush()
    io.read()
    Game.Quit()
  end
end
)");
  struct VirtualBox {
    int x = 0, y = 0, w = 0, h = 0;
  };
  VirtualBox tabs, list;
  const auto brightness = [](unsigned long p) { return Red(p) + Green(p) + Blue(p); };
  const Look look = [&](Display* display, Window window) {
    ASSERT_EQ(std::sscanf(ReadFile(data + "/where.txt").c_str(), "%d %d %d %d %d %d %d %d", &tabs.x, &tabs.y, &tabs.w,
                          &tabs.h, &list.x, &list.y, &list.w, &list.h),
              8);
    const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
    ASSERT_GT(pixels.width, 0);
    const programtest::Letterbox box = programtest::LetterboxOf(pixels.width, pixels.height);
    const auto at = [&](double x, double y) { return programtest::FromVirtual(box, x, y); };

    // The tab strip, 32 virtual pixels along the top of the tabs: the
    // titles' letters against the tabs under them, whose brightness is the
    // strip's middling one. The letters are far lighter than the tabs.
    const programtest::WindowPoint stripFrom = at(tabs.x + 4, tabs.y + 6),
                                   stripTo = at(tabs.x + tabs.w - 4, tabs.y + 26);
    std::vector<int> strip;
    for (int y = stripFrom.y; y < stripTo.y; ++y)
      for (int x = stripFrom.x; x < stripTo.x; ++x) strip.push_back(brightness(pixels.At(x, y)));
    ASSERT_FALSE(strip.empty());
    std::vector<int> sorted = strip;
    std::sort(sorted.begin(), sorted.end());
    const int background = sorted[sorted.size() / 2];
    const int letters =
        static_cast<int>(std::count_if(strip.begin(), strip.end(), [&](int b) { return b >= background + 150; }));
    EXPECT_LE(background, 765 - 150) << "the tabs are as light as white titles";
    EXPECT_GE(letters, 20) << "no titles on the tabs (background " << background << ")";

    // The list's scroll bar, down its middle between its arrows: two
    // levels far apart, a light one (the thumb, at the top: the list shows
    // its first items) and a dark one (the track below it).
    const programtest::WindowPoint top = at(list.x + list.w - 8, list.y + 20),
                                   bottom = at(list.x + list.w - 8, list.y + list.h - 40);
    std::vector<int> column;
    for (int y = top.y; y < bottom.y; ++y) column.push_back(brightness(pixels.At(top.x, y)));
    ASSERT_FALSE(column.empty());
    const auto [darkest, lightest] = std::minmax_element(column.begin(), column.end());
    const int middle = (*darkest + *lightest) / 2;
    const int light = static_cast<int>(std::count_if(column.begin(), column.end(), [&](int b) { return b > middle; }));
    EXPECT_GE(*lightest - *darkest, 200) << "thumb and track alike";
    EXPECT_GE(light, 5) << "no thumb";
    EXPECT_GE(static_cast<int>(column.size()) - light, 5) << "no track";
  };
  const std::string output = WatchTheWindow(data, {look});
  EXPECT_GT(tabs.w, 0) << output;
  EXPECT_GT(list.w, 0) << output;
}

// The window's connection killed by another client (as a server does to a
// client it drops): the program notices, says so once, and ends through its
// ordinary close, as if the window had been closed, but with the status of
// an end the player did not ask for. The bound only tells a hang from an
// end: a loaded machine under the sanitizers takes seconds to wind a run
// down.
TEST(Kessaran, X11LosingTheDisplayEndsTheRunAsACloseDoes) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  ASSERT_NE(display, nullptr);
  kestest::TempDir folder;
  // Frames go on until the window is gone.
  folder.write("ko/ko.lua", R"(
frames = 0
function OnIdle()
  frames = frames + 1
  if frames == 1 then gkinterface.Draw3DScene(0) end
  if frames == 5 then
    io.write("shown\n")
    io.stdout:flush()
  end
end
)");
  int fromChild[2];
  ASSERT_EQ(pipe(fromChild), 0);
  Launch launch;
  launch.display = true;
  launch.output = fromChild[1];
  // Its log lines come in its errors.log, as players run it.
  const pid_t child = Start(folder.path(), {}, launch);
  close(fromChild[1]);
  programtest::RunOutput output(fromChild[0], folder.file("errors.log"));
  std::string seen;
  const bool shown = WaitForLine(output, "shown\n", seen) != std::string::npos;
  EXPECT_TRUE(shown) << seen;
  const Window window =
      shown ? programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption) : 0;
  EXPECT_NE(window, 0u);
  if (window) {
    XKillClient(display, window);
    XSync(display, False);
  }
  // A bound that only tells a program that never ends.
  int status = -1;
  bool ended = false;
  const timespec pause = {0, 20 * 1000 * 1000};
  for (const kestest::HangDeadline deadline; !ended && !deadline.Passed();) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) nanosleep(&pause, nullptr);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  seen += ReadRest(output);
  XCloseDisplay(display);
  const std::string standardError = ReadFile(folder.file("stderr.txt"));
  ASSERT_TRUE(ended) << "still running " << kestest::kHangBoundMs / 1000 << " s after its connection was killed\n"
                     << seen << standardError;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << standardError;
  EXPECT_EQ(WEXITSTATUS(status), kDisplayLostResult) << standardError;
  EXPECT_EQ(Count(standardError, "the connection to display"), 1u) << standardError;
  // No box: the line above says what happened.
  EXPECT_EQ(standardError.find("[message box]"), std::string::npos) << standardError;
  EXPECT_NE(seen.find("Ending game thread.\n"), std::string::npos) << seen;
}

// No sanitizer report in what the run wrote to standard error.
void ExpectNoSanitizerReport(const std::string& standardError) {
  EXPECT_EQ(standardError.find("AddressSanitizer"), std::string::npos) << standardError;
  EXPECT_EQ(standardError.find("runtime error:"), std::string::npos) << standardError;
  EXPECT_EQ(standardError.find("LeakSanitizer"), std::string::npos) << standardError;
}

// A fatal error in the interface script at start-up (a syntax error in the
// script that ko.lua loads) shows its box and ends the run through the
// ordinary shutdown, its threads joined and its plug-ins unloaded in order,
// with status 1: never a crash of a sound thread on its way out. The sound
// goes to the capture device, whose thread pulls audio all the while.
TEST(Kessaran, AFatalScriptErrorAtStartEndsTheRunInOrderWithItsBox) {
  kestest::TempDir folder;
  ASSERT_EQ(programtest::MakeSampleData(folder.path(), true), 0);
  folder.write("ko/login.lua", "local !\n");
  Launch launch;
  launch.environment = {{"KES_AUDIO", "capture"}};
  ProgramRun result = RunProgram(folder.path(), {}, launch);

  ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status) << "\n"
                                        << result.standardError;
  EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.standardError;
  EXPECT_NE(result.standardError.find("[message box] lua ERROR: ko/login.lua:1:"), std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.standardError.find("[message box] Fatal Error"), std::string::npos) << result.standardError;
  ExpectNoSanitizerReport(result.standardError);
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("Ending game thread.\n"), std::string::npos) << log;
}

// A damaged main archive is deleted as the start-up does, with its reason
// and the deletion said; a run left without its interface then ends with
// its box and a failed status instead of running on unseen.
TEST(Kessaran, ADamagedArchiveIsSaidAndTheRunWithoutItsInterfaceEnds) {
  kestest::TempDir folder;
  ASSERT_EQ(programtest::MakeSampleData(folder.path(), false), 0);
  const std::string archive = folder.file("media.qva");
  const std::string bytes = ReadFile(archive);
  ASSERT_GT(bytes.size(), 16u);
  folder.write("media.qva", bytes.substr(0, bytes.size() - 1));
  ProgramRun result = RunProgram(folder.path(), {});

  ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status) << "\n"
                                        << result.standardError;
  EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  for (const std::string& said : {log, result.standardError}) {
    EXPECT_NE(said.find("OpenArchive: ./media.qva is not a valid archive: "), std::string::npos) << said;
    EXPECT_NE(said.find("./media.qva is deleted, with kessaran.lfv, and opened again"), std::string::npos) << said;
  }
  EXPECT_NE(result.standardError.find("[message box] Fatal Error: The game's interface (ko/ko.lua) cannot be loaded"),
            std::string::npos)
      << result.standardError;
  ExpectNoSanitizerReport(result.standardError);
}

// What a script keeps (a sound instance, made two ways) still works from
// OnTerminate: it runs before the teardown frees anything a script reaches.
TEST(Kessaran, OnTerminateUsesWhatTheScriptKeptBeforeTheTeardownFreesIt) {
  kestest::TempDir folder;
  ASSERT_EQ(programtest::MakeSampleData(folder.path(), true), 0);
  folder.write("ko/ko.lua", R"(
local frame, kept, made = 0, nil, nil
function OnIdle()
  frame = frame + 1
  if frame == 2 then
    kept = SoundEffect("laser")
    made = gksound.GKCreateSound("laser")
  elseif frame == 4 then
    Game.Quit()
  end
end
function OnTerminate()
  kept:Play(100)
  made:Play(50)
  io.write("kept ", tostring(kept:GetPercentComplete()), " made ", tostring(made:IsPlaying()), "\n")
  io.flush()
end
)");
  ProgramRun result = RunProgram(folder.path(), {});

  ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status) << "\n"
                                        << result.standardError;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.standardError;
  ExpectNoSanitizerReport(result.standardError);
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("kept 0 made true\n"), std::string::npos) << log;
}

// A display that is named but does not answer: the run ends on the
// no-window path, with its box, rather than logging in unseen.
TEST(Kessaran, ADisplayThatDoesNotAnswerEndsOnTheNoWindowPath) {
  kestest::TempDir folder;
  folder.write("ko/ko.lua", kQuitAfterThreeFrames);
  // A display number no server of this machine serves.
  std::string name;
  for (int n = 4093; n < 4093 + 16 && name.empty(); ++n) {
    const std::string candidate = ":" + std::to_string(n);
    if (Display* d = XOpenDisplay(candidate.c_str())) {
      XCloseDisplay(d);
    } else {
      name = candidate;
    }
  }
  ASSERT_FALSE(name.empty());
  Launch launch;
  launch.displayName = name;
  ProgramRun run = RunProgram(folder.path(), {}, launch);

  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 255) << run.standardError;
  EXPECT_NE(run.standardError.find("windows cannot be opened: display \"" + name + "\" does not answer"),
            std::string::npos)
      << run.standardError;
  EXPECT_NE(run.standardError.find("[message box] Fatal Error: This PC does not support DirectX 11 feature set 11.\n"),
            std::string::npos)
      << run.standardError;
  const std::string log = ReadFile(folder.file("errors.log"));
  EXPECT_NE(log.find("Fatal Error: Couldn't open window.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("frame 1\n"), std::string::npos) << log;
}

}  // namespace
