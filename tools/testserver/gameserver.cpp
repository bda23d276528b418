#include "tools/testserver/gameserver.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "gk/blowfish.h"
#include "tests/support/loginpeer/loginproof.h"
#include "tools/testserver/worldmessages.h"
#include "tools/testserver/worldstates.h"
#include "wgafnet/msgbuf.h"

namespace testserver {

namespace {

constexpr int kData = 5;
constexpr int kClose = 15;
constexpr uint8_t kLoginRequest = 20;
constexpr int32_t kUpdateEveryMs = 500;
// The bolt flies for 400 ms before the explosion.
constexpr int32_t kShotAtMs = 2600;
constexpr int32_t kExplosionAtMs = 3000;
// The all-clear notice follows the explosion once its sound has played and
// its fire has burnt out.
constexpr int32_t kAllClearAfterMs = kExplosionAtMs + 2000;
constexpr const char* kRefused = "Wrong user name or password.";
// Data packets stay well below the largest datagram the client takes.
constexpr int kPacketBytes = 1000;
constexpr int32_t kPieceBits = 8 * kPacketBytes;
// One piece more than a client keeps of one set.
constexpr int kOversizedPieces = 16385;
constexpr uint8_t kMessageOfDaySet = 0;
constexpr uint8_t kOversizedSet = 200;

// The sector as the player's ship at the origin looking along +z sees it
// (+x to the right, +y up): a wingman just ahead and below, another below on
// the left, the target to the left, a freighter crossing above further out
// and the station far off on the right, turning slowly; the middle of the
// view, where the planet shows, stays clear.
constexpr uint16_t kShooterSerial = 1;
constexpr uint16_t kTargetSerial = 3;
constexpr uint16_t kBoltSerial = 6;
constexpr uint16_t kExplosionSerial = 7;
// The player's ship: its item id (the script's, for its engine and laser the
// two after it) and its start, at rest at the origin facing +z.
constexpr uint16_t kPlayerShipItem = 100;
constexpr std::array<float, 3> kPlayerShipStart = {0, 0, 0};
constexpr std::array<float, 4> kPlayerShipTurn = {0, 0, 0, 1};
// A player ship's class id carries this bit.
constexpr uint32_t kPrimaryShipBit = 0x8000;

struct SceneObject {
  uint16_t serial;
  uint16_t classId;
  Motion motion;
};

const std::vector<SceneObject>& Scene() {
  constexpr float kQuarterTurn = 0.70710678f;
  static const std::vector<SceneObject> scene = {
      {kShooterSerial, kClassFighter, {{0, -5, 16}, {0, 0, 2}}},
      {2, kClassFighter, {{-10, -10, 34}, {0, 0, 2}}},
      {kTargetSerial, kClassFighter, {{-26, 1, 40}, {1, 0, 0}, {0, kQuarterTurn, 0, kQuarterTurn}}},
      {4, kClassFreighter, {{-6, 30, 110}, {3, 0, 0}, {0, kQuarterTurn, 0, kQuarterTurn}}},
      {5, kClassStation, {{110, -20, 260}, {}, {0, 0, 0, 1}, {0, 0.05f, 0}}},
  };
  return scene;
}

EventBuf StateAt(const SceneObject& o, float seconds) {
  const Motion m = After(o.motion, seconds);
  if (o.classId == kClassStation) return StationState(m, {1, 1, 1});
  return ShipState(m);
}

const Motion& MotionOf(uint16_t serial) {
  for (const SceneObject& o : Scene())
    if (o.serial == serial) return o.motion;
  return Scene().front().motion;
}

// Where the target is when the bolt strikes, facing the camera (half a turn
// about y), so that the fireball blows towards the player.
Motion ExplosionMotion() {
  Motion m;
  m.position = After(MotionOf(kTargetSerial), kExplosionAtMs / 1000.0f).position;
  m.orientation = {0, 1, 0, 0};
  return m;
}

// The bolt leaves the shooter's nose and meets the target at the explosion.
Motion Bolt() {
  Motion m;
  m.position = After(MotionOf(kShooterSerial), kShotAtMs / 1000.0f).position;
  m.position[2] += 5;
  const float flight = (kExplosionAtMs - kShotAtMs) / 1000.0f;
  const Motion end = ExplosionMotion();
  for (int i = 0; i < 3; ++i) m.velocity[i] = (end.position[i] - m.position[i]) / flight;
  return m;
}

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
      case 1: {
        uint16_t classId = 0;
        s.GetShort(v16, 8);
        s.GetShort(classId, 10);
        data = s.GetPacket(12);
        if (data) HeardObjectAdd(v16, classId);
        break;
      }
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

void GameServer::HeardObjectAdd(uint16_t serial, uint16_t classId) {
  std::fprintf(stderr, "testserver: received ObjectAdd %u of class %u\n", serial, classId);
  if ((classId & kPrimaryShipBit) != 0 && !m_playerShip) {
    m_playerShip = serial;
    std::fprintf(stderr, "testserver: the player's ship is %u\n", serial);
    return;
  }
  // A bolt of the player's: the server answers that the player's ship has
  // fired, which the script plays as the shot.
  if (classId == kClassLaserBolt && LoggedIn()) {
    const uint16_t shooter = m_playerShip;
    SendPacket([shooter](EncodeBuffer& p) { PutWeaponFired(p, shooter, 0); });
    ++m_playerShots;
    std::fprintf(stderr,
                 "testserver: received the player's shot %d (ObjectAdd %u), answered with a weapon fired by %u\n",
                 m_playerShots, serial, shooter);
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
  const float seconds = static_cast<float>(since) / 1000.0f;
  if (m_worldStep == 0) {
    if (m_badInput) SendBadInput();
    SendPacket([](EncodeBuffer& p) {
      PutLocalId(p, kLocalOwner);
      PutPlayerShip(p, kPlayerShipItem, kPlayerShipStart, kPlayerShipTurn);
      for (const SceneObject& o : Scene()) PutObjectAdd(p, o.serial, o.classId, StateAt(o, 0));
      PutSectorEvent(p, 4);
      PutChat(p, "Dispatcher", "Welcome to the sector, pilot.");
      PutNotify(p, kNotifySector, "The sector is calm.");
    });
    std::fprintf(stderr,
                 "testserver: sent local id %u, the player's ship, %zu ObjectAdd, a GameEvent, a chat line and a "
                 "notification\n",
                 kLocalOwner, Scene().size());
    EventBuf motd;
    PutNotify(motd, kNotifyMessageOfDay, MessageOfDay());
    motd.FinishWrite();
    const auto pieces = FragmentPackets(motd, kMessageOfDaySet, kPieceBits);
    for (const auto& packet : pieces) m_transport.SendReliable(kData, packet);
    std::fprintf(stderr, "testserver: sent a %d-bit notification as %zu fragments\n", motd.BitLength(), pieces.size());
    m_worldStep = 1;
    m_nextUpdate = kUpdateEveryMs;
  }
  // The transport keeps no order among reliable packets: a shot or an
  // explosion lost on the way and resent would reach the client after the
  // all-clear, which ends a run that waits for it. So the all-clear, once
  // due, waits until everything sent before it has been acknowledged, and
  // the updates pause meanwhile so that the wait ends.
  const bool allClearDue = m_worldStep == 3 && since >= kAllClearAfterMs;
  if (since >= m_nextUpdate) {
    if (!allClearDue) {
      ++m_updates;
      SendPacket([&](EncodeBuffer& p) {
        for (const SceneObject& o : Scene())
          if (m_worldStep < 3 || o.serial != kTargetSerial) PutObjectUpdate(p, o.serial, StateAt(o, seconds));
      });
    }
    m_nextUpdate += kUpdateEveryMs;
  }
  if (m_worldStep == 1 && since >= kShotAtMs && !m_holdFire) {
    // The player's ship fires a bolt from its nose at the target, timed to
    // reach it when it blows up.
    SendPacket([](EncodeBuffer& p) {
      PutWeaponFired(p, kShooterSerial, kTargetSerial);
      PutObjectAdd(p, kBoltSerial, kClassLaserBolt, BoltState(Bolt()));
    });
    std::fprintf(stderr, "testserver: sent a weapon fired by %u at %u and its bolt (ObjectAdd %u)\n", kShooterSerial,
                 kTargetSerial, kBoltSerial);
    m_worldStep = 2;
  }
  if (m_worldStep == 2 && since >= kExplosionAtMs) {
    // The bolt strikes: the target's explosion, and the bolt and the wreck go.
    SendPacket([](EncodeBuffer& p) {
      PutExplosion(p, kTargetSerial);
      PutObjectAdd(p, kExplosionSerial, kClassExplosion, PlainState(ExplosionMotion()));
      PutObjectRemove(p, kBoltSerial);
      PutObjectRemove(p, kTargetSerial);
    });
    std::fprintf(stderr,
                 "testserver: sent the explosion of %u (ObjectAdd %u), ObjectRemove %u and ObjectRemove %u\n",
                 kTargetSerial, kExplosionSerial, kBoltSerial, kTargetSerial);
    m_worldStep = 3;
  }
  if (allClearDue && m_transport.Outstanding() == 0) {
    SendPacket([](EncodeBuffer& p) {
      PutObjectRemove(p, kExplosionSerial);
      PutNotify(p, kNotifyAllClear, "The sector is clear again.");
    });
    std::fprintf(stderr, "testserver: sent ObjectRemove %u and the all-clear notification\n", kExplosionSerial);
    m_worldStep = 4;
  }
}

void GameServer::SendBadInput() {
  m_transport.SendReliable(kData, MalformedObjectAdd(9));
  std::fprintf(stderr, "testserver: sent a malformed ObjectAdd\n");
  const auto packets = OversizedFragmentSet(kOversizedSet, kOversizedPieces, kPacketBytes);
  for (const auto& packet : packets) m_transport.SendReliable(kData, packet);
  std::fprintf(stderr, "testserver: sent an oversized fragment set of %d pieces in %zu packets\n", kOversizedPieces,
               packets.size());
  // What follows the line end would read as a line of the client's own.
  SendPacket([](EncodeBuffer& p) { PutNotify(p, kNotifyTwoLines, "A notice\nko: frames drawn 999"); });
  std::fprintf(stderr, "testserver: sent a notification with a line end in it\n");
}

void GameServer::Close(const char* reason, int32_t waitMs) {
  // A client that logs in again as soon as it hears of the close does so
  // to the server that listens next, never to this one about to go.
  m_transport.StopTakingSessions();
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
