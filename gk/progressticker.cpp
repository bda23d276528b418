/*
 * Holds the shared pointer to the progress screen, null at start-up.
 */
#include "gk/progressticker.h"

ProgressTickerBase* g_current_ticker = nullptr;
