#pragma once
// A game-protocol client as the session makes it, connected to a loopback
// address the rig owns: its transport opened, the protocol version sent, and
// the server's datagrams handed to it as the transport hands them over. It
// runs without its worker thread (the proof is computed on the calling
// thread, under the low login cost cap of the fuzz set-up).
#include <memory>
#include <string_view>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loginmessages.h"
#include "fuzz/support/loopbackport.h"
#include "gk/event.h"
#include "wgafnet/clientif.h"

namespace kesfuzz {

// Reads what the session would read of each notification: its text.
class ReadingSink : public EventIF {
 public:
  void SyncServerClock(uint32_t, uint32_t) override {}
  void ReportProblem(const char*) override {}
  void ObjectAdd(uint16_t, uint16_t, uint16_t, EncodeBuffer*) override {}
  void ObjectRemove(uint16_t, uint16_t) override {}
  void ObjectUpdate(uint16_t, uint16_t, EncodeBuffer*) override {}
  void UserAdd(uint16_t, uint32_t, EncodeBuffer*) override {}
  void UserRemove(uint16_t) override {}
  void UserUpdate(uint16_t, EncodeBuffer*) override {}
  void GameEvent(EncodeBuffer*, uint32_t, uint32_t) override {}
  void ServerNotify(uint8_t, EncodeBuffer* message) override {
    char text[256];
    if (message) message->GetString(text, sizeof text, 5);
  }
};

class ClientRig {
 public:
  ClientRig() {
    ServerPort().Drain();
    m_client = std::make_unique<WGAFClientInst>(Reactor(), &m_sink, ServerPort().Port(), false);
    m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    // The transport's handshake is the transport target's business: the
    // client hears that it is done, as the transport would tell it.
    Transceiver* x = m_client->Xcvr();
    x->AddRef();
    m_client->OnConnected(x);
  }
  ~ClientRig() { m_client->Disconnect(0); }
  ClientRig(const ClientRig&) = delete;
  ClientRig& operator=(const ClientRig&) = delete;

  WGAFClientInst& Client() { return *m_client; }

  // A data packet's payload, handed over as the transport hands it.
  void Receive(std::string_view payload) {
    Transceiver* x = m_client->Xcvr();
    x->AddRef();
    m_client->OnPacket(x, PKT_DATA, Bytes(payload), static_cast<int>(payload.size()));
  }
  // Logs in with an 8-byte challenge (no password setting, so no hashing).
  bool LogIn() {
    Receive(ChallengePayload(nullptr));
    Receive(VerdictPayload(true, "welcome"));
    return m_client->IsLoggedIn();
  }
  // Every framed datagram of the input, in order.
  void ReceiveAll(Input& in, int limit) {
    for (int n = 0; n < limit && !in.Empty(); ++n) Receive(in.Piece());
  }

 private:
  // One reactor for the process, never destroyed: starting and stopping the
  // socket layer for every input would cost more than the input.
  static EventManager* Reactor() {
    static EventManager* reactor = new EventManager();
    return reactor;
  }
  ReadingSink m_sink;
  std::unique_ptr<WGAFClientInst> m_client;
};

}  // namespace kesfuzz
