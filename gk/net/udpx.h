#pragma once
// The reliable datagram transport of the game protocol. One UDP socket per
// connection; every datagram carries the transport header (udpxheader.h).
// A three-packet handshake with random nonces comes first, then the largest
// datagram size that gets through is found with padded probes, and only then
// may the receiver send data. Sequenced packets go through a PacketQueue that
// resends them until acknowledged; received ones are acknowledged (up to
// seven numbers per header) and the last 128 numbers filter duplicates. A
// minute of silence closes the connection.
//
// Opening comes in two halves so that the slow name lookup can run on a
// worker thread: PrepareOpen and FinishOpen run on the game thread,
// ResolveOpen on any thread and touches no transceiver. Everything else runs
// on the game thread inside the reactor's pass.
#include <cstdint>
#include <random>
#include <string>

#include "gk/net/ackqueue.h"
#include "gk/net/pqueue.h"
#include "gk/net/seqring.h"
#include "gk/net/sizediscovery.h"
#include "gk/net/transceiver.h"
#include "gk/net/transportstats.h"
#include "gk/net/udpxheader.h"
#include "platform/sockets.h"

// The game server's port.
constexpr int kGameServerPort = 21141;

// Transport states.
enum : int {
  XCVR_IDLE = 0,            // not connected
  XCVR_HELLO_SENT = 1,      // Open sent the hello
  XCVR_HELLO_ANSWERED = 2,  // answering side: a hello arrived and was answered
  XCVR_DISCOVERING = 4,     // handshake done, finding the packet size
  XCVR_ESTABLISHED = 6,     // data may flow
  XCVR_TIMED_OUT = 7,       // silence, or the peer restarted
};

// Control codes.
enum : int {
  XCVR_CTL_STATS = 2,         // value: TransportStats*
  XCVR_CTL_FLUSH = 3,         // send every queued packet now
  XCVR_CTL_SEND_ACKS = 4,     // send pending acknowledgements now
  XCVR_CTL_SEND_CLOCK = 5,    // value != 0: put the clock into outgoing headers
  XCVR_CTL_ACCEPT_CLOCK = 6,  // value != 0: pass the peer's clock values on
  XCVR_CTL_PACKET_SIZE = 8,   // value 0: discover again; n > 0: fix the size at n
  XCVR_CTL_ALLOW_IPV6 = 9,    // value != 0: IPv4 and IPv6; 0: IPv4 only (next open)
};

// A request to open, made on the game thread and resolved anywhere.
struct UDPOpenRequest {
  std::string host;
  int port = 0;
  int family = 0;  // 0 any, 2 IPv4 only
  uint32_t ticket = 0;
};

// The resolved address of a request.
struct UDPOpenResult {
  uint32_t ticket = 0;
  bool resolved = false;
  plat::SocketAddress address;
};

class UDPXcvr : public Transceiver, public Timer_Event, private PacketQueueOwner {
 public:
  UDPXcvr(EventManager* reactor, UDPReceiver* receiver, int serverPort = kGameServerPort);
  ~UDPXcvr() override;

  void OnReadable() override;
  void OnWritable() override;
  int Send(int type, const void* data, int length) override;
  int Control(int code, intptr_t value) override;
  // Handles a datagram obtained elsewhere like a received one, without
  // looking at where it came from.
  virtual void Inject(const void* data, int length);
  void OnTimer(int32_t now) override;

  // Resolves and opens at once on the calling (game) thread. False when the
  // name did not resolve or no socket could be made; the failure is reported
  // as a time-out on the next timer pass.
  bool Open(const char* host, int port);
  bool Open(const char* host) { return Open(host, m_serverPort); }
  UDPOpenRequest PrepareOpen(const char* host, int port);
  static UDPOpenResult ResolveOpen(const UDPOpenRequest& request);
  // Takes a resolved request: makes the socket and sends the hello. A result
  // of an earlier request (or of one a Close cancelled) is ignored: false.
  bool FinishOpen(const UDPOpenResult& result);
  // Closes the socket and empties the queues; the state stays as it is.
  void Close();

  void RequestWrite();
  void ClearWrite();
  bool PokeWrite();
  void SendAcks();
  bool DecodePacket(const uint8_t* datagram, int length);
  void DiscoverSize();

  int ServerPort() const { return m_serverPort; }
  int State() const { return m_state; }
  int PacketSize() const { return m_path.m_packetSize; }
  int GoodSize() const { return m_path.m_goodSize; }
  int SizeBound() const { return m_path.m_sizeBound; }
  int SizeEstimate() const { return m_path.m_sizeEstimate; }
  bool IsOpen() const { return socket != plat::kInvalidSocket; }
  bool WritePending() const { return m_writePending; }
  const plat::SocketAddress& Peer() const { return m_peer; }
  PacketQueue& Queue() { return m_queue; }

 private:
  // The socket layer's part of sending: called by the queue for each send.
  int SendRaw(int type, const uint8_t* data, int length, int seq, int tries) override;
  bool PeerIPv4(uint8_t bytes[4]) const override;

  // Close without cancelling an open under way (time-outs and resets).
  void Shutdown();
  // Reads what waits on the socket now (a bounded number of datagrams).
  void ReadWaiting();
  // The first receive error of a session goes to "winsock.log"; the rest are
  // counted and said in one line when the socket closes.
  void NoteReceiveError(int error);
  void SayReceiveErrors();
  // The write service; 1 when the receiver had room, 0 when not, -1 when it
  // could not run or the socket closed under it.
  int WriteService();
  // Header, acknowledgements, clock and hint in front of the payload, then
  // the datagram goes out. 1 when sent in full.
  int Transmit(int type, const uint8_t* payload, int length, int seq, bool countHint);
  void HandleControl(const TransportHeader& header, const uint8_t* payload, int length);
  void TakeDatagram(const uint8_t* datagram, int length);
  void CountDatagram(uint32_t* total, uint32_t* window, int length);
  void FailOpen();
  bool PeerIsIPv6() const { return m_peerLen == 28; }

  int m_serverPort;
  plat::SocketAddress m_peer;
  int m_peerLen = 0;
  SizeDiscovery m_path;
  int m_state = XCVR_IDLE;
  uint32_t m_localNonce = 0;
  uint32_t m_peerNonce = 0;
  PacketQueue m_queue;
  SeenSequenceRing m_seenSeq;
  AckQueue m_ackQueue;
  int m_addressFamily = 0;
  bool m_sendClock = false;
  bool m_acceptClock = false;
  bool m_canWrite = true;
  bool m_writePending = false;
  int32_t m_lastReceive = 0;
  uint32_t m_receiveErrors = 0;
  uint8_t m_lastSeq = 0;
  uint32_t m_bytesOut = 0;
  uint32_t m_bytesIn = 0;
  uint32_t m_windowOut = 0;
  uint32_t m_windowIn = 0;
  int32_t m_windowStart = 0;
  uint32_t m_rateOut = 0;
  uint32_t m_rateIn = 0;
  // Which open request is current; a Close or a newer request moves it on.
  uint32_t m_openTicket = 0;
  // The hello nonces: seeded from the system's entropy, so another host
  // cannot guess them.
  std::mt19937 m_nonceSource;
};
