#pragma once
// Runs test code in a forked child, so that a crash, an abort or a hang in it
// shows as a result instead of ending the test program.
#include <functional>
#include <string>

namespace luatest {

struct ChildResult {
  bool finished = false;  // the child exited by itself with status 0
  std::string status;     // how it ended, for failure messages
  std::string output;     // what the body returned
};

// Runs body in a forked child and hands back the text it returns. A child
// still running after timeoutMs is killed.
ChildResult RunInChild(const std::function<std::string()>& body, int timeoutMs);

}  // namespace luatest
