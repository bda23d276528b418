// The message coding's reads: a script of reads (every value kind, in any
// context, with any quantiser setting) run over a coded stream, as message
// handlers read the fields of a received message. A copy of the stream is
// read by the same script through one field reader, as the game objects'
// state readers do, handing the kinds it does not read to the stream's own
// calls: every answer, value and position must be the stream's own.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/reach.h"
#include "tests/wgafnet/streamfields.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMaxReads = 64;

struct Read {
  uint8_t op;
  int context, bits;
};

// What one read answered, to be compared between the two readers.
struct Seen {
  uint32_t n = 0;
  float v[4] = {1, 2, 3, 4};
  bool ok = true;
  char text[64] = {};

  bool operator==(const Seen& o) const {
    if (n != o.n || ok != o.ok || std::memcmp(text, o.text, sizeof text) != 0) return false;
    for (int i = 0; i < 4; ++i)
      if (std::bit_cast<uint32_t>(v[i]) != std::bit_cast<uint32_t>(o.v[i])) return false;
    return true;
  }
};

// The reads that are not a field reader's, on the stream itself.
void StreamOnlyRead(EncodeBuffer& s, const Read& r, Seen& seen) {
  uint8_t b;
  switch (r.op % 16) {
    case 6:
      std::free(s.GetStringAlloc(r.context));
      break;
    case 7: {
      EventBuf dest;
      seen.ok = s.GetPacketInto(dest, r.context);
      break;
    }
    case 8: {
      GKHandle<BufferedEncodeBuffer> inner = s.GetPacket(r.context);
      if (inner) seen.ok = inner->GetByte(b, r.context);
      break;
    }
    case 9: {
      uint8_t area[64];
      EncodeBuffer dest(area, sizeof area);
      seen.ok = s.GetPacketControl(dest);
      break;
    }
    default:
      seen.v[0] = s.GetTruncatedFloat(r.context, r.bits, r.op & 16);
      break;
  }
}

// One read through the stream's own calls or a field reader over s.
template <class Reads>
void RunRead(Reads& in, EncodeBuffer& s, const Read& r, Seen& seen) {
  uint8_t b = 0;
  uint16_t sh = 0;
  float* v = seen.v;
  switch (r.op % 16) {
    case 0:
      seen.n = static_cast<uint32_t>(in.Bit());
      break;
    case 1:
      seen.ok = in.Byte(b, r.context);
      seen.n = b;
      break;
    case 2:
      seen.ok = in.Short(sh, r.context);
      seen.n = sh;
      break;
    case 3:
      seen.ok = in.Int(seen.n, r.context);
      break;
    case 4:
      v[0] = in.Float(r.context);
      break;
    case 11:
      seen.ok = in.UnitVector(v[0], v[1], v[2], r.context, r.bits);
      break;
    case 12:
      seen.ok = in.Vector(v[0], v[1], v[2], r.context, (r.context + 1) % 31, r.bits, r.bits / 2);
      break;
    case 13:
      seen.ok = in.Quaternion(v[0], v[1], v[2], v[3], r.context, r.bits);
      break;
    case 14:
      seen.ok = in.WholeFloat(v[0], r.context);
      break;
    case 5: {
      // Into a buffer of the read's choosing (none, to measure), whose
      // every byte is compared: the text, its end and what is left as it was.
      const int32_t size = r.bits >= 0 ? r.bits % static_cast<int32_t>(sizeof seen.text) : 0;
      seen.n = static_cast<uint32_t>(in.String(r.bits >= 0 ? seen.text : nullptr, size, r.context));
      break;
    }
    default:
      in.Done();  // the stream is a field reader's until then
      StreamOnlyRead(s, r, seen);
      break;
  }
}

std::string Position(const EncodeBuffer& s) {
  return std::to_string(s.m_ptr) + "/" + std::to_string(s.m_bitpos) + "/" + std::to_string(s.m_len);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the script's length (one byte, three bytes a read), the script, the
// bits used in the stream's last byte (one byte), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  kesfuzz::Input in(data, size);
  std::string_view scriptBytes = in.Take(static_cast<size_t>(in.U8()) * 3);
  const int lastBits = in.U8() % 8;
  std::string_view stream = in.Rest();
  // The stream's bytes twice, in buffers of their exact size.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[stream.size()]);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[stream.size()]);
  std::copy(stream.begin(), stream.end(), bytes.get());
  std::copy(stream.begin(), stream.end(), copy.get());
  EncodeBuffer s, t;
  s.m_buf = bytes.get();
  t.m_buf = copy.get();
  for (EncodeBuffer* eb : {&s, &t}) {
    eb->m_size = eb->m_len = static_cast<int32_t>(stream.size());
    eb->m_lastbits = lastBits;
    eb->StartRead();
  }
  kesfuzz::Input script(kesfuzz::Bytes(scriptBytes), scriptBytes.size());
  streamfields::Reads own{s};
  {
    FieldReader reader(t);
    for (int n = 0; n < kMaxReads && !script.Empty(); ++n) {
      Read r;
      r.op = script.U8();
      // Contexts 0-30 exist; 31 and 32 are outside, as a caller's mistake would be.
      r.context = script.U8() % 33;
      r.bits = static_cast<int8_t>(script.U8());
      Seen direct, through;
      RunRead(own, s, r, direct);
      RunRead(reader, t, r, through);
      if (!(direct == through) || s.HasUnreadBits() != reader.HasUnreadBits() || own.BitsLeft() != reader.BitsLeft())
        std::abort();
    }
  }
  if (Position(s) != Position(t)) std::abort();
  return 0;
}
