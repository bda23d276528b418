#pragma once
// The client side of the game protocol: the session's one network client.
// It owns the UDP transceiver, connects and logs in (protocol version,
// challenge, a password proof computed on its worker thread, verdict), packs
// queued messages into data packets, parses received ones for the session
// (an EventIF), and cuts messages too large for a packet into fragments.
// Everything runs on the game thread except the worker's two jobs.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "gk/event.h"
#include "gk/gkhandle.h"
#include "gk/logrepeats.h"
#include "gk/net/transceiver.h"
#include "gk/net/udpx.h"
#include "gk/startupglobals.h"  // g_signup_option, sent in the login message
#include "platform/secret.h"
#include "wgafnet/eventif.h"
#include "wgafnet/msgbuf.h"
#include "wgafnet/networker.h"

class NetworkIF {
 public:
  virtual ~NetworkIF() = default;
  // The current game time (ms).
  virtual int32_t Connect(const char* server, const char* loginName, const char* password, uint8_t protocol) = 0;
  virtual void Shutdown() = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual int SetOption(int code, intptr_t value) = 0;
  virtual void AddObject(uint16_t owner, uint16_t serial, uint16_t classId, const EncodeBuffer* state) = 0;
  virtual void RemoveObject(uint16_t owner, uint16_t serial) = 0;
  virtual void UpdateObject(uint16_t owner, uint16_t serial, const EncodeBuffer* state) = 0;
  virtual void Reserved() = 0;
  virtual void SendGameEvent(uint32_t ignored, const EncodeBuffer* event, uint32_t destination) = 0;
  virtual void SendServerRequest(uint8_t code, const EncodeBuffer* data) = 0;
  virtual uint32_t GetStat(int which) = 0;
  virtual int PassThrough(intptr_t a, intptr_t b) = 0;
  // While a received packet is parsed, the book that holds the lines its
  // messages cause (the session's and the object engine's as well as the
  // parser's) for as long as the connection stands; null between packets.
  virtual GKLogRepeats* PacketLines() { return nullptr; }
};

class WGAFClientIF : public NetworkIF {
 public:
  virtual bool CheckPassword(const char* text) = 0;
  virtual void Disconnect(uint32_t reason) = 0;
  virtual void ParsePacket(EncodeBuffer* stream) = 0;
  virtual void HandleFragment(EncodeBuffer* stream) = 0;
};

enum LoginState : int {
  LOGIN_IDLE = 1,
  LOGIN_CONNECTING = 2,
  LOGIN_VERSION_SENT = 3,
  LOGIN_CREDENTIALS_SENT = 4,
  LOGIN_DONE = 5,
};

enum LoginEventKind : int {
  LOGIN_EV_START = 1,
  LOGIN_EV_CONNECTED = 2,
  LOGIN_EV_REPLY = 3,
  LOGIN_EV_PROOF_READY = 4,
};

// Notifications the client raises itself; the server sends the others.
enum ServerNotifyKind : int {
  NOTIFY_LOGGED_IN = 0,
  NOTIFY_REFUSED = 1,
  NOTIFY_CLOSED = 4,
  NOTIFY_LOGIN_TEXT = 35,
  NOTIFY_REFUSED_FOR_NOW = 60,
};

// Message types of a data packet.
enum : int {
  MSG_GAME_EVENT = 0,
  MSG_OBJECT_ADD = 1,
  MSG_OBJECT_REMOVE = 2,
  MSG_OBJECT_UPDATE = 3,
  MSG_END = 4,
  MSG_USER_ADD = 5,
  MSG_USER_REMOVE = 6,
  MSG_USER_UPDATE = 7,
  MSG_SERVER = 8,
  MSG_LOGIN_REPLY = 9,
  MSG_FRAGMENT = 10,
};

// The server request that carries the login messages.
constexpr uint8_t kLoginRequestCode = 20;
constexpr int kPacketArea = 2047;

// A login name "prefix:player" whose prefix names a known server: the
// server becomes that host and the name the player's alone. False, with both
// unchanged, otherwise.
bool ApplyServerAlias(const char** server, const char** loginName);

// Pieces joined so far of one received fragment set.
struct pktdata {
  std::map<int, GKHandle<BufferedEncodeBuffer>> packets;
  int pending = 0;
  int totalbitlen = 0;
  bool ended = false;   // its end message has arrived
  uint64_t serial = 0;  // order of arrival among the sets, oldest lowest
  size_t bytes = 0;     // what holding the set costs, overheads counted
};

// What all unfinished fragment sets together may hold.
constexpr size_t kFragmentBudget = 16 * 1024 * 1024;
// Pieces one set may hold: far more than a message of the largest joined
// size needs at any packet size a path carries.
constexpr size_t kMaxPiecesPerSet = 16384;

// What the connection's messages held back while a delivery to the session
// runs (a script's modal dialog runs the frame loop) may cost together; past
// it the connection is closed.
constexpr size_t kHeldDeliveryBudget = 32 * 1024 * 1024;
// What holding one delivery costs beyond its bytes, counted against it.
constexpr size_t kHeldDeliveryOverhead = 64;

