// Connection and login of the game-protocol client.
#include "wgafnet/clientif.h"

#include <algorithm>
#include <cstring>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/inifile.h"
#include "gk/net/gknet.h"
#include "wgafnet/copycut.h"

namespace {

constexpr int32_t kTimerPeriod = 250;

// Login names of the form "prefix:player" pick a server. Rows are tried in
// order, comparing only the prefix, so "ec2b" must come before "ec2".
struct ServerAlias {
  const char* prefix;
  const char* host;
};
constexpr ServerAlias kServerAliases[] = {
    {"main", "login.kessaran-online.net"}, {"test", "test.kessaran-online.net"}, {"dev", "dev.kessaran-online.net"},
    {"ops", "ops1.kessaran-online.net"},   {"ko", "ko.kessaran-online.net"},     {"ec2b", "ec2b.kessaran-online.net"},
    {"ec2", "ec2.kessaran-online.net"},    {"localhost", "127.0.0.1"},
};

constexpr char kTimedOut[] = "Connection to server timed out\n";
// The longest name lookup time-out the connect deadline allows for.
constexpr int32_t kMaxResolveWaitS = 3600;

constexpr char kHeldTooLong[] = "Too much from the server waited while the game was held up; connection closed\n";
size_t DeliveryCost(const std::vector<uint8_t>& bytes) { return bytes.size() + kHeldDeliveryOverhead; }

constexpr char kOutOfDate[] =
    "Your Kessaran Online installation is out of date.\nPlease quit the game, rerun to update and try again.";

// A stream over received bytes, every bit of them used, read position at
// the start. The bytes are only read.
void AttachReceived(EncodeBuffer& stream, const uint8_t* payload, int length) {
  stream.m_buf = const_cast<uint8_t*>(payload);
  stream.m_size = stream.m_len = length > 0 ? length : 0;
  stream.m_lastbits = 0;
  stream.StartRead();
}

}  // namespace

// Marks a delivery to the session as under way for its length.
class WGAFClientInst::DeliveryScope {
 public:
  explicit DeliveryScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~DeliveryScope() { --m_depth; }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  int& m_depth;
};

bool ApplyServerAlias(const char** server, const char** loginName) {
  const char* name = *loginName;
  const char* colon = std::strchr(name, ':');
  if (!colon) return false;
  for (const ServerAlias& alias : kServerAliases) {
    if (std::strncmp(name, alias.prefix, std::strlen(alias.prefix)) == 0) {
      *server = alias.host;
      *loginName = colon + 1;
      return true;
    }
  }
  return false;
}

WGAFClientInst::WGAFClientInst(EventManager* reactor, EventIF* sink, int serverPort, bool useWorker)
    : m_sink(sink), m_useWorker(useWorker), m_serverPort(serverPort) {
  m_xcvr = new UDPXcvr(reactor, this, serverPort);
  if (m_useWorker) m_worker.Start();
  if (reactor) reactor->AddPollEvent(&m_workerPoll);
  Schedule(kTimerPeriod);
}

WGAFClientInst::~WGAFClientInst() {
  m_connectionLines.End(g_game_log);
  m_worker.Stop();
  Cancel();
  m_xcvr->Release();
}

// ---- connecting ----

int32_t WGAFClientInst::Connect(const char* server, const char* loginName, const char* password, uint8_t protocol) {
  if (m_state == LOGIN_IDLE) {
    ClearSending();
    m_sendQueue.clear();
    ClearFragmentSets();
    m_protocol = protocol;
    const char* name = loginName ? loginName : "";
    if (ApplyServerAlias(&server, &name)) LogPrintf(g_game_log, "Using server %s, loginname %s\n", server, name);
    CopyCut(m_server, sizeof(m_server), server);
    CopyCut(m_loginName, sizeof(m_loginName), name);
    m_password.Keep(password ? password : "", kLoginPasswordMax);
    LoginEvent(LOGIN_EV_START);
  }
  int32_t now = GetGameTimeMs();
  m_lastTraffic = now;
  return now;
}

void WGAFClientInst::Disconnect(uint32_t reason) {
  if (m_state != LOGIN_IDLE) CloseTransport(reason);
  ReturnToIdle();
}

void WGAFClientInst::CloseTransport(uint32_t reason) {
  // Before the open has finished there is no socket to say goodbye on.
  if (m_xcvr->IsOpen()) {
    uint8_t area[kPacketArea];
    EncodeBuffer stream(area, sizeof(area));
    for (int i = 0; i < 4; ++i) stream.PutByte(reason >> (8 * i), 0);
    stream.FinishWrite();
    m_xcvr->Send(PKT_CLOSE, stream.m_buf, stream.m_len);
    m_xcvr->Control(XCVR_CTL_FLUSH, 0);
  }
  EndConnection();
}

