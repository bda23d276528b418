#pragma once
// Process-wide facts recorded at start-up that other modules read.

// The directory the program was started in (at most 260 characters), kept
// after the per-user data folder became the current directory: the version
// file and the driver plug-ins are found under it. Empty until start-up
// recorded it.
extern char g_start_directory[261];

// Records the current directory in g_start_directory; a directory too long
// to keep leaves it empty rather than cut. 1 recorded, 0 not.
int RecordStartDirectory();

// Names the calling thread for debuggers and system tools.
void SetThreadName(const char* name);
