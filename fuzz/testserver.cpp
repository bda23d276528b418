// The loopback test server's readers of what a client or a file hands it:
// the account file, and the client's data messages (login steps and game
// messages) as the transport delivers them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "tools/testserver/accounts.h"
#include "tools/testserver/gameserver.h"

namespace {

constexpr int kMaxMessages = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the account file behind a 16-bit length, then data messages, each
// behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string_view file = in.Piece();
  std::map<std::string, testserver::Account> accounts;
  if (kesfuzz::WriteDiskFile("accounts", reinterpret_cast<const uint8_t*>(file.data()), file.size())) {
    std::string error;
    if (!testserver::LoadAccounts("accounts", &accounts, &error)) accounts.clear();
  }
  int32_t now = 0;
  std::function<int32_t()> clock = [&now] { return now; };
  kestest::TransportPeer transport(clock);
  testserver::GameServer server(transport, std::move(accounts), clock);
  for (int n = 0; n < kMaxMessages && !in.Empty(); ++n) {
    const std::string_view message = in.Piece();
    server.HandleData(std::vector<uint8_t>(message.begin(), message.end()));
    now += 100;
  }
  return 0;
}