void WGAFClientInst::EndConnection() {
  // The counts of what the connection's server repeated are said with its
  // end; the next connection's first lines are written again.
  m_connectionLines.End(g_game_log);
  m_xcvr->Close();
  m_held.clear();
  m_heldBytes = 0;
  ++m_connectionEnds;
}

void WGAFClientInst::ReturnToIdle() {
  m_state = LOGIN_IDLE;
  m_deadlineArmed = false;
  // Its result could only be stale now.
  m_heldBack.reset();
}

bool WGAFClientInst::CheckPassword(const char* text) {
  return text && std::strncmp(text, Password(), kLoginPasswordMax) == 0;
}

void WGAFClientInst::Reserved() { GK_ASSERT(0); }

// ---- the login ----

void WGAFClientInst::LoginEvent(int event, const OutputWorkerdata* result) {
  switch (m_state) {
    case LOGIN_IDLE:
      if (event != LOGIN_EV_START) return;
      LogPrintfLevel(g_game_log, 1, "connecting to %s:%d\n", m_server, m_serverPort);
      m_state = LOGIN_CONNECTING;
      ArmDeadline(std::clamp<int32_t>(g_getaddrinfoTimeout.load(std::memory_order_relaxed), 0, kMaxResolveWaitS) *
                      1000 +
                  kConnectMarginMs);
      QueueOpen(m_server);
      return;
    case LOGIN_CONNECTING:
      if (event != LOGIN_EV_CONNECTED) return;
      LogPrintfLevel(g_game_log, 1, "sending protocol version\n");
      m_state = LOGIN_VERSION_SENT;
      ArmDeadline(kLoginStepLimitMs);
      SendVersion();
      return;
    case LOGIN_VERSION_SENT:
      if (event == LOGIN_EV_REPLY) HandleChallenge();
      if (event == LOGIN_EV_PROOF_READY && result && result->requestId == m_requestId) SendCredentials(*result);
      return;
    case LOGIN_CREDENTIALS_SENT:
      if (event == LOGIN_EV_REPLY) HandleVerdict();
      return;
    default:
      return;
  }
}

void WGAFClientInst::SendVersion() {
  uint8_t area[1024];
  EncodeBuffer stream(area, sizeof(area));
  int oem = TheIniFuncs()->GetInt("oem", "oemid", 0, "oem.ini");
  stream.PutByte(133, 0);
  stream.PutByte(m_protocol, 0);
  stream.PutByte(5, 0);
  stream.PutByte(static_cast<uint32_t>(oem) & 0xFF, 0);
  stream.PutString(m_loginName, 5);
  stream.PutString(g_signup_option ? g_signup_option : "", 5);
  stream.FinishWrite();
  SendServerRequest(kLoginRequestCode, &stream);
}

void WGAFClientInst::HandleChallenge() {
  EncodeBuffer& reply = m_scratch;
  if (reply.GetBit() == 0) {
    LogPrintfLevel(g_game_log, 0, "Protocol version does not match server.\n");
    LogPrintfLevel(g_game_log, 0, "Please use the update utility to update your Kessaran installation.\n");
    // Idle before the player hears of it, so that a reconnect from the
    // notification starts cleanly.
    CloseTransport(0);
    ReturnToIdle();
    Notify(NOTIFY_REFUSED, kOutOfDate);
    return;
  }
  uint8_t challenge[kLoginChallengeSize] = {};
  for (int i = 0; i < 8; ++i) reply.GetByte(challenge[i], 0);
  LogPrintfLevel(g_game_log, 1, "received challenge %02x%02x%02x%02x%02x%02x%02x%02x; sending login info\n",
                 challenge[0], challenge[1], challenge[2], challenge[3], challenge[4], challenge[5], challenge[6],
                 challenge[7]);
  char setting[30] = {};
  if (reply.HasUnreadBits()) {
    for (size_t i = 8; i < kLoginChallengeSize; ++i) reply.GetByte(challenge[i], 0);
    reply.GetString(setting, sizeof(setting), 5);
  }
  ArmDeadline(kLoginStepLimitMs);
  // A further challenge before the proof went out replaces the request:
  // the newest challenge's proof is the one sent.
  QueueLoginProof(Password(), setting, challenge);
}

void WGAFClientInst::SendCredentials(const OutputWorkerdata& result) {
  uint8_t area[256];
  EncodeBuffer stream(area, sizeof(area));
  stream.PutString(m_loginName, 5);
  for (uint8_t b : result.answer8) stream.PutByte(b, 0);
  for (uint8_t b : result.answer32) stream.PutByte(b, 0);
  stream.FinishWrite();
  SendServerRequest(kLoginRequestCode, &stream);
  WipeSecret(area, sizeof(area));
  m_state = LOGIN_CREDENTIALS_SENT;
  ArmDeadline(kLoginStepLimitMs);
}

