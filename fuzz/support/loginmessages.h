#pragma once
// Data-packet payloads a game server sends the client, written with the
// project's own message coding: the login reply carrying the challenge (and
// the password setting), the verdict, and any messages back to back. The
// client targets log in with them and the corpus generator writes its seeds
// with them.
#include <cstdint>
#include <functional>
#include <string>

#include "wgafnet/clientif.h"
#include "wgafnet/msgbuf.h"

namespace kesfuzz {

// The bytes of a stream written by write, every bit of them sent.
inline std::string Payload(const std::function<void(EncodeBuffer&)>& write) {
  EventBuf b;
  write(b);
  b.FinishWrite();
  return std::string(reinterpret_cast<const char*>(b.m_buf), static_cast<size_t>(b.m_len));
}

// A login reply message: its type, then the reply as an embedded stream
// whose count is in context 15.
inline void PutLoginReply(EncodeBuffer& p, const std::function<void(EncodeBuffer&)>& reply) {
  EventBuf r;
  reply(r);
  r.FinishWrite();
  p.PutByte(MSG_LOGIN_REPLY, 1);
  p.PutPacket(r, 15);
}

// The challenge: the version bit set, then 8 challenge bytes, or 32 and the
// setting as a string when setting is not null.
inline std::string ChallengePayload(const char* setting) {
  return Payload([&](EncodeBuffer& p) {
    PutLoginReply(p, [&](EncodeBuffer& r) {
      r.PutBit(1);
      const int bytes = setting ? 32 : 8;
      for (int i = 0; i < bytes; ++i) r.PutByte(static_cast<uint32_t>(i * 37 + 11), 0);
      if (setting) r.PutString(setting, 5);
    });
  });
}

// The verdict: accepted or not, with the text the player is shown.
inline std::string VerdictPayload(bool accepted, const char* text) {
  return Payload([&](EncodeBuffer& p) {
    PutLoginReply(p, [&](EncodeBuffer& r) {
      r.PutBit(accepted ? 1 : 0);
      r.PutString(text, 5);
    });
  });
}

// The step words of the client targets' input (see clientrig.h): below
// kTransportStep a datagram's length, then a transport event, a clock tick,
// a game event sent.
constexpr uint16_t kTransportStep = 0x4000;
constexpr int kTransportKindShift = 10;
constexpr uint16_t kTransportValueMask = 0x3FF;
constexpr uint16_t kTickStep = 0x8000;
constexpr uint16_t kSendStep = 0xC000;
constexpr uint16_t kStepValueMask = 0x3FFF;
constexpr int32_t kTickUnitMs = 8;

// A clock tick of ms (in steps of kTickUnitMs) and a reactor pass.
inline std::string TickStep(int32_t ms) {
  const uint32_t w = kTickStep | (static_cast<uint32_t>(ms / kTickUnitMs) & kStepValueMask);
  return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
}
// What a transport event step does (its kind modulo the count); v is the
// step word's value, and further values are read from the input.
enum TransportEventKind : unsigned {
  kServerClose,  // the server's close packet, with a payload of v bytes
  kOtherPacket,  // a packet of the type in the next byte, v bytes of payload
  kBadPacket,    // a packet the transport could not read: length v, the
                 // error the next byte (signed)
  kPeerClock,    // the server's clock (the next 4 bytes) from a header
  kClockToSend,  // the transport asks for the clock to put in a header
  kProblem,      // the transport's problem report, a text of v bytes
  kDisconnect,   // the session disconnects, the reason the next 4 bytes
  kLoginAgain,   // the session disconnects and logs in anew; no server
                 // answers, so later ticks time the login out
  kTransportEventKinds
};

// A transport event of kind (a TransportEventKind) with its
// step value and the further bytes it reads.
inline std::string TransportEventStep(unsigned kind, uint16_t value, const std::string& bytes = "") {
  const uint32_t w = kTransportStep | (kind & 0xF) << kTransportKindShift | (value & kTransportValueMask);
  return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)} + bytes;
}
// A game event of the body's bytes sent to destination.
inline std::string SendStep(uint32_t destination, const std::string& body) {
  std::string piece;
  for (int i = 0; i < 4; ++i) piece += static_cast<char>((destination >> (8 * i)) & 0xFF);
  piece += body;
  const uint32_t w = kSendStep | (static_cast<uint32_t>(piece.size()) & kStepValueMask);
  return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)} + piece;
}

// Input framing of the client targets: datagrams back to back, each behind
// its 16-bit little-endian length (below kTransportStep).
inline std::string Framed(std::initializer_list<std::string> datagrams) {
  std::string out;
  for (const std::string& d : datagrams) {
    out += static_cast<char>(d.size() & 0xFF);
    out += static_cast<char>((d.size() >> 8) & 0xFF);
    out += d;
  }
  return out;
}

}  // namespace kesfuzz
