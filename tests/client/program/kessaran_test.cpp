// The program started the way a player starts it, from a folder with nothing
// in it: no archives, no config.ini, no graphics driver. Until a driver can
// open a window the run ends on the no-window path, with its box, and never
// by a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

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

// Starts the program in the folder with the arguments and waits for it.
ProgramRun RunProgram(const std::string& folder, const std::vector<std::string>& arguments) {
  const std::string errPath = folder + "/stderr.txt";
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open("/dev/null", O_WRONLY);
    if (err < 0 || out < 0) _exit(121);
    dup2(err, STDERR_FILENO);
    dup2(out, STDOUT_FILENO);
    std::vector<char*> argv;
    static std::string program = KES_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(122);
  }
  ProgramRun run;
  if (child < 0) return run;
  waitpid(child, &run.status, 0);
  run.standardError = ReadFile(errPath);
  return run;
}

TEST(Kessaran, EmptyFolderEndsOnTheNoWindowPathWithItsBox) {
  kestest::TempDir folder;
  ProgramRun run = RunProgram(folder.path(), {});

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
}

TEST(Kessaran, ConsoleRunWritesNoErrorsLog) {
  kestest::TempDir folder;
  ProgramRun run = RunProgram(folder.path(), {"console"});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.standardError;
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(access(folder.file("errors.log").c_str(), F_OK), -1);
}

}  // namespace
