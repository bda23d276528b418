#pragma once
// The game's start: the system report, the log, the options, the render
// supervisor, then the session in the chosen run mode.

// The session's result: 0 normal, -1 no window, 1 the shaders failed.
int GameMain(int argc, char** argv);

// The hooks the render layer owns, the console commands and global engine
// objects, the log's message table, the effects definitions and the render
// supervisor. Returns 1.
int CreateSupervisor();
