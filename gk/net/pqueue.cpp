#include "gk/net/pqueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/gkfreelist.h"

namespace {

constexpr int kPacketBlockSize = 2048;
// The room below which nothing more is put on the wire in one service.
constexpr int kMinRoom = 40;
constexpr int kMaxPipelined = 3;
constexpr int32_t kMaxBackoff = 5000;
constexpr int kMaxBackoffShift = 10;
// A packet may not run this many numbers ahead of an unacknowledged one.
constexpr int kSequenceSpan = 64;
constexpr int kOrderWarnDistance = 66;
constexpr int32_t kFlushFirstDelay = 100;
constexpr int32_t kFlushSpacing = 50;
// Bounds that keep the estimator's arithmetic inside 32 bits whatever the
// clock did: a sample is at most about four and a half hours, and doubling
// without a sample stops where a due time would no longer compare correctly.
constexpr int32_t kMaxRttSample = 0x00FFFFFF;
constexpr int32_t kMaxRto = 0x3FFFFFFF;

// A packet buffer's memory: its own pool, two blocks to a refill.
struct NetworkBuffer {
  uint8_t bytes[kPacketBlockSize];
};
using NetworkBufferPool = GKFreeList<NetworkBuffer>;
static_assert(!NetworkBufferPool::kPooled || NetworkBufferPool::kNodesPerBlock == 2);

uint8_t* TakeBlock() { return static_cast<uint8_t*>(NetworkBufferPool::Allocate()); }
void GiveBlock(uint8_t* block) { NetworkBufferPool::Release(block); }

char ActiveMark(bool active) { return active ? 'A' : 'a'; }
char SentMark(bool sent) { return sent ? 'S' : 's'; }

}  // namespace

int32_t PacketQueue::Now() { return GetGameTimeMs(); }

// ---- resend timers ----

void PacketQueue::Timers::Clear() {
  head = -1;
  minptr = -1;
  minDue = 0;
  for (int i = 0; i < PQBUF_NUM; ++i) {
    prev[i] = next[i] = -1;
    listed[i] = false;
  }
}

void PacketQueue::Timers::Add(int index, uint32_t dueTime) {
  if (listed[index]) Remove(index);
  bool wasEmpty = Empty();
  due[index] = dueTime;
  prev[index] = -1;
  next[index] = head;
  if (head >= 0) prev[head] = static_cast<int8_t>(index);
  head = static_cast<int8_t>(index);
  listed[index] = true;
  if (wasEmpty || static_cast<int32_t>(dueTime - minDue) < 0) {
    minptr = static_cast<int8_t>(index);
    minDue = dueTime;
  }
}

void PacketQueue::Timers::Remove(int index) {
  if (!listed[index]) return;
  if (prev[index] >= 0) next[prev[index]] = next[index];
  if (next[index] >= 0) prev[next[index]] = prev[index];
  if (head == index) head = next[index];
  prev[index] = next[index] = -1;
  listed[index] = false;
  if (minptr != index) return;
  // The first entry from the front with the smallest due time takes over.
  minptr = head;
  minDue = head >= 0 ? due[head] : 0;
  for (int e = head; e >= 0; e = next[e]) {
    if (static_cast<int32_t>(due[e] - minDue) < 0) {
      minptr = static_cast<int8_t>(e);
      minDue = due[e];
    }
  }
}

void PacketQueue::SendOrder::Push(int index) {
  if (!GK_ASSERT(count < PQBUF_NUM)) return;
  items[count++] = static_cast<int8_t>(index);
}

void PacketQueue::SendOrder::PopFront() {
  if (count == 0) return;
  std::memmove(items, items + 1, static_cast<size_t>(count - 1));
  --count;
}

// ---- the queue ----

PacketQueue::PacketQueue(PacketQueueOwner* queueOwner) : owner(queueOwner) {
  for (pqbuf& buf : m_bufs) buf.data = TakeBlock();
  Reset();
}

PacketQueue::~PacketQueue() {
  for (pqbuf& buf : m_bufs) {
    GiveBlock(buf.data);
    buf.data = nullptr;
  }
}

void PacketQueue::Reset() {
  m_sendOrder.Clear();
  m_timers.Clear();
  nPacketsQueued = nPacketsPipelined = 0;
  nBytesQueued = nBytesPipelined = 0;
  m_srtt8 = 0;
  m_rttvar4 = 0;
  for (pqbuf& buf : m_bufs) {
    buf.sent = false;
    buf.active = false;
    buf.seq = kNoSequence;
  }
  std::memset(m_seqToBuf, kNoSequence, sizeof(m_seqToBuf));
}

