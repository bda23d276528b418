// The game-protocol client in its login: the server's datagrams after the
// protocol version went out (the challenge with its password setting, the
// verdict, and whatever else a server sends), as received data packets.
#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: datagrams, each behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::ClientRig rig;
  rig.ReceiveAll(in, 16);
  return 0;
}
