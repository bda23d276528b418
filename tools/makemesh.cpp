// makemesh: writes a gafgl2 mesh file from its text source.
#include <cstdio>

#include "tools/makemeshcli.h"

int main(int argc, char** argv) { return meshsource::RunCommandLine(argc, argv, stderr); }
