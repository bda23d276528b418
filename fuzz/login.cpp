// The game-protocol client in its login: the server's datagrams after the
// protocol version went out (the challenge with its password setting, the
// verdict, and whatever else a server sends), as received data packets,
// with clock ticks and reactor passes in between: the login's deadlines,
// the transport's silence limit and the sending of the credentials.
#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the rig's steps (see clientrig.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::ClientRig rig;
  if (!rig.Ready()) return kesfuzz::SkipInput(kesfuzz::kNoClientPort);
  rig.Run(in, 24);
  return 0;
}
