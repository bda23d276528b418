// The network rigs skip an input only when the machine is short of what every
// program on it shares (the loopback's ports, its table of open files). A
// process at its own limit of descriptors holds what it should have let go,
// a leak of the code under test most likely, and no other program is to
// blame: each of the rigs' checks then ends the run saying so, rather than
// skip input after input as if a neighbour held the ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "fuzz/support/loopbacklistener.h"
#include "fuzz/support/loopbackport.h"
#include "fuzz/support/socketshortage.h"

namespace {

// What the run says as it ends.
constexpr const char* kSaid = "descriptor limit reached: leak\\?";

// Lowers the process's limit of descriptors and opens descriptors until it
// is reached, as a leak of one an input reaches it in the end. Only ever in
// a death test's child.
void LeakUpToTheLimit() {
  constexpr rlim_t kLimit = 256;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = std::min(limit.rlim_cur, kLimit);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  for (rlim_t i = 0; i < kLimit && open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0; ++i) {
  }
}

// A connection to the listener, waiting to be accepted.
void ConnectTo(const kesfuzz::LoopbackListener& listener) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(listener.Port());
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::_Exit(3);
}

// The rigs' steps that need a descriptor, each with what it sets up first.
// A step that comes back (or skips) has not ended the run.
void ThePeersListenerOpening() {
  kesfuzz::LoopbackListener listener;
  LeakUpToTheLimit();
  if (!listener.Open()) std::_Exit(0);  // skipped
}

void TheCheckAfterAScriptsConnectionFailed() {
  kesfuzz::LoopbackListener listener;
  if (!listener.Open()) std::_Exit(2);
  LeakUpToTheLimit();
  if (!listener.CanConnect()) std::_Exit(0);  // skipped
}

void TheListenerTakingAConnection() {
  kesfuzz::LoopbackListener listener;
  if (!listener.Open()) std::_Exit(2);
  ConnectTo(listener);
  LeakUpToTheLimit();
  if (!listener.Accept(5000).Connected()) std::_Exit(0);  // run without a peer
}

void TheServersPortOpening() {
  kesfuzz::LoopbackPort port;
  LeakUpToTheLimit();
  if (!port.Open()) std::_Exit(0);  // skipped
}

void TheCheckAfterTheTransportOpenedNoSocket() {
  LeakUpToTheLimit();
  if (kesfuzz::NoSocketToBeHad(SOCK_DGRAM)) std::_Exit(0);  // skipped
}

struct LeakCase {
  const char* name;
  void (*step)();
};

void PrintTo(const LeakCase& c, std::ostream* os) { *os << c.name; }

class RigDescriptorLimit : public testing::TestWithParam<LeakCase> {};

TEST_P(RigDescriptorLimit, EndsTheRunSayingSoInsteadOfSkippingTheInput) { EXPECT_DEATH(GetParam().step(), kSaid); }

#define KES_LEAK_CASE(step) \
  LeakCase { #step, step }
INSTANTIATE_TEST_SUITE_P(Steps, RigDescriptorLimit,
                         testing::Values(KES_LEAK_CASE(ThePeersListenerOpening),
                                         KES_LEAK_CASE(TheCheckAfterAScriptsConnectionFailed),
                                         KES_LEAK_CASE(TheListenerTakingAConnection),
                                         KES_LEAK_CASE(TheServersPortOpening),
                                         KES_LEAK_CASE(TheCheckAfterTheTransportOpenedNoSocket)),
                         [](const testing::TestParamInfo<LeakCase>& info) { return info.param.name; });
#undef KES_LEAK_CASE

}  // namespace
