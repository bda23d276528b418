/*
 * Packs a TransportHeader into the front of a datagram and unpacks it again. Both functions walk
 * the optional fields in one order (sequence, acknowledgements, clock, size hint), so a change to
 * one needs the same change in the other.
 */
#include "gk/net/udpxheader.h"

#include "gk/gkassert.h"

int EncodeTransportHeader(const TransportHeader& header, uint8_t* out) {
  int count = header.ackCount;
  if (!GK_ASSERT(count <= kMaxAcksPerHeader)) count = kMaxAcksPerHeader;
  uint8_t flags = static_cast<uint8_t>(count);
  int n = 2;
  out[1] = header.type;
  if (header.hasSequence) {
    flags |= kHeaderSequenceFlag;
    out[n++] = header.sequence;
  }
  for (int i = 0; i < count; ++i) out[n++] = header.acks[i];
  if (header.hasClock) {
    flags |= kHeaderClockFlag;
    for (int shift = 0; shift < 32; shift += 8) out[n++] = static_cast<uint8_t>(header.clock >> shift);
  }
  if (header.hasSizeHint) {
    flags |= kHeaderSizeHintFlag;
    out[n++] = header.sizeHint;
  }
  // Written last, because the flag bits gather while the optional fields go out: two
  // acknowledgements and a sequence number give 0x12.
  out[0] = flags;
  return n;
}

int DecodeTransportHeader(const uint8_t* datagram, int length, TransportHeader* header) {
  if (length < 2) return -1;
  uint8_t flags = datagram[0];
  // Filled apart from the caller's header, which a failed decode leaves untouched.
  TransportHeader h;
  h.type = datagram[1];
  h.hasSequence = (flags & kHeaderSequenceFlag) != 0;
  h.ackCount = flags & kHeaderAckCountMask;
  h.hasClock = (flags & kHeaderClockFlag) != 0;
  h.hasSizeHint = (flags & kHeaderSizeHintFlag) != 0;
  // Checked once for all the reads below: flags 0x1A announce 2 + 1 + 2 + 4 = 9 bytes.
  int headerLength = 2 + (h.hasSequence ? 1 : 0) + h.ackCount + (h.hasClock ? 4 : 0) + (h.hasSizeHint ? 1 : 0);
  if (headerLength > length) return -1;

  int n = 2;
  if (h.hasSequence) h.sequence = datagram[n++];
  for (int i = 0; i < h.ackCount; ++i) h.acks[i] = datagram[n++];
  if (h.hasClock) {
    h.clock = 0;
    for (int shift = 0; shift < 32; shift += 8) h.clock |= static_cast<uint32_t>(datagram[n++]) << shift;
  }
  if (h.hasSizeHint) h.sizeHint = datagram[n++];
  *header = h;
  return headerLength;
}
