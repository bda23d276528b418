/*
 * Pump turns delivered packets into bit streams, and Parse splits each into typed messages, joins
 * fragments by parsing the joined bits again, and passes requests of code 20 to HandleLogin. The
 * login moves m_loginStep from 0 (version expected) to 1 (credentials expected) and to 2 once a
 * verdict accepts. A login reply is written to a buffer of its own, wrapped in a message of type 9
 * and sent in a packet that type 4 ends. The challenge array is shared: SendChallenge may change
 * it, and CheckProof judges against what it holds then.
 */
#include "tests/support/loginpeer/loginpeer.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gk/blowfish.h"
#include "tests/support/loginpeer/loginproof.h"
#include "wgafnet/msgbuf.h"

namespace kestest {

namespace {

constexpr int kData = 5;
constexpr int kClose = 15;

// Whole bytes, the last perhaps partly used; callers that need the exact length keep the bit count
// beside them.
std::vector<uint8_t> Bytes(const EncodeBuffer& b) { return std::vector<uint8_t>(b.m_buf, b.m_buf + b.m_len); }

}  // namespace

LoginPeer::LoginPeer(TransportPeer& transport, std::string password, std::string setting)
    : m_transport(transport), m_password(std::move(password)), m_setting(std::move(setting)) {
  // Fixed bytes, so runs repeat: the first is 0x14, and the sixteenth, 0x113, is cut to 0x13.
  for (int i = 0; i < 32; ++i) challenge[i] = static_cast<uint8_t>(0x11 * (i + 1) + 3);
  if (!m_setting.empty()) {
    // crypt_r needs its structure zeroed before first use, which make_unique does; it is also
    // large for a stack.
    auto data = std::make_unique<crypt_data>();
    const char* h = crypt_r(m_password.c_str(), m_setting.c_str(), data.get());
    // "*0" is not 60 characters long, so ProofTailMatches refuses every proof after a failed hash.
    m_hash = h ? h : "*0";
  }
}

void LoginPeer::Pump() {
  m_transport.Pump();
  for (const TransportPeer::Delivered& d : m_transport.TakeInbox())
    if (d.type == kData)
      HandleData(d.payload);
    else if (d.type == kClose)
      closes.push_back(d.payload);
}

void LoginPeer::HandleData(const std::vector<uint8_t>& payload) {
  ++dataPackets;
  if (payload.empty()) {
    ++emptyDataPackets;
    return;
  }
  // The stream points into this copy, which must live unresized until Parse returns.
  std::vector<uint8_t> copy = payload;
  EncodeBuffer stream;
  stream.m_buf = copy.data();
  stream.m_size = stream.m_len = static_cast<int32_t>(copy.size());
  Parse(stream, 0);
}

// Reads messages until type 4 or the end of the bits. After a truncated packet or an unknown type
// it gives up on the stream, since the start of the next message cannot be found.
void LoginPeer::Parse(EncodeBuffer& s, int depth) {
  s.StartRead();
  while (s.HasUnreadBits()) {
    uint8_t type;
    if (!s.GetByte(type, 1) || type == 4) return;
    Message m;
    m.type = type;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    GKHandle<BufferedEncodeBuffer> data;
    switch (type) {
      case 0:
        s.GetInt(v32, 11);
        m.a = v32;
        data = s.GetPacket(13);
        break;
      case 1:
        s.GetShort(v16, 8);
        m.a = v16;
        s.GetShort(v16, 10);
        m.b = v16;
        data = s.GetPacket(12);
        break;
      case 2:
        // Type 2 carries no packet, so the check after the switch passes it by and a short read is
        // noted here.
        if (!s.GetShort(v16, 8)) problems.push_back("truncated remove");
        m.a = v16;
        break;
      case 3:
        s.GetShort(v16, 8);
        m.a = v16;
        data = s.GetPacket(12);
        break;
      case 8: {
        uint8_t code = 0;
        s.GetByte(code, 4);
        m.a = code;
        data = s.GetPacket(14);
        if (data && code == 20) {
          HandleLogin(*data);
          // Login requests skip the push below, so they never show up in messages.
          continue;
        }
        break;
      }
      case 10: {
        uint8_t id = 0;
        uint16_t index = 0;
        s.GetByte(id, 0);
        s.GetShort(index, 0);
        Set& set = m_sets[id];
        // Index 0 carries the number of pieces, the others a piece each. The count stays -1 until
        // it comes, so pieces may arrive before it.
        if (index == 0) {
          uint16_t count = 0;
          s.GetShort(count, 0);
          set.count = count;
        } else {
          ++fragmentPieces;
          auto piece = s.GetPacket(13);
          if (!piece) {
            problems.push_back("truncated piece");
            return;
          }
          set.pieces[index] = Bytes(*piece);
          set.bits[index] = piece->BitLength();
        }
        // A repeated index replaces its piece and is not counted twice. Sets are joined at depths
        // 0 and 1 only, which bounds the recursion.
        if (set.count >= 0 && static_cast<int>(set.pieces.size()) == set.count && depth < 2) {
          EventBuf joined;
          for (auto& [index, bytes] : set.pieces) {
            EncodeBuffer piece;
            piece.m_buf = bytes.data();
            piece.m_size = piece.m_len = static_cast<int32_t>(bytes.size());
            // Pieces may end inside a byte, so they are joined by bits: one of 21 bits has 5 in
            // its last byte, and the next piece follows directly after those.
            piece.m_lastbits = set.bits[index] % 8;
            joined.PutBits(piece, 0, set.bits[index]);
          }
          joined.FinishWrite();
          // Erased before the nested parse, which may start a new set under the same id; the
          // reference `set` is dead from here.
          m_sets.erase(id);
          Parse(joined, depth + 1);
        }
        continue;
      }
      default:
        problems.push_back("unknown type " + std::to_string(type));
        return;
    }
    if (type != 2 && !data) {
      problems.push_back("truncated message of type " + std::to_string(type));
      return;
    }
    if (data) {
      m.data = Bytes(*data);
      m.dataBits = data->BitLength();
    }
    messages.push_back(std::move(m));
  }
}

void LoginPeer::HandleLogin(EncodeBuffer& data) {
  data.StartRead();
  if (m_loginStep == 0) {
    Version v;
    uint8_t b[4] = {};
    for (uint8_t& x : b) data.GetByte(x, 0);
    v.magic = b[0];
    v.protocol = b[1];
    v.five = b[2];
    v.oem = b[3];
    char text[256];
    data.GetString(text, sizeof(text), 5);
    v.name = text;
    data.GetString(text, sizeof(text), 5);
    v.signup = text;
    versions.push_back(v);
    // The step stays 0, so the next login request is read as a version again.
    if (refuseVersion) {
      SendLoginReply([](EncodeBuffer& r) { r.PutBit(0); });
      return;
    }
    // Moves on even when the challenge is held back: the next request is read as credentials.
    m_loginStep = 1;
    if (!holdChallenge) SendChallenge();
    return;
  }
  char name[256];
  data.GetString(name, sizeof(name), 5);
  uint8_t a8[8] = {}, a32[32] = {};
  for (uint8_t& x : a8) data.GetByte(x, 0);
  for (uint8_t& x : a32) data.GetByte(x, 0);
  credentialNames.emplace_back(name);
  bool valid = CheckProof(a8, a32);
  proofValid.push_back(valid);
  if (holdVerdict) return;
  Verdict v;
  // A scripted verdict wins over the proof, even a wrong one; proofValid still keeps the real
  // result.
  if (!verdicts.empty()) {
    v = verdicts.front();
    verdicts.pop_front();
  } else if (!valid) {
    v.ok = false;
    v.text = "Wrong password";
  }
  // A refusal with k1 above 0 keeps the step, so the client may send credentials again at once;
  // any other refusal starts over at the version.
  if (v.ok || v.k1 <= 0) m_loginStep = v.ok ? 2 : 0;
  SendLoginReply([&v](EncodeBuffer& r) {
    r.PutBit(v.ok ? 1 : 0);
    r.PutString(v.text.c_str(), 5);
    // Without numbers or a second text the reply ends here. A second text alone still sends both
    // numbers, as they come before it.
    if (v.k1 == 0 && v.second.empty()) return;
    r.PutInt(static_cast<uint32_t>(v.k1), 0);
    r.PutInt(static_cast<uint32_t>(v.k2), 0);
    if (!v.second.empty()) r.PutString(v.second.c_str(), 5);
  });
}

// The first 8 password bytes, padded with zeros, are the key that encrypts a zero block; the
// result is the key for the challenge's first 8 bytes. For "secret" the key ends in two zeros.
bool LoginPeer::CheckProof(const uint8_t answer8[8], const uint8_t answer32[32]) const {
  // The server keeps the password's inner block and its bcrypt hash.
  uint8_t key[8] = {};
  std::memcpy(key, m_password.data(), std::min<size_t>(8, m_password.size()));
  BlowfishContext ctx;
  uint8_t inner[8] = {};
  BlowfishSetKey(&ctx, key);
  BlowfishEncrypt(&ctx, inner, 8);
  uint8_t expect8[8];
  std::memcpy(expect8, challenge, 8);
  BlowfishSetKey(&ctx, inner);
  BlowfishEncrypt(&ctx, expect8, 8);
  if (std::memcmp(expect8, answer8, 8) != 0) return false;
  // With no setting there is no hash to prove, and the second answer must be 32 zero bytes.
  uint8_t expect32[32] = {};
  if (!m_setting.empty()) {
    return ProofTailMatches(m_hash, challenge, answer32);
  }
  return std::memcmp(expect32, answer32, 32) == 0;
}

void LoginPeer::SendChallenge() {
  // sentSetting changes only what is sent; CheckProof goes on using m_setting and its hash.
  const std::string& setting = sentSetting.empty() ? m_setting : sentSetting;
  SendPacket([&](EncodeBuffer& p) {
    for (int n = 0; n < challengesPerReply; ++n) {
      // Changed in place, so the array ends up holding the last challenge sent: 0x14 becomes 0x65
      // in the second.
      if (n > 0)
        for (uint8_t& b : challenge) b = static_cast<uint8_t>(b * 5 + 1);
      EventBuf reply;
      reply.PutBit(1);
      for (int i = 0; i < 8; ++i) reply.PutByte(challenge[i], 0);
      if (!setting.empty()) {
        for (int i = 8; i < 32; ++i) reply.PutByte(challenge[i], 0);
        reply.PutString(setting.c_str(), 5);
      }
      reply.FinishWrite();
      p.PutByte(9, 1);
      p.PutPacket(reply, 15);
    }
  });
}

void LoginPeer::SendPacket(const std::function<void(EncodeBuffer&)>& writer) {
  EventBuf packet;
  writer(packet);
  packet.PutByte(4, 1);
  packet.FinishWrite();
  m_transport.SendReliable(kData, Bytes(packet));
}

void LoginPeer::SendLoginReply(const std::function<void(EncodeBuffer&)>& writer) {
  EventBuf reply;
  writer(reply);
  reply.FinishWrite();
  // Capturing the local reply by reference works because SendPacket runs the writer before it
  // returns.
  SendPacket([&reply](EncodeBuffer& p) {
    p.PutByte(9, 1);
    p.PutPacket(reply, 15);
  });
}

}  // namespace kestest
