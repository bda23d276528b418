#include "tests/support/udppeer/peerreport.h"

#include <cstdio>

namespace kestest {

// The server keeps serving: a client's protocol violation is logged.
void ReportPeerFailure(const std::string& text) { std::fprintf(stderr, "testserver: %s\n", text.c_str()); }

}  // namespace kestest
