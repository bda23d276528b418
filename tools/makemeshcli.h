#pragma once
// The makemesh command line, callable in-process (tools/makemesh.cpp is its
// program):
//   makemesh SOURCE OUTPUT
// writes the gafgl2 mesh file that the mesh source SOURCE describes
// (tools/meshsource.h) to OUTPUT, through a temporary file renamed into
// place (a device or a pipe at OUTPUT is written into instead, never
// replaced). Returns 0 on success, 1 on a failure, 2 on a usage error.
#include <cstdio>

namespace meshsource {

int RunCommandLine(int argc, const char* const* argv, FILE* err);

}  // namespace meshsource
