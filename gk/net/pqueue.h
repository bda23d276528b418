#pragma once
// The reliable send queue of a datagram transport. It numbers each sequenced
// packet, keeps at most four of them, sends them as a byte window allows,
// resends each one after a time-out measured from the acknowledged packets
// (doubling with every retry), and frees a buffer when its acknowledgement
// arrives. It also tells the transport how much the application may put into
// a new data packet. Game thread only.
#include <cstdint>

#include "gk/net/transportstats.h"

constexpr int PQBUF_NUM = 4;
constexpr int MAX_PACKETSIZE = 2047;
// Sequence numbers run 0-254; this one means "none".
constexpr int kNoSequence = 255;

// The transport that puts the queue's packets on the wire.
class PacketQueueOwner {
 public:
  // Sends one datagram of the given type carrying the payload, the sequence
  // number (kNoSequence for none) and the number of sends so far. 1 when it
  // went out, 0 otherwise (the queue resends later). May call back into the
  // queue (an acknowledgement, a new packet).
  virtual int SendRaw(int type, const uint8_t* data, int length, int seq, int tries) = 0;
  // The peer's IPv4 address for the resend log line; false for another family.
  virtual bool PeerIPv4(uint8_t bytes[4]) const = 0;

 protected:
  ~PacketQueueOwner() = default;
};

class PacketQueue {
 public:
  explicit PacketQueue(PacketQueueOwner* owner);
  virtual ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Forgets every packet and the round-trip samples; keeps rto, the
  // numbering, the decaying counters and the buffers' memory.
  void Reset();
  // The packet's sequence number, or -1 when all four buffers are busy.
  int Queue(int type, const void* data, int length);
  // An acknowledgement from the peer; gives the packets still in flight.
  int Ack(int seq, int length);
  // Resends what is due, sends what the window allows, and gives the room
  // the application may fill now (0 for none). next receives the ms until
  // the queue wants to run again, 0 for no wish.
  int Service(int32_t* next);
  // Sends every queued packet at once, whatever the window says.
  void Flush();
  void GetStats(TransportStats* stats) const;

  int32_t Rto() const { return rto; }
  int32_t SmoothedRtt8() const { return m_srtt8; }
  int32_t RttVariance4() const { return m_rttvar4; }
  int PacketsQueued() const { return nPacketsQueued; }
  int PacketsPipelined() const { return nPacketsPipelined; }
  int BytesQueued() const { return nBytesQueued; }
  int BytesPipelined() const { return nBytesPipelined; }
  int Window() const { return m_window; }

 private:
  struct pqbuf {
    int type = 0;
    int len = 0;
    uint8_t* data = nullptr;
    uint8_t seq = kNoSequence;
    bool sent = false;
    bool active = false;
    uint32_t timesent = 0;
    int resend_ctr = 0;
  };

  // The resend timers: one entry at most per buffer, kept in a list whose
  // newest entry is in front, with the earliest one remembered.
  struct Timers {
    int8_t head = -1;
    int8_t minptr = -1;
    uint32_t minDue = 0;
    int8_t prev[PQBUF_NUM] = {-1, -1, -1, -1};
    int8_t next[PQBUF_NUM] = {-1, -1, -1, -1};
    uint32_t due[PQBUF_NUM] = {};
    bool listed[PQBUF_NUM] = {};

    bool Empty() const { return head < 0; }
    void Clear();
    void Add(int index, uint32_t dueTime);
    void Remove(int index);
  };

  // Buffer indices queued and not yet sent, oldest first.
  struct SendOrder {
    int8_t items[PQBUF_NUM] = {};
    int count = 0;

    bool Empty() const { return count == 0; }
    int Front() const { return items[0]; }
    void Push(int index);
    void PopFront();
    void Clear() { count = 0; }
  };

  static int Cost(int len) { return (len + 43) & ~7; }
  static void StepCounter(int32_t& counter) { counter = counter - (counter >> 8) + 256; }
  static int32_t Now();

  // Takes the packet at the front of the send order, moves it in flight and
  // sends it; while it stays unacknowledged it is timed for a resend after
  // timerDelay. False when the send released it.
  bool SendFirst(uint32_t now, int32_t timerDelay);
  int FirstSends(uint32_t now, int32_t* wish);
  void CheckSendOrder(int seq, int index);
  void TakeSample(int32_t rtt);

  PacketQueueOwner* owner;
  SendOrder m_sendOrder;
  Timers m_timers;
  int nPacketsQueued = 0;
  int nPacketsPipelined = 0;
  int nBytesQueued = 0;
  int nBytesPipelined = 0;
  int m_window = 2045;
  int32_t m_srtt8 = 0;
  int32_t m_rttvar4 = 0;
  int32_t rto = 300;
  int32_t m_ackCount = 0;
  int32_t m_sendCount = 0;
  int m_nextSeq = 0;
  int m_lastSentSeq = 0;
  uint8_t m_seqToBuf[255] = {};
  pqbuf m_bufs[PQBUF_NUM];
};
