/*
 * Searches for the largest usable datagram size by halving the gap between a good size and a
 * failing bound. Delivered sizes raise the good size and failed probes lower the bound. The search
 * ends once the gap is small.
 */
#include "gk/net/sizediscovery.h"

#include <algorithm>

namespace {

constexpr int kIPv4StartSize = 128;
constexpr int kIPv4StartGood = 64;
constexpr int kIPv6StartSize = 2400;
constexpr int kIPv6StartGood = 1200;

}  // namespace

void SizeDiscovery::ResetAll() { *this = SizeDiscovery(); }

void SizeDiscovery::StartConnection(bool ipv6) {
  m_probeSeq = -1;
  m_packetSize = ipv6 ? kIPv6StartSize : kIPv4StartSize;
  // A hand-set size is both the good size and the bound, so discovery ends
  // at once with it.
  if (!m_fixedSize) m_goodSize = ipv6 ? kIPv6StartGood : kIPv4StartGood;
}

void SizeDiscovery::Rediscover(bool ipv6) {
  m_sizeEstimate = 0;
  m_hintsLeft = 0;
  m_fixedSize = false;
  m_packetSize = ipv6 ? kIPv6StartSize : kIPv4StartSize;
  m_goodSize = ipv6 ? kIPv6StartGood : kIPv4StartGood;
  m_sizeBound = 0;
}

void SizeDiscovery::Fix(int size) {
  m_goodSize = m_sizeBound = m_sizeEstimate = size;
  m_fixedSize = true;
}

void SizeDiscovery::NoteReceived(int length) {
  if (m_fixedSize || length <= m_sizeEstimate) return;
  m_sizeEstimate = length;
  m_hintsLeft = kHintRepeats;
}

uint8_t SizeDiscovery::HintByte() {
  // The cap keeps the quotient within one byte: 2040 / 8 = 255.
  if (m_sizeEstimate > kMaxHintedSize) m_sizeEstimate = kMaxHintedSize;
  return static_cast<uint8_t>(m_sizeEstimate / 8);
}

void SizeDiscovery::ApplyGoodSize(int size) {
  // A delivery above the bound disproves it: size 1460 against bound 1453 moves the bound to 2047.
  if (m_sizeBound != 0 && size > m_sizeBound) m_sizeBound = std::min(2 * size, kMaxSize);
  if (size > m_goodSize) m_goodSize = size;
}

void SizeDiscovery::ProbeFailed(int payloadLength) {
  m_probeSeq = -1;
  if (m_sizeBound == 0 || m_sizeBound > payloadLength) m_sizeBound = payloadLength;
}

bool SizeDiscovery::Finished() const {
  // With no failure known, a good size of 1445 already finishes.
  int bound = m_sizeBound != 0 ? m_sizeBound : kFirstProbe;
  return bound - m_goodSize <= kCloseEnough || m_goodSize >= kLargeEnough;
}

int SizeDiscovery::NextProbeSize() const {
  if (m_sizeBound == 0) return kFirstProbe;
  // With good size 64 and bound 1453, the next probe is 758.
  return std::min((m_goodSize + m_sizeBound) / 2, kMaxSize);
}
