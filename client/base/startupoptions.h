#pragma once
// The start-up options: the command line, then section "Kessaran" of
// "config.ini". The values land in the globals of gk/startupglobals.h (and in
// g_fixed_timestep and g_log_verbosity).
#include "gk/startupglobals.h"

// Every option global to its default, then the arguments from index 0 (the
// program path) on, then the config keys. Option values point into argv,
// which must outlive the run, except the password: it is copied, and the
// arguments taken as a password are overwritten with zero bytes, so the
// process list never shows it. Returns 0.
int ParseStartupOptions(int argc, char** argv);
