// Layout files read by IupLoad from a memory file, with control classes of
// every argument format registered. Each class's creator checks what its
// format promises (elements where "c" stands, strings elsewhere) and frees
// the strings; every element made is destroyed after the input. A message
// must be the load's one form.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "gk/vfs.h"
#include "iup/icpi.h"
#include "iup/iup.h"
#include "iup/komaps.h"

namespace {

constexpr char kFileName[] = "fuzz.led";

// Checks and frees the arguments of a class whose format is the letters.
Ihandle* Check(const char* format, Ihandle** args) {
  size_t i = 0;
  for (const char* f = format; *f; ++f) {
    const bool many = *f >= 'A' && *f <= 'Z';
    const char letter = many ? static_cast<char>(*f - 'A' + 'a') : *f;
    do {
      if (!args[i]) std::abort();  // fewer arguments than the format asks
      if (letter == 'c') {
        if (!koIsLiveHandle(args[i])) std::abort();
      } else {
        std::free(args[i]);
      }
      ++i;
    } while (many && args[i]);
  }
  if (args[i]) std::abort();
  return IupCanvas(nullptr);
}

Ihandle* CreateCS(Iclass*, Ihandle** args) { return Check("cS", args); }
Ihandle* CreateNN(Iclass*, Ihandle** args) { return Check("nn", args); }
Ihandle* CreateSC(Iclass*, Ihandle** args) { return Check("sC", args); }
Ihandle* CreateN(Iclass*, Ihandle** args) { return Check("N", args); }

void DestroyAll() {
  for (int round = 0; round < 1000 && !s_livehandles->empty(); ++round) {
    std::vector<Ihandle*> roots;
    for (Ihandle* e : *s_livehandles)
      if (!e->parent) roots.push_back(e);
    if (roots.empty()) std::abort();
    for (Ihandle* e : roots)
      if (koIsLiveHandle(e)) IupDestroy(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  koCreateMaps();
  IupOpen();
  iupCpiSetClassMethod(iupCpiCreateNewClass("framed", "cS"), "CREATE", &CreateCS);
  iupCpiSetClassMethod(iupCpiCreateNewClass("pair", "nn"), "CREATE", &CreateNN);
  iupCpiSetClassMethod(iupCpiCreateNewClass("tabs", "sC"), "CREATE", &CreateSC);
  iupCpiSetClassMethod(iupCpiCreateNewClass("names", "N"), "CREATE", &CreateN);
  iupCpiCreateNewClass("plain", nullptr);
  return 0;
}

// Input: the layout file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VfsAddMemoryFile(kFileName, data, size);
  const char* message = IupLoad(kFileName);
  if (message) {
    const std::string text = message;
    const std::string head = std::string("led(") + kFileName + "): bad input at line ";
    if (text.compare(0, head.size(), head) != 0 || text.back() != '\n') std::abort();
  }
  DestroyAll();
  VfsRemoveFile(kFileName);
  return 0;
}
