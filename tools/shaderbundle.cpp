// shaderbundle: writes a shader bundle from its GLSL and parameter tables.
#include <cstdio>

#include "tools/shaderbundlecli.h"

int main(int argc, char** argv) { return shaderbundle::RunCommandLine(argc, argv, stderr); }
