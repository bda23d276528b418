/*
 * Runs the complete WinMain in temporary folders and judges it from outside: by its result, the
 * message boxes, errors.log and the directory it ends in. Run starts the program on a thread in
 * the chosen folder and notes that last directory, while a recorder collects the boxes.
 * UseDataHome has to come before Run, since it decides where the per-user folder goes. The current
 * directory, the environment and the startup globals belong to the whole process, so these tests
 * cannot run side by side in one process. A few small tests cover the error texts and the joining
 * of the command line on their own.
 */
#include "client/wincore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/mainwindowproc.h"
#include "gk/namedlog.h"
#include "gk/startupglobals.h"
#include "gk/wincore.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/support/tempdir.h"

namespace {

// A file that cannot be opened reads as empty text, so a check that some text is absent also
// passes when there is no file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// access follows links, so a dangling link counts as absent.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class WinMainTest : public testing::Test {
 protected:
  void TearDown() override {
    // Done here and not at the end of Run, because tests still compare g_start_directory after Run
    // has returned.
    ResetStartupGlobals();
    if (m_xdg) {
      setenv("XDG_DATA_HOME", m_xdg->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  // WinMain as the program runs it, from the folder, on a thread of its own
  // (the run pins its first thread to a core). The current directory is put
  // back afterwards; the directory the run ended in is kept.
  int Run(const std::string& folder, std::vector<std::string> args) {
    // The program name has to go in before the pointers are taken: argv points into the strings of
    // args, and a later insert could move them.
    args.insert(args.begin(), "kessaran");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string line = JoinCommandLine(static_cast<int>(args.size()), argv.data());
    // The current directory is shared by all threads, so changing it here is enough for the run's
    // thread to start in the folder.
    kestest::ScopedChdir in(folder);
    int result = 0;
    // The end directory is read inside the thread, before ScopedChdir goes out of scope and
    // changes it back. The join makes both results visible here without a lock.
    std::thread run([&] {
      result = WinMain(static_cast<int>(args.size()), argv.data(), line.c_str());
      m_endDirectory = std::filesystem::current_path().string();
    });
    run.join();
    return result;
  }

  // The variable as it was before the first use is put back afterwards.
  void UseDataHome(const std::string& path) {
    // A flag of its own is needed because an empty m_xdg can also mean that the variable was not
    // set. Without it a second call would save the first call's test path as the old value.
    if (!m_xdgSaved) {
      m_xdgSaved = true;
      if (const char* old = std::getenv("XDG_DATA_HOME")) m_xdg = old;
    }
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }

  bool m_xdgSaved = false;
  std::optional<std::string> m_xdg;
  std::string m_endDirectory;
  plat::MessageBoxRecorder m_boxes;
};

TEST(FatalErrorText, EveryResultCodeHasItsBox) {
  // An empty text means no box. WinMain returns -3 when the window class cannot be registered,
  // which has already shown a box of its own. Codes without a text are quoted by number.
  const std::pair<int, const char*> table[] = {
      {0, ""},
      {-3, ""},
      {2, "Invalid archive."},
      {-2, "Out of memory."},
      {-1, "This PC does not support DirectX 11 feature set 11."},
      {1, "Unknown error (1)"},
      {3, "Unknown error (3)"},
      {-7, "Unknown error (-7)"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(FatalErrorText(code), text) << code;
}

TEST(FatalErrorBox, ShowsUnderFatalErrorOnlyWhenThereIsText) {
  const plat::MessageBoxRecorder recorder;
  ShowFatalErrorBox(0);
  ShowFatalErrorBox(-3);
  ShowFatalErrorBox(7);
  auto boxes = recorder.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Fatal Error");
  EXPECT_EQ(boxes[0].text, "Unknown error (7)");
}

TEST(JoinCommandLine, QuotesArgumentsWithBlanks) {
  std::vector<std::string> args = {"prog", "-u", "my name", "console"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program name is left out, and only the argument with a blank gets quotes. With a count of
  // 1 nothing remains.
  EXPECT_EQ(JoinCommandLine(4, argv.data()), "-u \"my name\" console");
  EXPECT_EQ(JoinCommandLine(1, argv.data()), "");
}

TEST_F(WinMainTest, AnEmptyFolderEndsOnTheNoWindowPath) {
  kestest::TempDir dir;
  EXPECT_EQ(Run(dir.path(), {}), -1);
  auto boxes = m_boxes.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Fatal Error");
  EXPECT_EQ(boxes[0].text, "This PC does not support DirectX 11 feature set 11.");

  const std::string log = ReadFile(dir.file("errors.log"));
  // rfind with position 0 can only match at the very start, so this checks how the log begins. The
  // two lines below show that the archive's result does not end the run; the window does.
  EXPECT_EQ(log.rfind("Windows ", 0), 0u) << log;
  EXPECT_NE(log.find("archive returned 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Fatal Error: Couldn't open window.\n"), std::string::npos) << log;
  EXPECT_TRUE(GetNamedLogText("sysinfo.log").has_value());
  // Everything the run set up is gone again.
  EXPECT_FALSE(plat::IsWindowClassRegistered("OstrelWindow"));
  // The temporary path may itself lead through links, while the current directory is reported
  // resolved, hence canonical.
  EXPECT_EQ(std::string(g_start_directory), std::filesystem::canonical(dir.path()).string());
}

TEST_F(WinMainTest, ConsoleWritesNoErrorsLog) {
  kestest::TempDir dir;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run(dir.path(), {"console"}), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(Exists(dir.file("errors.log")));
  // The line that the test above finds in errors.log goes to standard output here.
  EXPECT_NE(out.find("archive returned 3\n"), std::string::npos) << out;
}

TEST_F(WinMainTest, AWindowClassThatCannotBeRegisteredEndsWithItsOwnBox) {
  kestest::TempDir dir;
  plat::WindowClass taken;
  taken.name = "OstrelWindow";
  taken.procedure = MainWindowProc;
  // The test takes the class name first, so the registration inside WinMain has to fail.
  ASSERT_TRUE(plat::RegisterWindowClass(taken));
  EXPECT_EQ(Run(dir.path(), {}), -3);
  // The registration would outlast this test and make later runs fail. It is dropped before the
  // assertions, as a failing ASSERT leaves the function at once.
  plat::UnregisterWindowClass("OstrelWindow");

  auto boxes = m_boxes.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].caption.find("wincore.cpp : ("), std::string::npos) << boxes[0].caption;
  EXPECT_EQ(boxes[0].flags, 0x40u);
  // The client never ran.
  EXPECT_EQ(ReadFile(dir.file("errors.log")).find("archive returned"), std::string::npos);
}

TEST_F(WinMainTest, PerUserFolderIsSeededOnceAndBecomesTheCurrentDirectory) {
  kestest::TempDir start;
  kestest::TempDir home;
  UseDataHome(home.path());
  // What gets copied is chosen by name: the two settings files, the ignore list, names ending in
  // missions or notes, even with .TXT in capitals, and the plugins tree. other.txt is the
  // counterexample that has to stay behind.
  start.write("config.ini", "[Kessaran]\nmultithreaded=1\n");
  start.write("wgaf.cfg", "set fov 80\n");
  start.write("ignorelist1.txt", "a");
  start.write("Pilotmissions.txt", "m");
  start.write("MyNotes.TXT", "n");
  start.write("other.txt", "o");
  start.write("plugins/radar/main.lua", "p");
  const std::string user = home.path() + "/Kessaran Online";

  EXPECT_EQ(Run(start.path(), {"-u", "bob"}), -1);
  EXPECT_EQ(m_endDirectory, std::filesystem::canonical(user).string());
  // The start directory still names the folder the program was started in, although the current
  // directory has moved.
  EXPECT_EQ(std::string(g_start_directory), std::filesystem::canonical(start.path()).string());
  for (const char* name : {"config.ini", "wgaf.cfg", "ignorelist1.txt", "Pilotmissions.txt", "MyNotes.TXT",
                           "plugins/radar/main.lua", "errors.log"}) {
    EXPECT_TRUE(Exists(user + "/" + name)) << name;
  }
  EXPECT_FALSE(Exists(user + "/other.txt"));
  // The log is opened after the change of directory, so it lies with the user's files and not in
  // the start folder.
  EXPECT_FALSE(Exists(start.file("errors.log")));
  EXPECT_EQ(ReadFile(user + "/wgaf.cfg"), "set fov 80\n");

  // A second start copies nothing and overwrites nothing.
  std::ofstream(user + "/wgaf.cfg") << "set fov 90\n";
  // The name is of the kind copied the first time, like MyNotes.TXT, so its absence below shows
  // that an existing folder is not seeded again.
  start.write("Secondnotes.txt", "late");
  EXPECT_EQ(Run(start.path(), {"-u", "bob"}), -1);
  EXPECT_EQ(m_endDirectory, std::filesystem::canonical(user).string());
  EXPECT_EQ(ReadFile(user + "/wgaf.cfg"), "set fov 90\n");
  EXPECT_FALSE(Exists(user + "/Secondnotes.txt"));
}

// The player asked for the per-user folder; when it cannot be made or
// entered the run goes on in the folder it was started in, and says so, once
// on standard error and once in its log, naming the folder and why.
TEST_F(WinMainTest, APerUserFolderThatCannotBeUsedIsSaidOnStandardErrorAndInTheLog) {
  const struct {
    const char* what;
    const char* base;   // XDG_DATA_HOME below the home folder
    const char* plant;  // what stands in the way, below the home folder
    bool link;          // a dangling link, else a file
    const char* reason;
  } cases[] = {
      {"a file in its place", "data", "data/Kessaran Online", false, "Not a directory"},
      {"a dangling link in its place", "data", "data/Kessaran Online", true, "File exists"},
      {"a file in place of its base", "file/data", "file", false, "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kestest::TempDir start;
    kestest::TempDir home;
    // Made in all cases, because symlink does not create the parent folder of the link it plants.
    std::filesystem::create_directories(home.file("data"));
    if (c.link) {
      // The target does not exist, so the folder cannot be entered, yet the name is taken, so it
      // cannot be made either: "File exists".
      ASSERT_EQ(symlink("/nonexistent/zzz", home.file(c.plant).c_str()), 0);
    } else {
      home.write(c.plant, "x");
    }
    UseDataHome(home.file(c.base));
    const std::string folder = home.file(c.base) + "/Kessaran Online";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(start.path(), {"-u", "bob"}), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_endDirectory, std::filesystem::canonical(start.path()).string());
    // The whole line is compared, with the folder asked for, the system's reason and the folder
    // used instead.
    const std::string line = "The per-user folder " + folder + " cannot be used (" + c.reason +
                             "); the run's files stay in " + std::filesystem::canonical(start.path()).string() + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    const std::string log = ReadFile(start.file("errors.log"));
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last match are the same, so the line stands there exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.rfind("Windows ", 0), 0u) << log;
  }
}

TEST_F(WinMainTest, UOptionLaterOnTheLineIsOnlyTheUserName) {
  kestest::TempDir start;
  kestest::TempDir home;
  UseDataHome(home.path());
  // The same user as in the seeding test, but with -o in front: -u selects the per-user folder
  // only as the first argument.
  EXPECT_EQ(Run(start.path(), {"-o", "-u", "bob"}), -1);
  EXPECT_FALSE(Exists(home.path() + "/Kessaran Online"));
  EXPECT_EQ(m_endDirectory, std::filesystem::canonical(start.path()).string());
}

}  // namespace