int PacketQueue::Queue(int type, const void* data, int length) {
  if (nPacketsQueued + nPacketsPipelined >= PQBUF_NUM) {
    std::printf("packets queued: %d\n", nPacketsQueued);
    std::printf("packets pipelined: %d\n", nPacketsPipelined);
    std::printf("dropping packet type %d len %d, sorry\n", type, length);
    std::fflush(stdout);
    return -1;
  }
  if (!data) length = 0;
  // A payload that does not fit a buffer is refused before it takes a number.
  if (!GK_ASSERT(length >= 0 && length <= MAX_PACKETSIZE)) return -1;

  int s = m_nextSeq;
  int i = s % PQBUF_NUM;
  for (int k = 0; k < PQBUF_NUM && m_bufs[i].active; ++k) i = (i + 1) % PQBUF_NUM;
  if (!GK_ASSERT(!m_bufs[i].active)) return -1;
  m_nextSeq = s + 1 == kNoSequence ? 0 : s + 1;

  m_seqToBuf[s] = static_cast<uint8_t>(i);
  pqbuf& buf = m_bufs[i];
  buf.type = type;
  buf.len = length;
  if (length > 0) std::memcpy(buf.data, data, static_cast<size_t>(length));
  buf.seq = static_cast<uint8_t>(s);
  buf.sent = false;
  buf.active = true;
  buf.resend_ctr = 0;
  m_timers.Remove(i);

  m_sendOrder.Push(i);
  nBytesQueued += Cost(length);
  nPacketsQueued += 1;
  return s;
}

void PacketQueue::TakeSample(int32_t rtt) {
  rtt = std::clamp(rtt, 0, kMaxRttSample);
  if (m_srtt8 == 0) {
    m_rttvar4 = rtt;
    m_srtt8 = 8 * rtt;
  } else {
    int32_t err = rtt - static_cast<int32_t>(static_cast<uint32_t>(m_srtt8) / 8);
    m_srtt8 += err;
    m_rttvar4 = m_rttvar4 - m_rttvar4 / 4 + std::abs(err);
  }
  rto = std::max(m_srtt8 / 8 + m_rttvar4, 3);
}

int PacketQueue::Ack(int seq, int /*length*/) {
  StepCounter(m_ackCount);
  if (!GK_ASSERT(seq >= 0 && seq < kNoSequence)) return nPacketsPipelined;
  int i = m_seqToBuf[seq];
  if (i >= PQBUF_NUM) return nPacketsPipelined;
  pqbuf& buf = m_bufs[i];
  // Only a packet that is on the wire can be acknowledged; a number that the
  // peer cannot have seen yet leaves the queue's books as they are.
  if (!buf.active || !buf.sent) return nPacketsPipelined;

  m_timers.Remove(i);
  nBytesPipelined -= Cost(buf.len);
  nPacketsPipelined -= 1;
  GK_ASSERT(nPacketsPipelined >= 0);
  GK_ASSERT(nPacketsPipelined > 0 || nBytesPipelined == 0);

  if (buf.resend_ctr == 1) {
    // Only a packet acknowledged on its first send gives a clean sample.
    // The clock wraps: a packet sent just before its signed value passes 2^31
    // and acknowledged just after took the difference, not 2^32 less.
    TakeSample(ElapsedMs(Now(), static_cast<int32_t>(buf.timesent)));
  } else if (m_srtt8 == 0) {
    rto = rto > kMaxRto / 2 ? kMaxRto : rto * 2;
  }
  buf.active = false;
  m_seqToBuf[seq] = kNoSequence;
  return nPacketsPipelined;
}

void PacketQueue::CheckSendOrder(int seq, int index) {
  int distance = (seq - m_lastSentSeq) & 255;
  if (distance > 128) distance = 256 - distance;
  if (distance > kOrderWarnDistance) {
    const pqbuf& cur = m_bufs[index];
    int lastIndex = m_lastSentSeq < kNoSequence ? m_seqToBuf[m_lastSentSeq] : kNoSequence;
    if (lastIndex < PQBUF_NUM) {
      const pqbuf& last = m_bufs[lastIndex];
      std::printf("wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after %d(%d;try#%d;%c%c len %d).\n", seq, index,
                  cur.resend_ctr, ActiveMark(cur.active), SentMark(cur.sent), cur.len, m_lastSentSeq, lastIndex,
                  last.resend_ctr, ActiveMark(last.active), SentMark(last.sent), last.len);
    } else {
      std::printf("wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after %d(purged).\n", seq, index, cur.resend_ctr,
                  ActiveMark(cur.active), SentMark(cur.sent), cur.len, m_lastSentSeq);
    }
    std::fflush(stdout);
  }
  m_lastSentSeq = seq;
}

bool PacketQueue::SendFirst(uint32_t now, int32_t timerDelay) {
  int i = m_sendOrder.Front();
  m_sendOrder.PopFront();
  pqbuf& buf = m_bufs[i];
  int cost = Cost(buf.len);
  nPacketsPipelined += 1;
  nBytesPipelined += cost;
  nBytesQueued -= cost;
  nPacketsQueued -= 1;
  buf.resend_ctr += 1;
  buf.sent = true;
  buf.timesent = now;
  int seq = buf.seq;
  owner->SendRaw(buf.type, buf.data, buf.len, seq, buf.resend_ctr);
  StepCounter(m_sendCount);
  CheckSendOrder(seq, i);
  // The send may have released the packet, and a new one may have taken
  // the buffer meanwhile.
  if (!buf.active || !buf.sent || buf.seq != seq) return false;
  m_timers.Add(i, now + static_cast<uint32_t>(timerDelay));
  return true;
}

