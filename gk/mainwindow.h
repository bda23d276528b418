#pragma once
// The handle of the main window, 0 while there is none. Whoever opens the main
// window publishes it here and clears it when the window is destroyed; socket
// notifications are addressed to it and accepted only for it.
#include <atomic>
#include <cstdint>

extern std::atomic<uintptr_t> g_main_window;
