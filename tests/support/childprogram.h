#pragma once
// Starts one of the project's programs as a child process in a folder of its
// own, as the whole-program tests and the start-up benchmark run them: its
// streams to files or descriptors, no display unless asked for, its sound to
// the null device (a test never plays on the machine's speakers).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace kestest {

struct ChildProgram {
  std::vector<std::string> arguments;  // the program's path first
  std::string outputPath;              // standard output; empty: outputFd
  int outputFd = -1;                   // else /dev/null
  std::string errorPath;               // standard error; empty: with the output
  int input = -1;                      // standard input, else /dev/null
  bool keepDisplay = false;            // else DISPLAY is unset
  std::vector<std::pair<std::string, std::string>> environment;  // set last
};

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
  if (!c.keepDisplay) unsetenv("DISPLAY");
  setenv("KES_AUDIO", "null", 1);
  for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<std::string> copies = c.arguments;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(122);
}

}  // namespace kestest
