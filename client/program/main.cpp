// The process entry hands the client its arguments and the command line
// they make, and returns the client's result as the exit code (-1, -2 and -3
// reach the shell as 255, 254 and 253).
#include <string>

#include "client/wincore.h"

int main(int argc, char** argv) {
  const std::string commandLine = JoinCommandLine(argc, argv);
  return WinMain(argc, argv, commandLine.c_str());
}
