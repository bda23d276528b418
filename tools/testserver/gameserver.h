#pragma once
// One player's session on the loopback game server: the login exchange
// checked against the account file, then a small scripted world: the
// player's owner id, the player's own ship (which the client makes and
// flies, and whose shots the server answers as fired), adds, periodic updates and a remove of a few objects,
// a game event, a chat line, a server notification and a message long
// enough to travel as a fragment set; later a shot, the explosion of the
// object it hit with that object's remove, and an all-clear notification. With bad input switched on it also
// sends a truncated login reply, a malformed add and a fragment set larger
// than a client keeps.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/udppeer/transportpeer.h"
#include "tools/testserver/accounts.h"
#include "wgafnet/encbuf.h"

namespace testserver {

using kestest::TransportPeer;

class GameServer {
 public:
  GameServer(TransportPeer& transport, std::map<std::string, Account> accounts, std::function<int32_t()> clock);

  // Pumps the transport, handles what it delivered and plays the world.
  void Pump();

  bool LoggedIn() const { return m_loginStep == 2; }
  bool ClientClosed() const { return m_closed; }
  void SetBadInput(bool on) { m_badInput = on; }
  // Nobody fires: the world keeps its ships, freighter and station, moving,
  // for a check that must see the same objects however late it looks.
  void SetHoldFire(bool on) { m_holdFire = on; }

  // Closes the session, if there is one, with the reason as the client
  // reads it (a 1 bit and the text), and pumps for at most the given game
  // time until the close is acknowledged.
  void Close(const char* reason, int32_t waitMs);

  // One data message the transport delivered: a login step or a game
  // message of the client.
  void HandleData(const std::vector<uint8_t>& payload);

 private:
  void Parse(EncodeBuffer& stream);
  void HandleLogin(EncodeBuffer& data);
  bool CheckProof(const Account& account, const uint8_t answer8[8], const uint8_t answer32[32]) const;
  void SendChallenge(const std::string& setting);
  void SendVerdict(bool ok, const char* text);
  void SendPacket(const std::function<void(EncodeBuffer&)>& writer);
  void PlayWorld();
  void SendBadInput();
  // An object the client added: the player's ship, or a shot of it.
  void HeardObjectAdd(uint16_t serial, uint16_t classId);

  TransportPeer& m_transport;
  std::map<std::string, Account> m_accounts;
  std::function<int32_t()> m_clock;
  int m_loginStep = 0;
  std::string m_name;
  uint8_t m_challenge[32] = {};
  bool m_closed = false;
  int32_t m_loginTime = 0;
  int m_worldStep = 0;
  int32_t m_nextUpdate = 0;
  int m_updates = 0;
  bool m_badInput = false;
  bool m_holdFire = false;
  uint16_t m_playerShip = 0;  // the player's ship's serial, once the client has added it
  int m_playerShots = 0;
};

}  // namespace testserver
