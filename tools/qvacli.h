#pragma once
// The qva command line, callable in-process (tools/qva.cpp is its program):
//   qva create [-k KEY] ARCHIVE [-c CODEC] [-e | -p] [-n NAME] FILE...
//       CODEC (stored, lzss, lzhuf, lz4) and -e (encipher) / -p (plain) hold
//       for the files after them; -n names the next file's entry (by default
//       the path as given, '\' read as '/', a leading "./" dropped).
//   qva list ARCHIVE
//   qva extract [-k KEY] ARCHIVE NAME [OUTPUT]     (no OUTPUT or "-": stdout)
// ARCHIVE (create) and OUTPUT are written as plat::WriteToolOutput writes:
// a regular file there is replaced whole, a device or a pipe written into.
// KEY is the 8-character cipher key (default the archive key "QXZeMo4t").
// Returns 0 on success, 1 on a failure, 2 on a usage error.
#include <cstdio>

namespace qva {

int RunCommandLine(int argc, const char* const* argv, FILE* out, FILE* err);

}  // namespace qva
