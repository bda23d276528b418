#pragma once
// Where the transport peer reports what goes wrong on its side: a failure of
// the running test in the test support library, a log line in the loopback
// game server. Each links its own definition.
#include <string>

namespace kestest {

void ReportPeerFailure(const std::string& text);

}  // namespace kestest
