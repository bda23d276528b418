// kessaran-testserver: a game server for loopback runs of the client.
//   kessaran-testserver --accounts FILE [--port N] [--seconds N] [--bad-input]
//   kessaran-testserver --add-account FILE NAME   (password on standard input)
// It listens on 127.0.0.1, logs what it sends and receives on standard
// error, and ends on SIGTERM or SIGINT (closing the session with a reason)
// or after the given time. --bad-input adds broken messages to the login
// and the world: a truncated login reply, a malformed object add, a
// fragment set larger than a client keeps and a notification with a line
// end in its text.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/support/udppeer/transportpeer.h"
#include "tools/testserver/accounts.h"
#include "tools/testserver/gameserver.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: kessaran-testserver --accounts FILE [--port N] [--seconds N] [--bad-input] [--hold-fire]\n"
               "       kessaran-testserver --add-account FILE NAME   (password on standard input)\n");
  return 2;
}

bool Number(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--add-account") == 0) {
    std::string password;
    std::getline(std::cin, password);
    std::string error;
    if (password.empty() || !testserver::AddAccount(argv[2], argv[3], password, &error)) {
      std::fprintf(stderr, "kessaran-testserver: %s\n", password.empty() ? "empty password" : error.c_str());
      return 1;
    }
    return 0;
  }
  std::string accountsPath;
  long port = 21141, seconds = 0;
  bool badInput = false;
  bool holdFire = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bad-input") {
      badInput = true;
      continue;
    }
    if (arg == "--hold-fire") {
      holdFire = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--accounts") {
      accountsPath = argv[++i];
    } else if (arg == "--port") {
      if (!Number(argv[++i], 1, 65535, &port)) return Usage();
    } else if (arg == "--seconds") {
      if (!Number(argv[++i], 0, 86400, &seconds)) return Usage();
    } else {
      return Usage();
    }
  }
  if (accountsPath.empty()) return Usage();
  std::map<std::string, testserver::Account> accounts;
  std::string error;
  if (!testserver::LoadAccounts(accountsPath, &accounts, &error)) {
    std::fprintf(stderr, "kessaran-testserver: %s\n", error.c_str());
    return 1;
  }

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const auto start = std::chrono::steady_clock::now();
  auto clock = [start] {
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  kestest::TransportPeer::Options options;
  options.port = static_cast<uint16_t>(port);
  options.seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The bad-input switch sends some eighty packets at once: a wider window
  // than four lets them go without a round trip to the client every four.
  options.maxInFlight = 16;
  kestest::TransportPeer transport(clock, options);
  if (transport.Port() == 0) {
    // Nothing may run against a port another server holds: the client would
    // talk to that one.
    std::fprintf(stderr, "kessaran-testserver: cannot listen on 127.0.0.1:%ld (is another server running?)\n", port);
    return 1;
  }
  testserver::GameServer server(transport, std::move(accounts), clock);
  server.SetBadInput(badInput);
  server.SetHoldFire(holdFire);
  std::fprintf(stderr, "testserver: listening on 127.0.0.1:%u\n", transport.Port());

  const timespec pause = {0, 5 * 1000 * 1000};
  while (!g_stop && (seconds == 0 || clock() < seconds * 1000)) {
    server.Pump();
    nanosleep(&pause, nullptr);
  }
  std::fprintf(stderr, "testserver: stopping (%s)\n", g_stop ? "signal" : "time is up");
  server.Close("The server is shutting down.", 500);
  return 0;
}
