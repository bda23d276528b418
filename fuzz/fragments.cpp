// Fragments of messages larger than a packet, into a logged-in client: each
// datagram starts with a fragment message whose fields (set id, index, then
// the piece or the end's count) and any messages after it come from the
// input, so pieces and ends arrive in any order, repeated, oversized or
// empty, and joined messages are parsed as the session parses them.
#include <cstdlib>

#include "fuzz/support/clientrig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: datagram bodies, each behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  kesfuzz::ClientRig rig;
  if (!rig.LogIn()) std::abort();
  for (int n = 0; n < 256 && !in.Empty(); ++n) {
    std::string_view body = in.Piece();
    EncodeBuffer source;
    source.m_buf = const_cast<uint8_t*>(kesfuzz::Bytes(body));
    source.m_size = source.m_len = static_cast<int32_t>(body.size());
    rig.Receive(kesfuzz::Payload([&](EncodeBuffer& p) {
      p.PutByte(MSG_FRAGMENT, 1);
      p.PutBits(source, 0, 0);
    }));
  }
  return 0;
}
