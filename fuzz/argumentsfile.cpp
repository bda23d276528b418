// The arguments file the program reads at start when it was given no
// arguments ("args.txt" beside it, one argument a line).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/runclient.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "arguments file: %s\n", what);
  std::abort();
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
  // The program keeps them for its whole run; one input's are dropped here.
  ForgetArgumentsFilesForTests();
  return 0;
}
