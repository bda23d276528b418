#pragma once
// The session's run modes: multithreaded (the first thread keeps the window
// and replays, the "Game Thread" runs the session) or on the first thread.

// Opens the window and runs the session on the game thread; 0, or the
// non-zero result of OpenGameWindow.
int StartGameThread();
// 0 when the window is open and the shaders are loaded, 1 when the shaders
// failed, -1 when no window could be opened.
int OpenGameWindow();
// Runs one session from the opened window to its teardown; 0.
int RunGame();
