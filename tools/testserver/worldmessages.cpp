/*
 * Writes the scripted world's messages bit by bit into packets for the client. The number after
 * each value is its coding context, and the reader has to use the same contexts in the same order.
 * Game events are first built in a buffer of their own, finished, and then nested in the caller's
 * packet by PutEvent. The functions at the end return whole packet payloads instead, either a
 * large message cut into fragments or deliberately broken input.
 */
#include "tools/testserver/worldmessages.h"

#include "wgafnet/msgbuf.h"

namespace testserver {

namespace {

constexpr uint8_t kGameEvent = 0, kObjectAdd = 1, kObjectRemove = 2, kObjectUpdate = 3, kEnd = 4, kServer = 8,
                  kLoginReply = 9, kFragment = 10;

void PutEvent(EncodeBuffer& packet, const EventBuf& event) {
  packet.PutByte(kGameEvent, 1);
  packet.PutShort(kServerOwner, 7);
  packet.PutPacket(event, 13);
}

}  // namespace

// Adds and updates share their layout, except that only an add carries the class id, between the
// serial and the state.
void PutObjectAdd(EncodeBuffer& p, uint16_t serial, uint16_t classId, const EventBuf& state) {
  p.PutByte(kObjectAdd, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8), p.PutShort(classId, 10);
  p.PutPacket(state, 12);
}

void PutObjectUpdate(EncodeBuffer& p, uint16_t serial, const EventBuf& state) {
  p.PutByte(kObjectUpdate, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8), p.PutPacket(state, 12);
}

void PutObjectRemove(EncodeBuffer& p, uint16_t serial) {
  p.PutByte(kObjectRemove, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8);
}

void PutLocalId(EncodeBuffer& packet, uint16_t owner) {
  EventBuf event;
  event.PutByte(kEventLocalId, 2);
  event.PutShort(owner, 0);
  event.FinishWrite();
  PutEvent(packet, event);
}

void PutPlayerShip(EncodeBuffer& packet, uint16_t itemId, const std::array<float, 3>& position,
                   const std::array<float, 4>& orientation) {
  EventBuf event;
  event.PutByte(kEventPlayerShip, 2);
  event.PutShort(itemId, 0);
  for (float v : position) event.PutFloat(v, 22);
  for (float v : orientation) event.PutFloat(v, 19);
  event.FinishWrite();
  PutEvent(packet, event);
}

void PutSectorEvent(EncodeBuffer& packet, uint8_t value) {
  EventBuf event;
  event.PutByte(kEventSector, 2);
  event.PutByte(value, 0);
  event.FinishWrite();
  PutEvent(packet, event);
}

void PutWeaponFired(EncodeBuffer& packet, uint16_t shooter, uint16_t target) {
  EventBuf event;
  event.PutByte(kEventWeaponFired, 2);
  event.PutShort(shooter, 0);
  event.PutShort(target, 0);
  event.FinishWrite();
  PutEvent(packet, event);
}

void PutExplosion(EncodeBuffer& packet, uint16_t serial) {
  EventBuf event;
  event.PutByte(kEventExplosion, 2);
  event.PutShort(serial, 0);
  event.FinishWrite();
  PutEvent(packet, event);
}

void PutChat(EncodeBuffer& packet, const char* sender, const char* text) {
  EventBuf event;
  event.PutByte(kEventChat, 2);
  event.PutString(sender, 5);
  event.PutString(text, 5);
  event.FinishWrite();
  PutEvent(packet, event);
}

// Unlike the events, this is a server message: its kind stands outside the nested buffer, in
// context 3, and the buffer holds only the text.
void PutNotify(EncodeBuffer& packet, uint8_t kind, const std::string& text) {
  EventBuf data;
  data.PutString(text.c_str(), 5);
  data.FinishWrite();
  packet.PutByte(kServer, 1);
  packet.PutByte(kind, 3);
  packet.PutPacket(data, 15);
}

// With pieceBits 1000, a message of 2500 bits becomes pieces 1, 2 and 3 of 1000, 1000 and 500
// bits, and the third packet also carries the end. An empty message gives no packets. pieceBits
// must be above zero, since sent advances by it, and at most 65535, since the count is written as
// a short.
std::vector<std::vector<uint8_t>> FragmentPackets(const EncodeBuffer& message, uint8_t set, int32_t pieceBits) {
  std::vector<std::vector<uint8_t>> packets;
  const int32_t total = message.BitLength();
  uint16_t index = 0;
  for (int32_t sent = 0; sent < total && index < 65535;) {
    const int32_t n = total - sent < pieceBits ? total - sent : pieceBits;
    EventBuf packet;
    packet.PutByte(kFragment, 1);
    packet.PutByte(set, 0);
    // Numbers start at 1 because index 0 marks the end of the set.
    packet.PutShort(++index, 0);
    // A bit count in context 13 followed by the bits is what the client's HandleFragment takes
    // back as one nested packet.
    packet.PutShort(static_cast<uint32_t>(n), 13);
    packet.PutBits(message, sent, n);
    sent += n;
    // The end gives the number of pieces. The client counts pieces up and subtracts this number,
    // so it joins the set at zero, even if the end arrives before some of the pieces.
    if (sent >= total) {
      packet.PutByte(kFragment, 1);
      packet.PutByte(set, 0);
      packet.PutShort(0, 0);
      packet.PutShort(index, 0);
    }
    packet.PutByte(kEnd, 1);
    packet.FinishWrite();
    packets.push_back(Bytes(packet));
  }
  return packets;
}

std::vector<uint8_t> TruncatedLoginReply() {
  EventBuf packet;
  packet.PutByte(kLoginReply, 1);
  // Claims 4000 bits, while only one byte of filler and the padding follow.
  packet.PutShort(4000, 15);
  packet.PutByte(0xA5, 0);
  packet.FinishWrite();
  return Bytes(packet);
}

std::vector<uint8_t> MalformedObjectAdd(uint16_t serial) {
  EventBuf packet;
  packet.PutByte(kObjectAdd, 1), packet.PutShort(kServerOwner, 7), packet.PutShort(serial, 8);
  // Serial and class id are well formed; the fault lies in the state's count below, 60000 bits
  // with a single byte behind it.
  packet.PutShort(0, 10);
  packet.PutShort(60000, 12);
  packet.PutByte(0x5A, 0);
  packet.FinishWrite();
  return Bytes(packet);
}

std::vector<std::vector<uint8_t>> OversizedFragmentSet(uint8_t set, int pieces, int packetBytes) {
  std::vector<std::vector<uint8_t>> packets;
  EventBuf bit;
  bit.PutBit(1);
  bit.FinishWrite();
  int index = 0;
  // Stops at 65535 because the index travels as 16 bits, and the next value would wrap to 0, the
  // end mark.
  while (index < pieces && index < 65535) {
    EventBuf packet;
    // The size is tested before each piece, so a packet can run past packetBytes by its last piece
    // and the closing byte. packetBytes must be above zero, or no piece is written and the outer
    // loop never ends.
    while (index < pieces && index < 65535 && packet.m_ptr < packetBytes) {
      packet.PutByte(kFragment, 1);
      packet.PutByte(set, 0);
      packet.PutShort(static_cast<uint32_t>(++index), 0);
      packet.PutPacket(bit, 13);
    }
    packet.PutByte(kEnd, 1);
    packet.FinishWrite();
    packets.push_back(Bytes(packet));
  }
  return packets;
}

}  // namespace testserver
