// The message coding's reads: a script of reads (every value kind, in any
// context, with any quantiser setting) run over a coded stream, as message
// handlers read the fields of a received message.
#include <cstdlib>
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMaxReads = 64;

void RunRead(EncodeBuffer& s, kesfuzz::Input& script) {
  const uint8_t op = script.U8();
  // Contexts 0-30 exist; 31 and 32 are outside, as a caller's mistake would be.
  const int context = script.U8() % 33;
  const int bits = static_cast<int8_t>(script.U8());
  uint8_t b;
  uint16_t sh;
  uint32_t i;
  float x, y, z, w;
  switch (op % 14) {
    case 0:
      s.GetBit();
      break;
    case 1:
      s.GetByte(b, context);
      break;
    case 2:
      s.GetShort(sh, context);
      break;
    case 3:
      s.GetInt(i, context);
      break;
    case 4:
      s.GetFloat(context);
      break;
    case 5: {
      char text[64];
      s.GetString(bits >= 0 ? text : nullptr, static_cast<int32_t>(sizeof text), context);
      break;
    }
    case 6:
      std::free(s.GetStringAlloc(context));
      break;
    case 7: {
      EventBuf dest;
      s.GetPacketInto(dest, context);
      break;
    }
    case 8: {
      GKHandle<BufferedEncodeBuffer> inner = s.GetPacket(context);
      if (inner) inner->GetByte(b, context);
      break;
    }
    case 9: {
      uint8_t area[64];
      EncodeBuffer dest(area, sizeof area);
      s.GetPacketControl(dest);
      break;
    }
    case 10:
      s.GetTruncatedFloat(context, bits, op & 16);
      break;
    case 11:
      s.GetUnitVector(x, y, z, context, bits);
      break;
    case 12:
      s.GetVector(x, y, z, context, (context + 1) % 31, bits, bits / 2);
      break;
    default:
      s.GetQuaternion(x, y, z, w, context, bits);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the script's length (one byte, three bytes a read), the script, the
// bits used in the stream's last byte (one byte), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  std::string_view scriptBytes = in.Take(static_cast<size_t>(in.U8()) * 3);
  const int lastBits = in.U8() % 8;
  std::string_view stream = in.Rest();
  // The stream's bytes in a buffer of their exact size.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[stream.size()]);
  std::copy(stream.begin(), stream.end(), bytes.get());
  EncodeBuffer s;
  s.m_buf = bytes.get();
  s.m_size = s.m_len = static_cast<int32_t>(stream.size());
  s.m_lastbits = lastBits;
  s.StartRead();
  kesfuzz::Input script(kesfuzz::Bytes(scriptBytes), scriptBytes.size());
  for (int n = 0; n < kMaxReads && !script.Empty(); ++n) RunRead(s, script);
  return 0;
}
