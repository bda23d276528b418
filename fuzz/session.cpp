// The game-protocol client in session: after a login the rig completes,
// the server's datagrams as received data packets (object and user
// messages, game events, server notifications, fragments of larger messages).
#include <cstdlib>

#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: datagrams, each behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::ClientRig rig;
  if (!rig.LogIn()) std::abort();
  rig.ReceiveAll(in, 64);
  return 0;
}
