// Messages too large for the free part of a data packet travel as numbered
// pieces of a fragment set and are joined again by the receiver.
#include <cstring>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "wgafnet/clientif.h"
#include "wgafnet/fragmentbits.h"

namespace {

constexpr int kMaxPieces = 65535;
// Room for a piece's coded bit count.
constexpr int32_t kPieceCountBits = 32;
// A set that would join to more than this is a broken or hostile peer.
constexpr int32_t kMaxJoinedBits = 64 * 1024 * 1024;
// Joined sets may hold fragments of their own, but not without end.
constexpr int kMaxJoinDepth = 4;
// What holding a piece costs beyond its bytes (the map node, the stream,
// its handle and the allocator's headers), and holding a set beyond its
// pieces. A piece of no bits costs nothing on the wire but this.
constexpr size_t kPieceOverhead = 192;
constexpr size_t kSetOverhead = 256;

// The lines a peer's fragments can repeat, held by the connection's book;
// the format is the site.
constexpr const char* kOverBudget = "weird: fragment sets over their memory budget, set %d dropped\n";
constexpr const char* kEndedTwice = "weird: fragment set %d ended twice, dropped\n";
constexpr const char* kTooManyPieces = "weird: fragment set %d has too many pieces, dropped\n";
constexpr const char* kTooLarge = "weird: fragment set %d too large, dropped\n";
constexpr const char* kNestedTooDeep = "weird: fragments nested too deep\n";

size_t PieceCost(const BufferedEncodeBuffer& piece) {
  // The stream's array has one spare byte.
  return kPieceOverhead + static_cast<size_t>(piece.m_size) + 1;
}

}  // namespace

void WGAFClientInst::StartFragment(const EncodeBuffer& message) {
  if (m_fragSource.m_size < message.m_len + 1) m_fragSource.Grow(message.m_len + 1);
  m_fragSource.StartWrite();
  std::memcpy(m_fragSource.m_buf, message.m_buf, static_cast<size_t>(message.m_len));
  m_fragSource.m_len = message.m_len;
  m_fragSource.m_lastbits = message.m_lastbits;
  m_fragSource.StartRead();
  m_fragIndex = 0;
  m_fragBits = 0;
}

void WGAFClientInst::do_fragment(int room, EncodeBuffer& packet) {
  int32_t total = m_fragSource.BitLength();
  for (int guard = 0; guard <= kMaxPieces + 1; ++guard) {
    int32_t free = (room - packet.m_ptr) * 8 - packet.m_bitpos;
    if (m_fragBits == 0 && total <= free) return;
    if (free < kMinFragmentBits) return;
    packet.PutByte(MSG_FRAGMENT, 1);
    packet.PutByte(m_nextFragmentSet, 0);
    if (m_fragBits >= total || m_fragIndex >= kMaxPieces) {
      if (m_fragBits < total)
        LogPrintf(g_game_log, "do_fragment error: Fragment limit exceeded!  Truncating %d-bit packet to %d bits...\n",
                  total, m_fragBits);
      packet.PutShort(0, 0);
      packet.PutShort(static_cast<uint32_t>(m_fragIndex), 0);
      ++m_nextFragmentSet;
      m_fragIndex = 0;
      m_fragBits = 0;
      return;
    }
    ++m_fragIndex;
    packet.PutShort(static_cast<uint32_t>(m_fragIndex), 0);
    int32_t left = (room - packet.m_ptr) * 8 - packet.m_bitpos - kPieceCountBits;
    int32_t n = total - m_fragBits < left ? total - m_fragBits : left;
    // A piece's bit count is a 16-bit value.
    if (n > 65535) n = 65535;
    if (n < 0) n = 0;
    packet.PutShort(static_cast<uint32_t>(n), 13);
    if (n > 0) packet.PutBits(m_fragSource, m_fragBits, n);
    m_fragBits += n;
  }
}

