/*
 * Reads and writes the peer's datagrams and lists what is wrong with those a client sends. On the
 * wire a frame is a flags byte, a type byte, then the optional sequence number, the
 * acknowledgements, the optional clock and hint, and the payload; Parse and Build must keep to
 * that same order. Check starts with Parse and goes on to the rules for each type only if the
 * header fits. No state is kept here: what the peer has sent so far comes in through the
 * CheckContext.
 */
#include "tools/testserver/peerwire.h"

#include <algorithm>
#include <cstdio>

namespace testserver::peerwire {

namespace {

// The low three bits hold the number of acknowledgement bytes, 0 to 7; the other bits are flags.
constexpr uint8_t kCountBits = 0x07;
constexpr uint8_t kClockBit = 0x08;
constexpr uint8_t kSeqBit = 0x10;
constexpr uint8_t kHintBit = 0x20;
constexpr uint8_t kReservedBits = 0xC0;

std::string Format(const char* format, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

}  // namespace

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void AppendLE32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool Parse(const uint8_t* data, size_t length, Frame* frame, std::string* why) {
  if (length < 2) {
    if (why) *why = "datagram of " + std::to_string(length) + " bytes has no header";
    return false;
  }
  // Filled locally, so that the caller's frame stays untouched when parsing fails.
  Frame f;
  f.flags = data[0];
  f.type = data[1];
  // Flags 0x1A, for example, announce a sequence number, a clock and two acknowledgements: 2 + 1 +
  // 2 + 4 = 9 bytes.
  size_t need = 2 + ((f.flags & kSeqBit) ? 1 : 0) + (f.flags & kCountBits) + ((f.flags & kClockBit) ? 4 : 0) +
                ((f.flags & kHintBit) ? 1 : 0);
  // This one test covers every header read below. A length equal to need is accepted and gives an
  // empty payload.
  if (need > length) {
    if (why) *why = "header of " + std::to_string(need) + " bytes in a datagram of " + std::to_string(length);
    return false;
  }
  size_t at = 2;
  if (f.flags & kSeqBit) f.seq = data[at++];
  f.acks.assign(data + at, data + at + (f.flags & kCountBits));
  at += f.acks.size();
  if (f.flags & kClockBit) {
    f.clock = ReadLE32(data + at);
    at += 4;
  }
  if (f.flags & kHintBit) f.hint = data[at++];
  f.payload.assign(data + at, data + length);
  *frame = std::move(f);
  return true;
}

std::vector<uint8_t> Build(const Frame& frame) {
  std::vector<uint8_t> out;
  // An eighth acknowledgement would turn the count into 0x08, which is the clock bit, so the count
  // stops at 7 and the rest are left out.
  uint8_t flags = static_cast<uint8_t>(std::min<size_t>(frame.acks.size(), 7));
  if (frame.seq) flags |= kSeqBit;
  if (frame.clock) flags |= kClockBit;
  if (frame.hint) flags |= kHintBit;
  out.push_back(flags);
  out.push_back(frame.type);
  if (frame.seq) out.push_back(*frame.seq);
  // Takes the number from the flags, not from the vector, so that the count and the bytes written
  // agree.
  out.insert(out.end(), frame.acks.begin(), frame.acks.begin() + (flags & kCountBits));
  if (frame.clock) AppendLE32(&out, *frame.clock);
  if (frame.hint) out.push_back(*frame.hint);
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

std::vector<std::string> Check(const uint8_t* data, size_t length, const CheckContext& context) {
  std::vector<std::string> bad;
  if (length > kLargestDatagram) bad.push_back(Format("oversize datagram of %d bytes", static_cast<int>(length)));
  Frame f;
  std::string why;
  if (!Parse(data, length, &f, &why)) {
    bad.push_back(why);
    return bad;
  }
  if (f.flags & kReservedBits) bad.push_back(Format("reserved flag bits set (flags 0x%02x)", f.flags));
  if (f.seq && *f.seq == 255) bad.push_back("sequence number 255 on the wire");

  bool seen[256] = {};
  for (uint8_t a : f.acks) {
    if (seen[a]) bad.push_back(Format("acknowledgement of %d twice in one header", a));
    seen[a] = true;
    // 255 is tested first, so it gives one line here and not a second as a number never sent.
    // Without a sentByPeer table that second test is skipped.
    if (a == 255) {
      bad.push_back("acknowledgement of 255");
    } else if (context.sentByPeer && !context.sentByPeer[a]) {
      bad.push_back(Format("acknowledgement of %d, which the peer never sent", a));
    }
  }

  // What each type must look like when the client sends it.
  size_t n = f.payload.size();
  switch (f.type) {
    case kAckOnly:
      if (f.seq) bad.push_back("sequenced acknowledgement-only packet");
      if (n != 0) bad.push_back(Format("acknowledgement-only packet with %d payload bytes", static_cast<int>(n)));
      if (f.acks.empty()) bad.push_back("acknowledgement-only packet without acknowledgements");
      break;
    case kHello:
      if (n != 8) bad.push_back(Format("hello with %d payload bytes", static_cast<int>(n)));
      break;
    case kHelloConfirm:
      // The order matters: the length test guarantees the four bytes that ReadLE32 reads, and the
      // next one that there is a nonce to compare with.
      if (n != 4) {
        bad.push_back(Format("hello confirm with %d payload bytes", static_cast<int>(n)));
      } else if (!context.peerNonce) {
        bad.push_back("hello confirm before any hello reply");
      } else if (ReadLE32(f.payload.data()) != *context.peerNonce) {
        bad.push_back(Format("hello confirm of nonce %d instead of %d", static_cast<int>(ReadLE32(f.payload.data())),
                             static_cast<int>(*context.peerNonce)));
      }
      break;
    case kHelloReply:
      bad.push_back("hello reply from the client");
      break;
    case kProbe:
      if (std::any_of(f.payload.begin(), f.payload.end(), [](uint8_t b) { return b != 0; }))
        bad.push_back("size probe with non-zero padding");
      break;
    default:
      break;
  }
  // Only acknowledgement-only packets may travel without a sequence number.
  if (!f.seq && f.type != kAckOnly) bad.push_back(Format("unsequenced packet of type %d", f.type));
  return bad;
}

}  // namespace testserver::peerwire