// Game ms a connection may take from the start to an established transport:
// the name lookup's own time-out plus this.
constexpr int32_t kConnectMarginMs = 30000;
// Game ms each later step of the login (challenge, proof, verdict) may take.
constexpr int32_t kLoginStepLimitMs = 60000;

class WGAFClientInst : public WGAFClientIF, public UDPReceiver, public Timer_Event {
 public:
  // useWorker false computes the proof and resolves the name on the calling
  // thread (a run without the worker). serverPort is the game server's port.
  WGAFClientInst(EventManager* reactor, EventIF* sink, int serverPort = kGameServerPort, bool useWorker = true);
  ~WGAFClientInst() override;
  WGAFClientInst(const WGAFClientInst&) = delete;
  WGAFClientInst& operator=(const WGAFClientInst&) = delete;

  // ---- NetworkIF ----
  int32_t Connect(const char* server, const char* loginName, const char* password, uint8_t protocol) override;
  void Shutdown() override { Disconnect(0); }
  bool IsLoggedIn() const override { return m_state == LOGIN_DONE; }
  int SetOption(int code, intptr_t value) override { return m_xcvr->Control(code, value); }
  void AddObject(uint16_t owner, uint16_t serial, uint16_t classId, const EncodeBuffer* state) override;
  void RemoveObject(uint16_t owner, uint16_t serial) override;
  void UpdateObject(uint16_t owner, uint16_t serial, const EncodeBuffer* state) override;
  void Reserved() override;
  void SendGameEvent(uint32_t ignored, const EncodeBuffer* event, uint32_t destination) override;
  void SendServerRequest(uint8_t code, const EncodeBuffer* data) override;
  uint32_t GetStat(int which) override;
  int PassThrough(intptr_t a, intptr_t b) override { return m_sink->Reserved(a, b); }

  // ---- WGAFClientIF ----
  bool CheckPassword(const char* text) override;
  void Disconnect(uint32_t reason) override;
  void ParsePacket(EncodeBuffer* stream) override;
  void HandleFragment(EncodeBuffer* stream) override;
  GKLogRepeats* PacketLines() override { return m_connectionLines.InSpan() ? &m_connectionLines : nullptr; }

  // ---- UDPReceiver ----
  bool OnPacket(Transceiver* xcvr, int type, const uint8_t* payload, int length) override;
  void OnBadPacket(Transceiver* xcvr, int ignored, int length, int error) override;
  void OnTimeout(Transceiver* xcvr) override;
  void OnConnected(Transceiver* xcvr) override;
  bool FillPacket(Transceiver* xcvr, int room) override;
  void OnSendQueueEmpty(Transceiver* xcvr) override { xcvr->Release(); }
  bool OnTransportInfo(int kind, void* value) override;

  // ---- Timer_Event ----
  void OnTimer(int32_t now) override;

  // A new session on the same connection: nothing queued to send, leaving
  // in fragments or half received is kept, and the log's counts are said;
  // the login and the transport stay.
  void ResetMessages();

  // The login state machine.
  void LoginEvent(int event, const OutputWorkerdata* result = nullptr);
  // Takes the worker's results (finishes opens, sends credentials) and hands
  // over a request held back. Runs at the start of every reactor pass.
  void TakeWorkerResults();
  // Ends a login that has made no progress in time: the time-out
  // notification, and back to idle. Runs with every reactor pass.
  void CheckLoginDeadline(int32_t now);

  int State() const { return m_state; }
  const char* Server() const { return m_server; }
  const char* LoginName() const { return m_loginName; }
  int RequestId() const { return m_requestId; }
  // Requests the worker's input ring took (a full ring drops one).
  uint32_t RequestsHandedOver() const { return m_handedOver; }
  // Requests handed over whose result has not been taken yet.
  uint32_t RequestsOutstanding() const { return m_handedOver - m_resultsTaken; }
  // A request waiting for the one outstanding to finish.
  bool HasHeldBackRequest() const { return m_heldBack.has_value(); }
  UDPXcvr* Xcvr() const { return m_xcvr; }
  GKWGAFNetWorkerThread& Worker() { return m_worker; }
  size_t QueuedMessages() const { return m_sendQueue.size(); }
  // What the connection delivered while a delivery to the session was under
  // way, waiting for it to return.
  size_t HeldDeliveries() const { return m_held.size(); }
  // Connections ended so far (a close, a disconnect, a time-out, the held
  // deliveries' budget): what was held for a connection goes with it.
  uint32_t ConnectionEnds() const { return m_connectionEnds; }
  // Of them, the connections closed because what they held went over the
  // held deliveries' budget.
  uint32_t HeldBudgetCloses() const { return m_heldBudgetCloses; }
  // A delivery to the session is under way (its handler may run frames).
  bool Delivering() const { return m_deliveryDepth > 0; }
  void SetHeldBudgetForTests(size_t bytes) { m_heldBudget = bytes; }
  size_t FragmentSets() const { return m_fragSets.size(); }
  // What the unfinished fragment sets hold, counted as the budget counts.
  size_t FragmentBytes() const { return m_fragBytes; }

