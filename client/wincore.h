#pragma once
// The program's entry: it prepares the process, runs the client and shows
// the "Fatal Error" box of its result.
#include <string>

// The result of a run that otherwise ended well but whose display went
// away under it, or whose window another program destroyed (the windows
// were closed for it): no box shows for it.
constexpr int kDisplayLostResult = 4;

// argc and argv are the process's; the command line is the arguments after
// the program path, joined as the system handed them over. Returns the
// fatal result code, the process's exit code.
int WinMain(int argc, char** argv, const char* commandLine);

// The command line of argv[1..]: the arguments joined by blanks, an argument
// holding a blank in double quotes.
std::string JoinCommandLine(int argc, char** argv);

// The text of the "Fatal Error" box for a result code; empty when the code
// shows none (0, a normal end, and -3, whose cause showed its own box).
std::string FatalErrorText(int code);
void ShowFatalErrorBox(int code);
