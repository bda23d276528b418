#include "gk/adaptivehuffman.h"

#include <emmintrin.h>

#include <cstring>

void AdaptiveHuffman::Start() {
  for (int i = 0; i < kSymbols; ++i) {
    m_freq[i] = 1;
    m_son[i] = static_cast<uint16_t>(i + kNodes);
    m_prnt[i + kNodes] = static_cast<uint16_t>(i);
  }
  for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
    m_freq[j] = static_cast<uint16_t>(m_freq[i] + m_freq[i + 1]);
    m_son[j] = static_cast<uint16_t>(i);
    m_prnt[i] = m_prnt[i + 1] = static_cast<uint16_t>(j);
  }
  for (int i = kNodes; i < kNodes + kFreqPadding; ++i) m_freq[i] = 0xFFFF;
  m_prnt[kRoot] = 0;
}

uint64_t AdaptiveHuffman::Code(int symbol, int& length) const {
  // With the root's count below 0x8000 the tree is no deeper than about 23
  // levels (a Fibonacci bound), well within 64 bits.
  uint64_t code = 0;
  int len = 0;
  unsigned k = m_prnt[symbol + kNodes];
  do {
    code |= static_cast<uint64_t>(k & 1) << len;
    ++len;
    k = m_prnt[k];
  } while (k != kRoot && len < 64);
  length = len;
  return code;
}

namespace {

// How many of the eight counts from p on are below k (8: all of them).
inline unsigned CountBelow(const uint16_t* p, unsigned k) {
  const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // A count is below k exactly when taking k - 1 from it saturates at zero.
  const __m128i over = _mm_subs_epu16(counts, _mm_set1_epi16(static_cast<short>(k - 1)));
  const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())));
  return static_cast<unsigned>(__builtin_ctz(~below)) / 2;
}

}  // namespace

void AdaptiveHuffman::Update(int symbol) {
  if (m_freq[kRoot] >= kMaxFreq) Rebuild();
  UpdateFrom(m_prnt[symbol + kNodes]);
}

void AdaptiveHuffman::UpdateFrom(unsigned c) {
  do {
    const unsigned k = ++m_freq[c];
    if (k > m_freq[c + 1]) {
      // Move the node past every node of a lower count, keeping the order.
      // The counts are in order, so those nodes are the run of count k - 1
      // right after c; it is measured eight counts at a time (the padding
      // after the last node stops it).
      unsigned l = c + 1;
      for (unsigned run = 8; run == 8; l += run) run = CountBelow(&m_freq[l + 1], k);
      m_freq[c] = m_freq[l];
      m_freq[l] = static_cast<uint16_t>(k);

      const unsigned i = m_son[c];
      m_prnt[i] = static_cast<uint16_t>(l);
      if (i < kNodes) m_prnt[i + 1] = static_cast<uint16_t>(l);
      const unsigned j = m_son[l];
      m_son[l] = static_cast<uint16_t>(i);
      m_prnt[j] = static_cast<uint16_t>(c);
      if (j < kNodes) m_prnt[j + 1] = static_cast<uint16_t>(c);
      m_son[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = m_prnt[c];
  } while (c != 0);
}

void AdaptiveHuffman::Rebuild() {
  // The leaves to the front, in order, with halved counts.
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (m_son[i] >= kNodes) {
      m_freq[j] = static_cast<uint16_t>((m_freq[i] + 1) / 2);
      m_son[j] = m_son[i];
      ++j;
    }
  }
  // Join them pairwise, each new node placed after the last node whose count
  // does not exceed its own.
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const unsigned f = m_freq[i] + m_freq[i + 1];
    int k = n - 1;
    while (k >= 0 && f < m_freq[k]) --k;
    ++k;
    std::memmove(&m_freq[k + 1], &m_freq[k], (n - k) * sizeof m_freq[0]);
    std::memmove(&m_son[k + 1], &m_son[k], (n - k) * sizeof m_son[0]);
    m_freq[k] = static_cast<uint16_t>(f);
    m_son[k] = static_cast<uint16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const unsigned k = m_son[i];
    m_prnt[k] = static_cast<uint16_t>(i);
    if (k < kNodes) m_prnt[k + 1] = static_cast<uint16_t>(i);
  }
}
