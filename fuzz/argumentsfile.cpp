// The arguments file the program reads at start when it was given no
// arguments ("args.txt" beside it, one argument a line), and the start-up
// options read from the arguments as from a command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/base/startupoptions.h"
#include "client/runclient.h"
#include "fuzz/support/fuzzsupport.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"

namespace {

void Fail(const char* what) { kesfuzz::Fault("arguments file: %s", what); }

bool Wiped(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] != '\0') return false;
  return true;
}

bool FollowsPasswordOption(const std::vector<std::string>& given, int i) {
  const std::string& option = given[static_cast<size_t>(i) - 1];
  return option.size() >= 2 && option[0] == '-' && option[1] == 'p';
}

// The options as the program reads them from these arguments. What must
// hold whatever they say: an argument is left as it was or, when it was the
// value of an option starting "-p", wiped to zero bytes; the password kept is
// the text of such an argument, now wiped; every other option that keeps a
// text points at an argument still whole (or names the first run's demo).
void CheckOptions(int argc, char** argv) {
  std::vector<std::string> given;
  for (int i = 0; i < argc; ++i) given.emplace_back(argv[i]);
  if (ParseStartupOptions(argc, argv) != 0) Fail("the options were not read");
  for (int i = 1; i < argc; ++i) {
    if (given[i] == argv[i]) continue;
    if (!Wiped(argv[i], given[i].size())) Fail("an argument changed other than by wiping");
    if (!FollowsPasswordOption(given, i)) Fail("an argument wiped that was no password");
  }
  if (g_password_option) {
    bool found = false;
    for (int i = 2; i < argc; ++i)
      if (FollowsPasswordOption(given, i) && given[i] == g_password_option && Wiped(argv[i], given[i].size()))
        found = true;
    if (!found) Fail("the password kept is no wiped password argument");
  }
  for (const char* text : {g_demo_name, g_signup_option, g_username_option}) {
    if (!text || std::strcmp(text, "tutorial") == 0) continue;
    bool whole = false;
    for (int i = 1; i < argc; ++i)
      if (text == argv[i] && given[i] == text) whole = true;
    if (!whole) Fail("an option's text is not a whole argument");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!kesfuzz::WriteDiskFile("args.txt", data, size)) return 0;
  int argc = 0;
  char** argv = nullptr;
  if (!ReadArgumentsFile("kessaran", &argc, &argv)) Fail("the file was not read");
  // The program's name, then at most 14 lines, each without control characters.
  if (argc < 1 || argc > 15 || !argv || argv[argc] || std::strcmp(argv[0], "kessaran") != 0)
    Fail("a bad argument list");
  for (int i = 1; i < argc; ++i) {
    if (std::strlen(argv[i]) > 255) Fail("an argument longer than a line");
    for (const char* p = argv[i]; *p; ++p)
      if (static_cast<unsigned char>(*p) < 32) Fail("a control character in an argument");
  }
  const int64_t timestep = g_fixed_timestep;
  const int32_t verbosity = g_log_verbosity;
  CheckOptions(argc, argv);
  // The options' globals go back to how the run found them.
  ResetStartupGlobals();
  g_fixed_timestep = timestep;
  g_log_verbosity = verbosity;
  // The program keeps them for its whole run; one input's are dropped here.
  ForgetArgumentsFilesForTests();
  return 0;
}
