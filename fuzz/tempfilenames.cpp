// A name read from a folder, as the removal of stale temporary files reads
// each one beside a file it replaces: the process it names is told only for
// a name the program could have made, and that name is made again, byte for
// byte, from the process and the random part it holds.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support/fuzzsupport.h"
#include "platform/tempfiles.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const pid_t owner = plat::TempFileOwner(name);
  if (owner < 0) kesfuzz::Fault("a negative process %ld for a name", static_cast<long>(owner));
  if (owner == 0) return 0;
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos) kesfuzz::Fault("a process for a name without its random part");
  const std::string random(name.substr(dash + 1, 8));
  const auto value = static_cast<unsigned>(std::strtoul(random.c_str(), nullptr, 16));
  if (plat::TempFileName(owner, value) != name)
    kesfuzz::Fault("the name of process %ld is not made again as it was read", static_cast<long>(owner));
  return 0;
}
