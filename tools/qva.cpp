// qva: creates, lists and extracts "QVA " resource archives.
#include <cstdio>

#include "tools/qvacli.h"

int main(int argc, char** argv) { return qva::RunCommandLine(argc, argv, stdout, stderr); }