void WGAFClientInst::HandleVerdict() {
  EncodeBuffer& reply = m_scratch;
  int ok = reply.GetBit();
  char text[128] = {};
  char second[128] = {};
  uint32_t k1 = 0, k2 = 0;
  reply.GetString(text, sizeof(text), 5);
  if (reply.HasUnreadBits()) {
    reply.GetInt(k1, 0);
    reply.GetInt(k2, 0);
    if (reply.HasUnreadBits()) reply.GetString(second, sizeof(second), 5);
  }
  if (text[0]) LogPrintf(g_game_log, "%s\n", text);
  if (ok) {
    m_state = LOGIN_DONE;
    m_deadlineArmed = false;
    m_sink->ServerNotify(NOTIFY_LOGGED_IN, nullptr);
    Notify(NOTIFY_LOGIN_TEXT, text);
    return;
  }
  bool wait = static_cast<int32_t>(k1) > 0;
  if (wait) {
    // The server has told the player to wait for its word; the transport's
    // own silence limit still ends a wait on a server that went away.
    m_deadlineArmed = false;
  } else {
    CloseTransport(0);
    ReturnToIdle();
  }
  uint8_t area[1024];
  EncodeBuffer stream(area, sizeof(area));
  stream.PutString(text, 5);
  if (wait) {
    stream.PutInt(k1, 0);
    stream.PutInt(k2, 0);
  }
  stream.PutString(second, 5);
  stream.FinishWrite();
  stream.StartRead();
  m_sink->ServerNotify(wait ? NOTIFY_REFUSED_FOR_NOW : NOTIFY_REFUSED, &stream);
}

void WGAFClientInst::Notify(int kind, const char* text) {
  uint8_t area[1024];
  EncodeBuffer stream(area, sizeof(area));
  if (kind == NOTIFY_CLOSED) stream.PutBit(1);
  stream.PutString(text, 5);
  stream.FinishWrite();
  stream.StartRead();
  m_sink->ServerNotify(static_cast<uint8_t>(kind), &stream);
}

// ---- login deadlines ----

void WGAFClientInst::ArmDeadline(int32_t limitMs) {
  m_deadlineArmed = true;
  m_deadline = static_cast<int32_t>(static_cast<uint32_t>(GetGameTimeMs()) + static_cast<uint32_t>(limitMs));
}

void WGAFClientInst::CheckLoginDeadline(int32_t now) {
  // Not while a delivery to the session runs (a nested frame): the verdict
  // may wait behind it, and the time-out would be heard in its middle. The
  // first pass after it looks again.
  if (m_deliveryDepth > 0) return;
  if (!m_deadlineArmed || m_state == LOGIN_IDLE || m_state == LOGIN_DONE) return;
  if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_deadline)) < 0) return;
  LoginTimedOut();
}

void WGAFClientInst::LoginTimedOut() {
  LogPrintfLevel(g_game_log, 0, "%s", kTimedOut);
  CloseTransport(0);
  ReturnToIdle();
  Notify(NOTIFY_CLOSED, kTimedOut);
}

// ---- transport callbacks ----

bool WGAFClientInst::OnPacket(Transceiver* xcvr, int type, const uint8_t* payload, int length) {
  if (type == PKT_DATA) m_lastTraffic = GetGameTimeMs();
  if (type == PKT_DATA || type == PKT_CLOSE) Arrive(type, payload, length);
  xcvr->Release();
  return true;
}

void WGAFClientInst::Arrive(int kind, const uint8_t* bytes, int length) {
  Delivery delivery;
  delivery.kind = kind;
  if (bytes && length > 0) delivery.bytes.assign(bytes, bytes + length);
  if (m_heldBytes + DeliveryCost(delivery.bytes) > m_heldBudget) {
    // The session would never catch up: the connection ends here, and the
    // session hears of it in its turn.
    LogPrintfLevel(g_game_log, 0, "%s", kHeldTooLong);
    ++m_heldBudgetCloses;
    CloseTransport(0);
    delivery = Delivery{kDeliveryOverBudget, {}};
  }
  m_heldBytes += DeliveryCost(delivery.bytes);
  m_held.push_back(std::move(delivery));
  // A delivery under way (this runs in a frame nested in its handler) takes
  // this one when it returns, after those before it.
  if (m_deliveryDepth > 0) return;
  const DeliveryScope scope(m_deliveryDepth);
  while (!m_held.empty()) {
    Delivery next = std::move(m_held.front());
    m_held.pop_front();
    m_heldBytes -= DeliveryCost(next.bytes);
    Deliver(next);
  }
}

