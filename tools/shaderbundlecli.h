#pragma once
// The shaderbundle command line, callable in-process (tools/shaderbundle.cpp
// is its program):
//   shaderbundle -o OUTPUT SOURCE
// writes the bundle that the bundle source SOURCE describes (tools/
// bundlesource.h) to OUTPUT, through a temporary file renamed into place (a
// device or a pipe at OUTPUT is written into instead, never replaced).
// Returns 0 on success, 1 on a failure, 2 on a usage error.
#include <cstdio>

namespace shaderbundle {

int RunCommandLine(int argc, const char* const* argv, FILE* err);

}  // namespace shaderbundle
