// The message coding's table decoder against the code trees it stands for:
// a stream of any bytes, length and last-byte bits, read from any bit
// offset as a run of bytes, shorts, ints and floats in any contexts, must
// give exactly what walking each context's tree one bit at a time gives,
// stop where the walk stops, and never read past the stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"

namespace {

constexpr int kMaxReads = 64;

struct Position {
  int32_t ptr;
  int32_t bitpos;
};

void Fail(const char* what, int context) { kesfuzz::Fault("table decoding: %s (context %d)", what, context); }

// One byte as the format defines its decoding: from the tree's root, one
// bit per step, failing when a step finds the position at or past the end
// (where the position then stays).
bool WalkByte(const CodingContext& c, const uint8_t* bytes, int32_t len, Position& at, uint8_t& out) {
  Position& p = at;
  unsigned node = kCodingTreeRoot;
  while (node >= 256) {
    if (p.ptr >= len) return false;
    node = c.tree[node - 256][(bytes[p.ptr] >> p.bitpos) & 1];
    if (--p.bitpos < 0) {
      p.bitpos = 7;
      ++p.ptr;
    }
  }
  out = static_cast<uint8_t>(node);
  return true;
}

// A value of n bytes: the first in the context, the others in the next one
// for floats (the format's mantissa contexts), all in the same one else.
bool WalkValue(int context, int n, bool nextForRest, const uint8_t* bytes, int32_t len, Position& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < n; ++i) {
    const int ctx = nextForRest && i > 0 ? context + 1 : context;
    uint8_t b = 0;
    if (!WalkByte(g_coding_contexts[ctx], bytes, len, at, b)) return false;
    value |= uint32_t{b} << (8 * i);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the start offset in bits (one byte), the last-byte bits (one byte),
// the script's length (one byte, two bytes a read: the kind and the
// context), the script, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t offset = in.U8();
  const int lastBits = in.U8() % 8;
  const std::string_view scriptBytes = in.Take(static_cast<size_t>(in.U8()) * 2);
  const std::string_view stream = in.Rest();
  const int32_t len = static_cast<int32_t>(stream.size());
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[stream.size() + 1]);
  std::copy(stream.begin(), stream.end(), bytes.get());

  EncodeBuffer s;
  s.m_buf = bytes.get();
  s.m_size = s.m_len = len;
  s.m_lastbits = lastBits;
  s.StartRead();
  if (offset / 8 < len) {
    s.m_ptr = offset / 8;
    s.m_bitpos = 7 - offset % 8;
  }
  Position walk{s.m_ptr, s.m_bitpos};

  kesfuzz::Input script(kesfuzz::Bytes(scriptBytes), scriptBytes.size());
  for (int n = 0; n < kMaxReads && !script.Empty(); ++n) {
    const uint8_t kind = script.U8() % 4;
    // Floats take the next context for their mantissa: 30 is not a float's.
    const int context = script.U8() % (kind == 3 ? kCodingContextCount - 1 : kCodingContextCount);
    uint32_t want = 0;
    bool wantOk = false;
    uint32_t got = 0;
    bool ok = false;
    switch (kind) {
      case 0: {
        uint8_t b = 0;
        ok = s.GetByte(b, context);
        got = b;
        wantOk = WalkValue(context, 1, false, bytes.get(), len, walk, want);
        break;
      }
      case 1: {
        uint16_t v = 0;
        ok = s.GetShort(v, context);
        got = v;
        wantOk = WalkValue(context, 2, false, bytes.get(), len, walk, want);
        break;
      }
      case 2:
        ok = s.GetInt(got, context);
        wantOk = WalkValue(context, 4, false, bytes.get(), len, walk, want);
        break;
      default: {
        // Its value is the coded bytes' float; only a float cut short
        // has a fixed one, 0.0.
        const float f = s.GetFloat(context);
        wantOk = WalkValue(context, 4, true, bytes.get(), len, walk, want);
        if (!wantOk && f != 0.0f) Fail("a float cut short is not 0", context);
        ok = wantOk;
        got = want;
        break;
      }
    }
    if (ok != wantOk) Fail("success differs from the tree walk", context);
    if (wantOk && got != want) Fail("a value differs from the tree walk", context);
    if (s.m_ptr != walk.ptr || s.m_bitpos != walk.bitpos) Fail("the position differs from the tree walk", context);
  }
  return 0;
}