pktdata& WGAFClientInst::FragmentSet(int id) {
  auto it = m_fragSets.find(id);
  if (it != m_fragSets.end()) return it->second;
  pktdata& set = m_fragSets[id];
  set.serial = ++m_fragSetSerial;
  set.bytes = kSetOverhead;
  m_fragBytes += kSetOverhead;
  return set;
}

void WGAFClientInst::DropFragmentSet(int id) {
  auto it = m_fragSets.find(id);
  if (it == m_fragSets.end()) return;
  m_fragBytes -= it->second.bytes;
  m_fragSets.erase(it);
}

void WGAFClientInst::ClearFragmentSets() {
  m_fragSets.clear();
  m_fragBytes = 0;
}

bool WGAFClientInst::MakeFragmentRoom(int id, size_t cost) {
  while (m_fragBytes + cost > kFragmentBudget && !m_fragSets.empty()) {
    auto oldest = m_fragSets.begin();
    for (auto it = m_fragSets.begin(); it != m_fragSets.end(); ++it)
      if (it->second.serial < oldest->second.serial) oldest = it;
    int victim = oldest->first;
    LogPrintfHeld(&m_connectionLines, g_game_log, kOverBudget, kOverBudget, victim);
    DropFragmentSet(victim);
    if (victim == id) return false;
  }
  return true;
}

void WGAFClientInst::HandleFragment(EncodeBuffer* stream) {
  const GKLogRepeats::Span span(m_connectionLines);
  uint8_t id = 0;
  uint16_t index = 0;
  if (!stream->GetByte(id, 0) || !stream->GetShort(index, 0)) {
    Truncated("fragment");
    return;
  }
  pktdata& set = FragmentSet(id);
  if (index == 0) {
    uint16_t count = 0;
    if (!stream->GetShort(count, 0)) {
      Truncated("fragment");
      return;
    }
    // One end per set: a repeated one would push the count without bound.
    if (set.ended) {
      LogPrintfHeld(&m_connectionLines, g_game_log, kEndedTwice, kEndedTwice, id);
      DropFragmentSet(id);
      return;
    }
    set.ended = true;
    set.pending -= count;
  } else {
    GKHandle<BufferedEncodeBuffer> piece = stream->GetPacket(13, &m_connectionLines);
    if (!piece || set.packets.count(index)) return;
    if (set.packets.size() >= kMaxPiecesPerSet) {
      LogPrintfHeld(&m_connectionLines, g_game_log, kTooManyPieces, kTooManyPieces, id);
      DropFragmentSet(id);
      return;
    }
    if (piece->BitLength() > kMaxJoinedBits - set.totalbitlen) {
      LogPrintfHeld(&m_connectionLines, g_game_log, kTooLarge, kTooLarge, id);
      DropFragmentSet(id);
      return;
    }
    size_t cost = PieceCost(*piece);
    if (!MakeFragmentRoom(id, cost)) return;
    set.totalbitlen += piece->BitLength();
    ++set.pending;
    set.bytes += cost;
    m_fragBytes += cost;
    set.packets.emplace(index, std::move(piece));
  }
  if (set.pending != 0) return;
  GKHandle<BufferedEncodeBuffer> joined = JoinMessageList(set);
  DropFragmentSet(id);
  DropFragmentSet(static_cast<uint8_t>(id - 128));
  if (m_joinDepth >= kMaxJoinDepth) {
    LogPrintfHeld(&m_connectionLines, g_game_log, kNestedTooDeep, "%s", kNestedTooDeep);
    return;
  }
  ++m_joinDepth;
  ParsePacket(joined.Get());
  --m_joinDepth;
}

GKHandle<BufferedEncodeBuffer> WGAFClientInst::JoinMessageList(pktdata& set) {
  GKHandle<BufferedEncodeBuffer> joined(new BufferedEncodeBuffer((set.totalbitlen + 7) / 8 + 16));
  int32_t bl = 0;
  for (auto& [index, piece] : set.packets) {
    joined->PutBits(*piece, 0, 0);
    bl += piece->BitLength();
  }
  GK_ASSERT(bl == set.totalbitlen);
  joined->FinishWrite();
  return joined;
}