int PacketQueue::Service(int32_t* next) {
  uint32_t now = static_cast<uint32_t>(Now());
  int32_t wish = 0;

  // Resends. Every pass removes one entry and new entries lie in the future,
  // so the loop ends.
  while (!m_timers.Empty() && static_cast<int32_t>(now - m_timers.minDue) >= 0) {
    int b = m_timers.minptr;
    m_timers.Remove(b);
    GK_ASSERT(nPacketsPipelined > 0);
    pqbuf& buf = m_bufs[b];
    if (!buf.active) continue;
    GK_ASSERT(buf.sent);
    buf.resend_ctr += 1;
    buf.sent = true;
    buf.timesent = now;
    int seq = buf.seq;
    owner->SendRaw(buf.type, buf.data, buf.len, seq, buf.resend_ctr);
    CheckSendOrder(seq, b);
    if (!buf.active || !buf.sent || buf.seq != seq) continue;
    uint8_t a[4];
    if (owner->PeerIPv4(a)) {
      LogPrintfLevel(g_game_log, 4, "resending seq %d (try #%d rtt %d+/-%d rto %d curtime %lu) %d.%d.%d.%d\n", seq,
                     buf.resend_ctr, m_srtt8 / 8, m_rttvar4 / 4, rto, static_cast<unsigned long>(now), a[0], a[1], a[2],
                     a[3]);
    }
    int shift = std::min(buf.resend_ctr - 1, kMaxBackoffShift);
    int32_t backoff = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(rto) << shift, kMaxBackoff));
    m_timers.Add(b, now + static_cast<uint32_t>(backoff));
    if (wish == 0 || wish > backoff) wish = backoff;
    StepCounter(m_sendCount);
  }
  if (!m_timers.Empty() && m_timers.minDue != 0) wish = static_cast<int32_t>(m_timers.minDue - now);

  int result = FirstSends(now, &wish);
  if (next) *next = wish;
  return result;
}

int PacketQueue::FirstSends(uint32_t now, int32_t* wish) {
  int room = m_window - nBytesPipelined;
  if (room <= kMinRoom) return 0;
  // The in-flight limit is looked at after each send, not before the first:
  // a packet queued behind three in flight still goes out while the window
  // has room.
  while (!m_sendOrder.Empty()) {
    const pqbuf& buf = m_bufs[m_sendOrder.Front()];
    if (!GK_ASSERT(buf.active && !buf.sent)) {
      m_sendOrder.PopFront();
      continue;
    }
    int older = (buf.seq - kSequenceSpan) & 255;
    if (buf.seq != kSequenceSpan - 1 && older < kNoSequence && m_seqToBuf[older] < PQBUF_NUM &&
        m_bufs[m_seqToBuf[older]].active)
      break;
    room -= Cost(buf.len);
    if (SendFirst(now, rto) && (*wish == 0 || *wish > rto)) *wish = rto;
    if (room <= kMinRoom || nPacketsPipelined >= kMaxPipelined) return 0;
  }
  if (nPacketsPipelined < kMaxPipelined && nPacketsQueued == 0 && room >= m_window / 4)
    return std::min(room, m_window / 3);
  return 0;
}

void PacketQueue::Flush() {
  uint32_t now = static_cast<uint32_t>(Now());
  int32_t delay = kFlushFirstDelay;
  for (int k = 0; k < PQBUF_NUM && !m_sendOrder.Empty(); ++k) {
    const pqbuf& buf = m_bufs[m_sendOrder.Front()];
    if (!GK_ASSERT(buf.active && !buf.sent)) {
      m_sendOrder.PopFront();
      continue;
    }
    SendFirst(now, delay);
    delay += kFlushSpacing;
  }
}

void PacketQueue::GetStats(TransportStats* stats) const {
  bool sampled = m_srtt8 != 0;
  stats->ping = sampled ? static_cast<float>(m_srtt8) * 0.125f : 0.0f;
  stats->jitter = sampled ? static_cast<float>(m_rttvar4) * 0.25f : 0.0f;
  stats->bytesQueued = static_cast<uint32_t>(nBytesQueued);
  stats->bytesInFlight = static_cast<uint32_t>(nBytesPipelined);
  stats->packetsQueued = static_cast<uint32_t>(nPacketsQueued);
  stats->packetsInFlight = static_cast<uint32_t>(nPacketsPipelined);
  int32_t sends = m_sendCount / 256;
  int32_t acks = m_ackCount / 256;
  int32_t lost = std::max(sends - acks - nPacketsPipelined, 0);
  stats->lostPackets = static_cast<uint32_t>(lost);
  int32_t perMille = sends != 0 ? lost * 1000 / sends : 0;
  stats->lossPercent = static_cast<float>(perMille) * 0.1f;
}
