#pragma once
// A test game server over the transport test peer: it reads the client's
// data packets (messages, fragments joined), answers the login request
// with a challenge, checks the proof against the account's stored bcrypt
// hash and gives a scripted verdict; tests send it messages of their own.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/udppeer/transportpeer.h"
#include "wgafnet/encbuf.h"

namespace kestest {

class LoginPeer {
 public:
  struct Verdict {
    bool ok = true;
    std::string text = "Welcome";
    int32_t k1 = 0;  // > 0: refused for now, with k2 and a second text
    int32_t k2 = 0;
    std::string second;
  };
  // A message the client sent, with its embedded buffer's bits.
  struct Message {
    int type = 0;
    uint32_t a = 0;  // serial, destination or request code
    uint32_t b = 0;  // class id
    std::vector<uint8_t> data;
    int32_t dataBits = 0;
  };

  // setting: the bcrypt setting sent with a 32-byte challenge; empty: only
  // 8 challenge bytes. The stored hash is made from password here.
  LoginPeer(TransportPeer& transport, std::string password, std::string setting);

  // Pumps the transport and handles what it delivered.
  void Pump();

  // ---- scripting ----
  bool refuseVersion = false;
  // The version is taken but the challenge waits for SendChallenge.
  bool holdChallenge = false;
  // Credentials are taken but no verdict is given.
  bool holdVerdict = false;
  // Challenges sent in the one reply packet; each has bytes of its own and
  // the proof is checked against the last.
  int challengesPerReply = 1;
  // When not empty, the setting sent in place of the one the stored hash
  // was made with (a server asking for a hash of its choosing).
  std::string sentSetting;
  std::deque<Verdict> verdicts;  // the next verdicts; when empty: ok when the proof holds
  uint8_t challenge[32];
  // The challenge reply for the version taken (with holdChallenge).
  void SendChallenge();
  // Sends one data packet holding what the writer puts, then MSG_END.
  void SendPacket(const std::function<void(EncodeBuffer&)>& writer);
  void SendLoginReply(const std::function<void(EncodeBuffer&)>& writer);

  // ---- what it saw ----
  struct Version {
    int magic = 0, protocol = 0, five = 0, oem = 0;
    std::string name, signup;
  };
  std::vector<Version> versions;
  std::vector<std::string> credentialNames;
  std::vector<bool> proofValid;
  std::vector<std::vector<uint8_t>> closes;  // payloads of the client's closes
  std::vector<Message> messages;             // every message except the login requests
  int dataPackets = 0;
  int emptyDataPackets = 0;
  int fragmentPieces = 0;
  std::vector<std::string> problems;  // malformed client messages

 private:
  void HandleData(const std::vector<uint8_t>& payload);
  void Parse(EncodeBuffer& stream, int depth);
  void HandleLogin(EncodeBuffer& data);
  bool CheckProof(const uint8_t answer8[8], const uint8_t answer32[32]) const;

  TransportPeer& m_transport;
  std::string m_password;
  std::string m_setting;
  std::string m_hash;  // the stored bcrypt hash
  int m_loginStep = 0;
  struct Set {
    std::map<int, std::vector<uint8_t>> pieces;
    std::map<int, int32_t> bits;
    int count = -1;
  };
  std::map<int, Set> m_sets;
};

}  // namespace kestest
