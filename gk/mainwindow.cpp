/*
 * Defines the process-wide atomic window handle, which starts at 0.
 */
#include "gk/mainwindow.h"

std::atomic<uintptr_t> g_main_window{0};
