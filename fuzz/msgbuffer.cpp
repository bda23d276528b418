// Message buffers: embedded streams read out of a received stream (nested,
// as objects' states carry their parts), copied into owned buffers and
// growing event buffers, and written back out. Whatever is read must write
// back bit for bit and read again the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/support/fuzzsupport.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kMaxDepth = 4;
constexpr int kMaxPerLevel = 8;

bool SameBits(const EncodeBuffer& a, const EncodeBuffer& b) {
  const int32_t bits = a.BitLength();
  if (bits != b.BitLength()) return false;
  for (int32_t i = 0; i < bits; ++i) {
    const int ba = (a.m_buf[i / 8] >> (7 - i % 8)) & 1;
    const int bb = (b.m_buf[i / 8] >> (7 - i % 8)) & 1;
    if (ba != bb) return false;
  }
  return true;
}

void Fail(const char* what) { kesfuzz::Fault("message buffers: %s", what); }

void Walk(EncodeBuffer& s, int context, int depth) {
  for (int n = 0; n < kMaxPerLevel && s.HasUnreadBits(); ++n) {
    GKHandle<BufferedEncodeBuffer> inner = s.GetPacket(context);
    if (!inner) return;
    // Embedded again, into a growing buffer, and read back out.
    EventBuf outer;
    if (!outer.PutPacket(*inner, context)) continue;
    outer.FinishWrite();
    outer.StartRead();
    GKHandle<BufferedEncodeBuffer> again = outer.GetPacket(context);
    if (!again || !SameBits(*inner, *again)) Fail("an embedded stream did not read back as written");
    // A deep copy and a raw copy of the bits keep them too.
    EventBuf copy;
    copy.PutBits(*inner, 0, 0);
    copy.FinishWrite();
    EventBuf assigned(copy);
    if (!SameBits(*inner, copy) || !SameBits(copy, assigned)) Fail("a copy of a stream differs");
    if (depth < kMaxDepth) {
      inner->StartRead();
      Walk(*inner, (context + 1) % 31, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the context of the outermost counts (one byte), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const int context = in.U8() % 31;
  std::string_view stream = in.Rest();
  GKHandle<BufferedEncodeBuffer> received = CreateBufferedEncodeBuffer(static_cast<int32_t>(stream.size()));
  if (!stream.empty()) std::memcpy(received->m_buf, stream.data(), stream.size());
  received->StartRead();
  Walk(*received, context, 0);
  return 0;
}
