// The game-protocol client in session: after a login the rig completes,
// the server's datagrams as received data packets (object and user
// messages, game events, server notifications, fragments of larger
// messages), with clock ticks and reactor passes (timers, deadlines, the
// write service packing what is queued) and game events sent in between.
#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the rig's steps (see clientrig.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  // However often the input repeats a fault, the log takes its kind a few
  // times.
  const kesfuzz::LogGrowthCheck growth;
  kesfuzz::ClientRig::Setup setup;
  setup.loggedIn = true;
  kesfuzz::ClientRig rig(setup);
  if (!rig.Ready()) return kesfuzz::SkipInput(kesfuzz::kNoClientPort);
  rig.Run(in, 64);
  return 0;
}
