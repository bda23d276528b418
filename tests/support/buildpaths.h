#pragma once
// Where the tests find the source tree and the build tree they were built
// from. The trees' paths are compiled into one small generated file
// (tests/CMakeLists.txt); every other compile says only where a thing lies
// below them, so it reads the same in any clone and the build cache reuses
// it.
#include <string>

namespace kestest {

// <tree>/<relative>, or the tree itself for "".
std::string SourceTreePath(const std::string& relative);
std::string BuildTreePath(const std::string& relative);

}  // namespace kestest

// The same as C strings that last as long as the program (each use keeps its
// own copy, made the first time it runs).
#define KES_SOURCE_TREE_PATH(relative)                                              \
  ([]() -> const char* {                                                            \
    static const std::string kesTreePath = ::kestest::SourceTreePath(relative);     \
    return kesTreePath.c_str();                                                     \
  }())
#define KES_BUILD_TREE_PATH(relative)                                               \
  ([]() -> const char* {                                                            \
    static const std::string kesTreePath = ::kestest::BuildTreePath(relative);      \
    return kesTreePath.c_str();                                                     \
  }())
