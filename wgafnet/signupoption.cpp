// Stand-in until the program's start-up, which parses the command line,
// defines the sign-up option.
#include "wgafnet/clientif.h"

const char* g_signup_option = "";
