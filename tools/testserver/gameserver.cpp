#include "tools/testserver/gameserver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "gk/blowfish.h"
#include "tests/support/loginpeer/loginproof.h"
#include "tools/testserver/worldmessages.h"
#include "wgafnet/msgbuf.h"

namespace testserver {

namespace {

constexpr int kData = 5;
constexpr int kClose = 15;
constexpr uint8_t kLoginRequest = 20;
constexpr int kObjects = 3;
constexpr int32_t kUpdateEveryMs = 500;
constexpr int32_t kRemoveAfterMs = 3000;
// The all-clear notice follows the explosion once its sound has played.
constexpr int32_t kAllClearAfterMs = kRemoveAfterMs + 1500;
constexpr const char* kRefused = "Wrong user name or password.";
// Data packets stay well below the largest datagram the client takes.
constexpr int kPacketBytes = 1000;
constexpr int32_t kPieceBits = 8 * kPacketBytes;
// One piece more than a client keeps of one set.
constexpr int kOversizedPieces = 16385;
constexpr uint8_t kMessageOfDaySet = 0;
constexpr uint8_t kOversizedSet = 200;

std::string MessageOfDay() {
  std::string text = "Message of the day:";
  for (int i = 1; i <= 60; ++i) text += " Line " + std::to_string(i) + " of the long notice from the sector office.";
  return text;
}

}  // namespace

GameServer::GameServer(TransportPeer& transport, std::map<std::string, Account> accounts,
                       std::function<int32_t()> clock)
    : m_transport(transport), m_accounts(std::move(accounts)), m_clock(std::move(clock)) {}

void GameServer::Pump() {
  m_transport.Pump();
  for (const TransportPeer::Delivered& d : m_transport.TakeInbox()) {
    if (d.type == kData) {
      HandleData(d.payload);
    } else if (d.type == kClose) {
      std::fprintf(stderr, "testserver: client closed the session\n");
      m_closed = true;
    }
  }
  if (LoggedIn()) PlayWorld();
}

void GameServer::HandleData(const std::vector<uint8_t>& payload) {
  if (payload.empty()) return;
  std::vector<uint8_t> copy = payload;
  EncodeBuffer stream;
  stream.m_buf = copy.data();
  stream.m_size = stream.m_len = static_cast<int32_t>(copy.size());
  Parse(stream);
}

void GameServer::Parse(EncodeBuffer& s) {
  s.StartRead();
  while (s.HasUnreadBits()) {
    uint8_t type;
    if (!s.GetByte(type, 1) || type == 4) return;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    GKHandle<BufferedEncodeBuffer> data;
    switch (type) {
      case 0:
        s.GetInt(v32, 11);
        data = s.GetPacket(13);
        std::fprintf(stderr, "testserver: received GameEvent for %u\n", v32);
        break;
      case 1:
        s.GetShort(v16, 8);
        s.GetShort(v16, 10);
        data = s.GetPacket(12);
        std::fprintf(stderr, "testserver: received ObjectAdd\n");
        break;
      case 2:
        if (!s.GetShort(v16, 8)) return;
        std::fprintf(stderr, "testserver: received ObjectRemove %u\n", v16);
        continue;
      case 3:
        s.GetShort(v16, 8);
        data = s.GetPacket(12);
        break;
      case 8: {
        uint8_t code = 0;
        s.GetByte(code, 4);
        data = s.GetPacket(14);
        if (data && code == kLoginRequest) {
          HandleLogin(*data);
          continue;
        }
        std::fprintf(stderr, "testserver: received server request %u\n", code);
        break;
      }
      default:
        // Fragments and anything else the client may send are not needed here.
        std::fprintf(stderr, "testserver: ignoring message of type %u\n", type);
        return;
    }
    if (!data) {
      std::fprintf(stderr, "testserver: truncated message of type %u\n", type);
      return;
    }
  }
}

void GameServer::HandleLogin(EncodeBuffer& data) {
  data.StartRead();
  if (m_loginStep == 0) {
    uint8_t b[4] = {};
    for (uint8_t& x : b) data.GetByte(x, 0);
    char text[256] = {};
    data.GetString(text, sizeof(text), 5);
    m_name = text;
    std::fprintf(stderr, "testserver: received version %u/%u for account \"%s\"\n", b[0], b[1], m_name.c_str());
    std::random_device random;
    for (uint8_t& c : m_challenge) c = static_cast<uint8_t>(random());
    auto account = m_accounts.find(m_name);
    // An unknown account gets a challenge like any other, so that the
    // verdict alone tells it apart.
    std::string setting =
        account != m_accounts.end() ? account->second.hash.substr(0, 29) : "$2y$08$abcdefghijklmnopqrstuu";
    m_loginStep = 1;
    if (m_badInput) {
      m_transport.SendReliable(kData, TruncatedLoginReply());
      std::fprintf(stderr, "testserver: sent a truncated login reply\n");
    }
    SendChallenge(setting);
    return;
  }
  if (m_loginStep != 1) return;
  char name[256] = {};
  data.GetString(name, sizeof(name), 5);
  uint8_t a8[8] = {}, a32[32] = {};
  for (uint8_t& x : a8) data.GetByte(x, 0);
  for (uint8_t& x : a32) data.GetByte(x, 0);
  auto account = m_accounts.find(name);
  bool valid = account != m_accounts.end() && name == m_name && CheckProof(account->second, a8, a32);
  std::fprintf(stderr, "testserver: received credentials for \"%s\": %s\n", name, valid ? "accepted" : "refused");
  if (valid) {
    m_loginStep = 2;
    m_loginTime = m_clock();
    SendVerdict(true, "Welcome to Kessaran.");
  } else {
    m_loginStep = 0;
    SendVerdict(false, kRefused);
  }
}

bool GameServer::CheckProof(const Account& account, const uint8_t answer8[8], const uint8_t answer32[32]) const {
  uint8_t expect8[8];
  std::memcpy(expect8, m_challenge, 8);
  BlowfishContext ctx;
  BlowfishSetKey(&ctx, account.inner);
  BlowfishEncrypt(&ctx, expect8, 8);
  if (std::memcmp(expect8, answer8, 8) != 0) return false;
  return kestest::ProofTailMatches(account.hash, m_challenge, answer32);
}

void GameServer::SendChallenge(const std::string& setting) {
  SendPacket([&](EncodeBuffer& p) {
    EventBuf reply;
    reply.PutBit(1);
    for (uint8_t c : m_challenge) reply.PutByte(c, 0);
    reply.PutString(setting.c_str(), 5);
    reply.FinishWrite();
    p.PutByte(9, 1);
    p.PutPacket(reply, 15);
  });
  std::fprintf(stderr, "testserver: sent challenge\n");
}

void GameServer::SendVerdict(bool ok, const char* text) {
  EventBuf reply;
  reply.PutBit(ok ? 1 : 0);
  reply.PutString(text, 5);
  reply.FinishWrite();
  SendPacket([&reply](EncodeBuffer& p) {
    p.PutByte(9, 1);
    p.PutPacket(reply, 15);
  });
  std::fprintf(stderr, "testserver: sent verdict %s \"%s\"\n", ok ? "ok" : "refused", text);
}

void GameServer::SendPacket(const std::function<void(EncodeBuffer&)>& writer) {
  EventBuf packet;
  writer(packet);
  packet.PutByte(4, 1);
  packet.FinishWrite();
  m_transport.SendReliable(kData, Bytes(packet));
}

void GameServer::PlayWorld() {
  const int32_t since = m_clock() - m_loginTime;
  if (m_worldStep == 0) {
    if (m_badInput) SendBadInput();
    SendPacket([](EncodeBuffer& p) {
      PutLocalId(p, kLocalOwner);
      for (uint16_t serial = 1; serial <= kObjects; ++serial) PutObjectAdd(p, serial, 100.0f * serial);
      PutSectorEvent(p, 4);
      PutChat(p, "Dispatcher", "Welcome to the sector, pilot.");
      PutNotify(p, kNotifySector, "The sector is calm.");
    });
    std::fprintf(stderr, "testserver: sent local id %u, %d ObjectAdd, a GameEvent, a chat line and a notification\n",
                 kLocalOwner, kObjects);
    EventBuf motd;
    PutNotify(motd, kNotifyMessageOfDay, MessageOfDay());
    motd.FinishWrite();
    const auto pieces = FragmentPackets(motd, kMessageOfDaySet, kPieceBits);
    for (const auto& packet : pieces) m_transport.SendReliable(kData, packet);
    std::fprintf(stderr, "testserver: sent a %d-bit notification as %zu fragments\n", motd.BitLength(), pieces.size());
    m_worldStep = 1;
    m_nextUpdate = kUpdateEveryMs;
  }
  if (since >= m_nextUpdate) {
    ++m_updates;
    const int alive = m_worldStep >= 2 ? kObjects - 1 : kObjects;
    SendPacket([&](EncodeBuffer& p) {
      for (uint16_t serial = 1; serial <= alive; ++serial)
        PutObjectUpdate(p, serial, 100.0f * serial + 10.0f * m_updates);
    });
    m_nextUpdate += kUpdateEveryMs;
  }
  if (m_worldStep == 1 && since >= kRemoveAfterMs) {
    // The first ship shoots the last one down: the shot, the explosion and
    // the wreck's removal travel together.
    SendPacket([](EncodeBuffer& p) {
      PutWeaponFired(p, 1, kObjects);
      PutExplosion(p, kObjects);
      PutObjectRemove(p, kObjects);
    });
    std::fprintf(stderr, "testserver: sent a weapon fired by 1 at %d, its explosion and ObjectRemove %d\n", kObjects,
                 kObjects);
    m_worldStep = 2;
  }
  if (m_worldStep == 2 && since >= kAllClearAfterMs) {
    SendPacket([](EncodeBuffer& p) { PutNotify(p, kNotifyAllClear, "The sector is clear again."); });
    std::fprintf(stderr, "testserver: sent the all-clear notification\n");
    m_worldStep = 3;
  }
}

void GameServer::SendBadInput() {
  m_transport.SendReliable(kData, MalformedObjectAdd(9));
  std::fprintf(stderr, "testserver: sent a malformed ObjectAdd\n");
  const auto packets = OversizedFragmentSet(kOversizedSet, kOversizedPieces, kPacketBytes);
  for (const auto& packet : packets) m_transport.SendReliable(kData, packet);
  std::fprintf(stderr, "testserver: sent an oversized fragment set of %d pieces in %zu packets\n", kOversizedPieces,
               packets.size());
}

void GameServer::Close(const char* reason, int32_t waitMs) {
  if (!m_transport.Connected() || m_closed) return;
  EventBuf payload;
  payload.PutBit(1);
  payload.PutString(reason, 5);
  payload.FinishWrite();
  m_transport.SendReliable(kClose, Bytes(payload));
  std::fprintf(stderr, "testserver: sent close \"%s\"\n", reason);
  const int32_t until = m_clock() + waitMs;
  while (m_transport.Outstanding() > 0 && m_clock() < until) {
    m_transport.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace testserver