void WGAFClientInst::Deliver(const Delivery& delivery) {
  switch (delivery.kind) {
    case PKT_DATA:
      DeliverPacket(delivery);
      return;
    case PKT_CLOSE:
      ServerClosed(delivery);
      return;
    case kDeliveryTimedOut:
      TransportTimedOut();
      return;
    case kDeliveryOverBudget:
      ReturnToIdle();
      Notify(NOTIFY_CLOSED, kHeldTooLong);
      return;
    default:
      return;
  }
}

void WGAFClientInst::DeliverPacket(const Delivery& delivery) {
  if (delivery.bytes.empty()) return;  // a keep-alive
  m_scratch.m_buf = m_scratchArea;
  m_scratch.m_size = m_scratch.m_len = kPacketArea;
  EncodeBuffer stream;
  AttachReceived(stream, delivery.bytes.data(), static_cast<int>(delivery.bytes.size()));
  ParsePacket(&stream);
  m_scratch.m_buf = nullptr;
  m_scratch.m_size = m_scratch.m_len = 0;
}

void WGAFClientInst::ServerClosed(const Delivery& delivery) {
  ReturnToIdle();
  LogPrintfLevel(g_game_log, 0, "Connection closed by server\n");
  // Closed before the player hears of it, so that a Connect from the
  // notification starts a connection that stands.
  EndConnection();
  if (!delivery.bytes.empty()) {
    EncodeBuffer stream;
    AttachReceived(stream, delivery.bytes.data(), static_cast<int>(delivery.bytes.size()));
    m_sink->ServerNotify(NOTIFY_CLOSED, &stream);
  } else {
    Notify(NOTIFY_CLOSED, "Connection closed by server\n");
  }
}

void WGAFClientInst::OnBadPacket(Transceiver* xcvr, int, int length, int error) {
  LogPrintfLevel(g_game_log, 1, "bad packet: len %d, err %d\n", length, error);
  xcvr->Release();
}

void WGAFClientInst::OnTimeout(Transceiver* xcvr) {
  if (xcvr == m_xcvr) Arrive(kDeliveryTimedOut, nullptr, 0);
  xcvr->Release();
}

void WGAFClientInst::TransportTimedOut() {
  LogPrintfLevel(g_game_log, 0, "%s", kTimedOut);
  // The transport has shut itself; closing it as well cancels anything of
  // the connection still on its way, as the other ends do.
  EndConnection();
  ReturnToIdle();
  Notify(NOTIFY_CLOSED, kTimedOut);
}

void WGAFClientInst::OnConnected(Transceiver* xcvr) {
  LoginEvent(LOGIN_EV_CONNECTED);
  xcvr->Release();
}

bool WGAFClientInst::OnTransportInfo(int kind, void* value) {
  if (kind == kTransportInfoPeerClock) {
    TransportStats stats;
    m_xcvr->Control(XCVR_CTL_STATS, reinterpret_cast<intptr_t>(&stats));
    m_sink->SyncServerClock(*static_cast<uint32_t*>(value), static_cast<uint32_t>(stats.ping));
    return true;
  }
  if (kind == kTransportInfoProblem) m_sink->ReportProblem(static_cast<const char*>(value));
  return false;
}

void WGAFClientInst::OnTimer(int32_t now) {
  // A count whose minute is up is said even when the server has stopped
  // repeating itself.
  m_connectionLines.SayDue(g_game_log);
  TakeWorkerResults();
  CheckLoginDeadline(now);
  if (m_xcvr->State() != XCVR_IDLE && m_xcvr->State() != XCVR_TIMED_OUT) m_xcvr->PokeWrite();
  Schedule(kTimerPeriod);
}

uint32_t WGAFClientInst::GetStat(int which) {
  TransportStats s;
  m_xcvr->Control(XCVR_CTL_STATS, reinterpret_cast<intptr_t>(&s));
  switch (which) {
    case 1:
      LogPrintf(g_game_log, "ping: %0.2f +/- %0.2f ms\n", s.ping, s.jitter);
      LogPrintf(g_game_log, "bps out/in: %u/%u\n", s.rateOut / 60, s.rateIn / 60);
      return 0;
    case 2:
      return s.rateOut;
    case 3:
      return s.rateIn;
    case 4:
      return s.bytesOut;
    case 5:
      return s.bytesIn;
    case 6:
      return static_cast<uint32_t>(s.ping * 10);
    case 7:
      return static_cast<uint32_t>(s.jitter * 10);
    case 8:
      return static_cast<uint32_t>(s.lossPercent * 1000);
    case 9:
      return static_cast<uint32_t>(s.packetSize);
    case 10:
      return static_cast<uint32_t>(s.sizeEstimate);
    case 11:
      return static_cast<uint32_t>(m_sendQueue.size());
    case 12:
      return s.lostPackets;
    default:
      return 0;
  }
}
