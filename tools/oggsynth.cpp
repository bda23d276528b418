// oggsynth: writes an Ogg Vorbis file of a synthesized tone, exactly FRAMES
// frames long, mono or stereo.
#include <cstdio>

#include "tools/oggwriter.h"

int main(int argc, char** argv) { return oggwriter::RunCommandLine(argc, argv, stderr); }