  // The demo recording being written, or null; the recorder opens and
  // closes it.
  FILE* m_recording = nullptr;

 private:
  // Asks the client to take the worker's results at the start of every
  // reactor pass, so none waits for the next timer.
  class WorkerPoll : public Poll_Event {
   public:
    explicit WorkerPoll(WGAFClientInst* client) : m_client(client) {}
    void Poll() override;

   private:
    WGAFClientInst* m_client;
  };

  // What arrived for the session, in the order it came: a packet (PKT_DATA,
  // PKT_CLOSE) or the transport's time-out.
  struct Delivery {
    int kind = 0;
    std::vector<uint8_t> bytes;
  };
  class DeliveryScope;
  // The transport's time-out, and the end of a connection whose held
  // deliveries went over their budget, as deliveries.
  static constexpr int kDeliveryTimedOut = -1;
  static constexpr int kDeliveryOverBudget = -2;

  // Every delivery to the session goes through here. While one is under way
  // (a handler ran a nested frame) the next waits behind it; the first one
  // in delivers them all, in order.
  void Arrive(int kind, const uint8_t* bytes, int length);
  void Deliver(const Delivery& delivery);
  void DeliverPacket(const Delivery& delivery);
  void ServerClosed(const Delivery& delivery);
  void TransportTimedOut();
  // The transport closed, a connect under way cancelled and nothing more of
  // the connection delivered.
  void EndConnection();

  // Hands a request to the worker, or holds it back while the worker's
  // rings hold an older one; a newer request replaces one held back.
  void HandOver(InputWorkerdata&& item);
  void ArmDeadline(int32_t limitMs);
  void LoginTimedOut();
  // The close packet with the reason (when the transport is open), flushed,
  // then the transport closed; an open under way is cancelled.
  void CloseTransport(uint32_t reason);
  // Idle: no deadline, no request held back.
  void ReturnToIdle();
  void QueueOpen(const char* host);
  void QueueLoginProof(const char* password, const char* setting, const uint8_t challenge[kLoginChallengeSize]);
  void SendVersion();
  void HandleChallenge();
  void SendCredentials(const OutputWorkerdata& result);
  void HandleVerdict();
  void Notify(int kind, const char* text);
  void Queue(EventBuf&& message);
  void ClearSending();
  bool Truncated(const char* what);
  // Recording: 32-bit little-endian numbers, then a buffer's bits and bytes.
  void Record(std::initializer_list<uint32_t> numbers, const EncodeBuffer* buffer);
  // The session's password; "" before the first connect.
  const char* Password() const { return m_password.Text() ? m_password.Text() : ""; }

  // Fragments.
  pktdata& FragmentSet(int id);
  void DropFragmentSet(int id);
  void ClearFragmentSets();
  // Drops the oldest sets until cost more bytes fit the budget; false when
  // the set id itself had to go.
  bool MakeFragmentRoom(int id, size_t cost);
  void StartFragment(const EncodeBuffer& message);
  void do_fragment(int room, EncodeBuffer& packet);
  GKHandle<BufferedEncodeBuffer> JoinMessageList(pktdata& set);

  EventIF* m_sink;
  std::list<EventBuf> m_sendQueue;  // newest first
  int32_t m_lastTraffic = 0;
  EventBuf m_fragSource;
  int m_fragIndex = 0;
  int32_t m_fragBits = 0;
  std::map<int, pktdata> m_fragSets;
  size_t m_fragBytes = 0;
  uint64_t m_fragSetSerial = 0;
  int m_state = LOGIN_IDLE;
  GKWGAFNetWorkerThread m_worker;
  bool m_useWorker;
  int m_requestId = 0;
  uint32_t m_handedOver = 0;
  uint32_t m_resultsTaken = 0;
  std::optional<InputWorkerdata> m_heldBack;
  bool m_deadlineArmed = false;
  int32_t m_deadline = 0;
  WorkerPoll m_workerPoll{this};
  UDPXcvr* m_xcvr;
  int m_serverPort;
  EncodeBuffer m_scratch;
  uint8_t m_scratchArea[kPacketArea];
  uint8_t m_protocol = 0;
  char m_loginName[33] = {};
  // Kept for the session (CheckPassword) where the start-up copy is kept:
  // pages of its own, left out of core dumps, wiped when let go.
  plat::SecretText m_password;
  char m_server[65] = {};
  uint8_t m_nextFragmentSet = 0;
  int m_joinDepth = 0;
  // A server that repeats a malformed message, in one packet or in every
  // packet, costs the log the first line of each kind for the connection
  // and a count a minute, not a line per message: the disk and the scripts'
  // log are the player's. Ended (its counts said) with the connection.
  GKLogRepeats m_connectionLines;
  // Deliveries to the session under way (nested ones waiting in m_held).
  int m_deliveryDepth = 0;
  std::deque<Delivery> m_held;
  size_t m_heldBytes = 0;
  size_t m_heldBudget = kHeldDeliveryBudget;
  // Counts the connections ended, so that a parse can tell that the one it
  // delivers for has gone.
  uint32_t m_connectionEnds = 0;
  uint32_t m_heldBudgetCloses = 0;
};
