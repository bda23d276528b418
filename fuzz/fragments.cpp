// Fragments of messages larger than a packet, into a logged-in client: each
// datagram starts with a fragment message whose fields (set id, index, then
// the piece or the end's count) and any messages after it come from the
// input, so pieces and ends arrive in any order, repeated, oversized or
// empty, and joined messages are parsed as the session parses them. Clock
// ticks and sent game events come in between, so that large events leave
// in fragments of their own while received sets are pending.
#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the rig's steps (see clientrig.h); a datagram step holds the body
// after the fragment message's type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  // However often the input repeats a fault, the log takes its kind a few
  // times.
  const kesfuzz::LogGrowthCheck growth;
  kesfuzz::ClientRig::Setup setup;
  setup.loggedIn = true;
  kesfuzz::ClientRig rig(setup);
  if (!rig.Ready()) return kesfuzz::SkipInput(kesfuzz::kNoClientPort);
  rig.Run(in, 256, [&](std::string_view body) {
    EncodeBuffer source;
    source.m_buf = const_cast<uint8_t*>(kesfuzz::Bytes(body));
    source.m_size = source.m_len = static_cast<int32_t>(body.size());
    rig.Receive(kesfuzz::Payload([&](EncodeBuffer& p) {
      p.PutByte(MSG_FRAGMENT, 1);
      p.PutBits(source, 0, 0);
    }));
  });
  return 0;
}
