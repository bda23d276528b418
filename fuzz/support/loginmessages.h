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

// Input framing of the client targets: datagrams back to back, each behind
// its 16-bit little-endian length.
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
