#pragma once
// A file of the source tree read whole, for the targets that run the
// project's own scripts. The tree's path is compiled into one small generated
// source (fuzz/support/CMakeLists.txt), never on a compile line or in a
// header.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/support/fuzzsupport.h"

namespace kesfuzz {

// The source tree this build was made from.
const char* SourceTreeRoot();

// The bytes of <source tree>/<path>; a missing file ends the run, naming the
// target.
inline std::string ReadSourceFile(const char* target, const char* path) {
  std::ifstream in(std::string(SourceTreeRoot()) + "/" + path, std::ios::binary);
  if (!in) {
    Fault("%s: cannot read %s", target, path);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kesfuzz
