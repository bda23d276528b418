// The process entry hands the client its arguments and the command line
// they make, and returns the client's result as the exit code (-1, -2 and -3
// reach the shell as 255, 254 and 253).
#include <string.h>

#include <string>

#include "client/wincore.h"
#include "platform/secret.h"

int main(int argc, char** argv) {
  // The line holds the password when it was given with -p: for the run it is
  // kept where the password itself is kept (pages left out of core dumps),
  // and the string it was joined in is wiped before it goes, with what the
  // joining left in registers and on the stack.
  std::string joined = JoinCommandLine(argc, argv);
  plat::SecretText kept;
  const char* line = kept.Keep(joined.c_str());
  if (line) {
    explicit_bzero(joined.data(), joined.size());
    plat::WipeSpentCopies();
  }
  const int result = WinMain(argc, argv, line ? line : joined.c_str());
  explicit_bzero(joined.data(), joined.size());
  return result;
}
