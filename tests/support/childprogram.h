#pragma once
// Starts one of the project's programs as a child process in a folder of its
// own, as the whole-program tests and the start-up benchmark run them: its
// streams to files or descriptors, no display unless asked for, its sound to
// the null device (a test never plays on the machine's speakers).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/filesizelimit.h"

namespace kestest {

struct ChildProgram {
  std::vector<std::string> arguments;  // the program's path first
  std::string outputPath;              // standard output; empty: outputFd
  int outputFd = -1;                   // else /dev/null
  std::string errorPath;               // standard error; empty: with the output
  int input = -1;                      // standard input, else /dev/null
  bool keepDisplay = false;            // else DISPLAY is unset
  bool processorsInTurn = false;       // TakeProcessorsInTurn in the child
  std::vector<std::pair<std::string, std::string>> environment;  // set last
  // The largest file the child may write, 0 for no limit. Past it a write
  // raises SIGXFSZ, which the child meets with the disposition a shell
  // would start it with (ending it) unless the program itself ignores it.
  rlim_t fileSizeLimit = 0;
};

// The program pins its first thread (which draws) to the lowest processor
// of its affinity mask and its game thread and workers to the ones after
// it, as a game does on its own machine. The whole-program tests run side by
// side, and left to themselves every run's drawing thread would share
// processor 0 while the others idled, making each run several times slower.
// So each such child's mask starts at the next processor in turn (a counter
// shared by every test process on the machine), keeping at least three
// processors for the run's threads; with fewer than four it is left alone.
// Runs in the forked child: system calls only, nothing that allocates.
inline void TakeProcessorsInTurn() {
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0) return;
  int cores[CPU_SETSIZE];
  int count = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cores[count++] = c;
  const int starts = count - 2;
  if (starts < 2) return;
  unsigned turn = 0;
  const int fd = open("/tmp/kessaran-tests-processor-turn", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX) == 0) {
    if (pread(fd, &turn, sizeof turn, 0) != static_cast<ssize_t>(sizeof turn)) turn = 0;
    const unsigned next = turn + 1;
    if (pwrite(fd, &next, sizeof next, 0) != static_cast<ssize_t>(sizeof next)) turn = 0;
    flock(fd, LOCK_UN);
  }
  close(fd);
  cpu_set_t mine;
  CPU_ZERO(&mine);
  for (int i = static_cast<int>(turn % static_cast<unsigned>(starts)); i < count; ++i) CPU_SET(cores[i], &mine);
  sched_setaffinity(0, sizeof mine, &mine);
}

// The child's pid, or -1. Paths are opened in the folder.
inline pid_t StartChildProgram(const std::string& folder, const ChildProgram& c) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (chdir(folder.c_str()) != 0) _exit(120);
  const int out = !c.outputPath.empty() ? open(c.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                  : c.outputFd >= 0     ? c.outputFd
                                        : open("/dev/null", O_WRONLY);
  const int err = c.errorPath.empty() ? out : open(c.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = c.input >= 0 ? c.input : open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(121);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  dup2(in, STDIN_FILENO);
  if (c.processorsInTurn) TakeProcessorsInTurn();
  if (!c.keepDisplay) unsetenv("DISPLAY");
  setenv("KES_AUDIO", "null", 1);
  for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
  // An ignored signal stays ignored across exec: the child starts from the
  // default, whatever this test process does with it meanwhile.
  ::signal(SIGXFSZ, SIG_DFL);
  if (c.fileSizeLimit > 0 && !LimitFileSize(c.fileSizeLimit)) _exit(123);
  std::vector<std::string> copies = c.arguments;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(122);
}

}  // namespace kestest
