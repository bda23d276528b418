#pragma once
// The program's run below its entry: the out-of-memory handler, the
// arguments of "args.txt", the resource archives and the game, with every
// thrown fatal code caught here.

// The game function RunClient runs between opening and closing the archives.
using GameMainFunction = int (*)(int argc, char** argv);

// The fatal result code (0 normal end; see FatalErrorText). The game
// function is GameMain unless a caller (a test) hands another.
int RunClient(int argc, char** argv, GameMainFunction game = nullptr);

// Opens "media.qva" to "media23.qva" and "demos.qva" from the current
// directory. An invalid archive is deleted together with "kessaran.lfv" (so
// the updater fetches both again) and opened once more. The result is the
// first archive's: 0 opened, 1 already open, 2 invalid, 3 cannot be opened.
int OpenArchives();

// The allocator's handler for exhausted memory: prints and throws 5.
[[noreturn]] void MyNewHandler();

// The arguments "args.txt" gives a command line without arguments: the
// program path, then at most 14 lines, each cut at its first control
// character, then null. False (and nothing changed) when the file cannot be
// opened. The strings live until the process ends.
bool ReadArgumentsFile(const char* programPath, int* argc, char*** argv);
// Frees every argument vector ReadArgumentsFile kept. For tests and fuzz
// targets that read many files in one process, once nothing points into
// them any more.
void ForgetArgumentsFilesForTests();
