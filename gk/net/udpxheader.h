#pragma once
// The transport header in front of every datagram of the game protocol:
//   flags (bits 0-2 acknowledgement count, bit 3 clock value, bit 4 sequence
//   number, bit 5 size hint, bits 6-7 zero), packet type, then the sequence
//   number, the acknowledged numbers (oldest first), the clock value (least
//   significant byte first) and the size hint, each only when flagged.
#include <cstdint>

// Packet types. Types from 250 up belong to the transport itself.
enum : int {
  PKT_DATA = 5,
  PKT_CLOSE = 15,
  PKT_MTU_PROBE = 250,
  PKT_ACK = 251,
  PKT_RESET = 252,
  PKT_HELLO = 253,
  PKT_HELLO_REPLY = 254,
  PKT_HELLO_CONFIRM = 255,
};
constexpr int kFirstTransportType = PKT_MTU_PROBE;

constexpr uint8_t kHeaderAckCountMask = 0x07;
constexpr uint8_t kHeaderClockFlag = 0x08;
constexpr uint8_t kHeaderSequenceFlag = 0x10;
constexpr uint8_t kHeaderSizeHintFlag = 0x20;

constexpr int kMaxAcksPerHeader = 7;
// Flags, type, sequence number, seven acknowledgements, clock value, hint.
constexpr int kMaxHeaderLength = 2 + 1 + kMaxAcksPerHeader + 4 + 1;

struct TransportHeader {
  uint8_t type = 0;
  bool hasSequence = false;
  uint8_t sequence = 0;
  uint8_t ackCount = 0;  // at most kMaxAcksPerHeader
  uint8_t acks[kMaxAcksPerHeader] = {};
  bool hasClock = false;
  uint32_t clock = 0;
  bool hasSizeHint = false;
  uint8_t sizeHint = 0;  // a datagram size divided by 8
};

// Writes the header to out (room for kMaxHeaderLength bytes) and gives its
// length. An acknowledgement count above 7 is a broken invariant; only the
// first seven are written.
int EncodeTransportHeader(const TransportHeader& header, uint8_t* out);

// Reads the header of a datagram and gives its length, or -1 when the
// datagram is shorter than 2 bytes or than the header its flags announce.
// The reserved flag bits are not looked at.
int DecodeTransportHeader(const uint8_t* datagram, int length, TransportHeader* header);
