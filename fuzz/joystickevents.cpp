// Event records of a Linux joystick node, fed in pieces of any size to the
// decoder of a node with any axis map and button count. The report must
// stay in range whatever arrives.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "platform/jsevents.h"

namespace {

bool AnAngle(uint32_t pov) { return pov == 0xFFFF || (pov <= 31500 && pov % 4500 == 0); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the axis count (one byte, up to 64) and that many axis codes, the
// button count, the piece size, then the records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const size_t axes = in.U8() % 65;
  std::vector<uint8_t> codes;
  for (size_t i = 0; i < axes && !in.Empty(); ++i) codes.push_back(in.U8());
  const int buttons = in.U8();
  const size_t piece = in.U8() % 16 + 1;
  plat::JoystickEventDecoder decoder(codes, buttons);
  while (!in.Empty()) {
    const std::string_view bytes = in.Take(piece);
    decoder.Feed(kesfuzz::Bytes(bytes), bytes.size());
    const plat::JoyPositionEx& p = decoder.Position();
    const uint32_t mask = buttons >= 32 ? 0xFFFFFFFFu : (1u << buttons) - 1;
    if (p.x > 65535 || p.y > 65535 || p.z > 65535 || p.r > 65535 || p.u > 65535 || p.v > 65535 || (p.buttons & ~mask) ||
        !AnAngle(p.pov) || p.size != 52) {
      kesfuzz::Fault("joystickevents: report out of range");
    }
  }
  return 0;
}
