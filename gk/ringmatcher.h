#pragma once
// The sliding-window match finder shared by the LZSS and LZHUF encoders: a
// 4096-byte ring of zero bytes with one binary search tree of positions per
// first byte, and the encoding loop that walks the source through it.
#include <cstdint>
#include <cstring>

constexpr int kRingSize = 4096;
constexpr int kRingMask = kRingSize - 1;
// Matches of this length or shorter go out as literals.
constexpr int kMatchThreshold = 2;

// kLookahead is the longest match. kNearestOnTie: among matches of equal
// length the one nearest the write position wins; otherwise the first found.
template <int kLookahead, bool kNearestOnTie>
class RingMatcher {
 public:
  static constexpr int kStart = kRingSize - kLookahead;  // first write position

  // Feeds the whole source through the window. For every item it calls
  // sink.Literal(byte) or sink.Match(length, ringPosition, distance), where
  // distance = (write position - ringPosition - 1) mod 4096; a false result
  // from the sink stops the walk and Encode returns false.
  template <class Sink>
  bool Encode(const uint8_t* source, size_t length, Sink& sink) {
    Reset();
    size_t in = 0;
    int s = 0;
    int r = kStart;
    int len = 0;
    for (; len < kLookahead && in < length; ++len) m_ring[r + len] = source[in++];
    if (len == 0) return true;
    // The zero bytes before the start are matchable too, as the decoder's ring holds them.
    for (int i = 1; i <= kLookahead; ++i) Insert(r - i);
    Insert(r);
    do {
      if (m_matchLength > len) m_matchLength = len;
      int itemLength = m_matchLength;
      if (itemLength <= kMatchThreshold) {
        itemLength = 1;
        if (!sink.Literal(m_ring[r])) return false;
      } else if (!sink.Match(itemLength, m_matchPosition, (r - m_matchPosition - 1) & kRingMask)) {
        return false;
      }
      int i = 0;
      for (; i < itemLength && in < length; ++i) {
        Delete(s);
        uint8_t c = source[in++];
        m_ring[s] = c;
        if (s < kLookahead - 1) m_ring[s + kRingSize] = c;  // mirror so comparisons need no wrap
        s = (s + 1) & kRingMask;
        r = (r + 1) & kRingMask;
        Insert(r);
      }
      for (; i < itemLength; ++i) {
        Delete(s);
        s = (s + 1) & kRingMask;
        r = (r + 1) & kRingMask;
        if (--len) Insert(r);
      }
    } while (len > 0);
    return true;
  }

 private:
  static constexpr uint16_t kNil = kRingSize;

  void Reset() {
    std::memset(m_ring, 0, sizeof m_ring);
    for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) m_right[i] = kNil;
    for (int i = 0; i < kRingSize; ++i) m_parent[i] = kNil;
    m_matchLength = 0;
    m_matchPosition = 0;
  }

  // Enters position r into its tree and leaves the longest match for the
  // bytes at r in m_matchLength / m_matchPosition. A full-length match takes
  // the old node's place, as the old position will leave the window first.
  void Insert(int r) {
    const uint8_t* key = &m_ring[r];
    int p = kRingSize + 1 + key[0];
    int cmp = 1;
    m_right[r] = m_left[r] = kNil;
    m_matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (m_right[p] == kNil) {
          m_right[p] = static_cast<uint16_t>(r);
          m_parent[r] = static_cast<uint16_t>(p);
          return;
        }
        p = m_right[p];
      } else {
        if (m_left[p] == kNil) {
          m_left[p] = static_cast<uint16_t>(r);
          m_parent[r] = static_cast<uint16_t>(p);
          return;
        }
        p = m_left[p];
      }
      int i = 1;
      for (; i < kLookahead; ++i) {
        cmp = key[i] - m_ring[p + i];
        if (cmp != 0) break;
      }
      if (i > m_matchLength) {
        m_matchPosition = p;
        m_matchLength = i;
        if (i >= kLookahead) break;
      } else if (kNearestOnTie && i == m_matchLength && ((r - p) & kRingMask) < ((r - m_matchPosition) & kRingMask)) {
        m_matchPosition = p;
      }
    }
    m_parent[r] = m_parent[p];
    m_left[r] = m_left[p];
    m_right[r] = m_right[p];
    m_parent[m_left[p]] = static_cast<uint16_t>(r);
    m_parent[m_right[p]] = static_cast<uint16_t>(r);
    if (m_right[m_parent[p]] == p)
      m_right[m_parent[p]] = static_cast<uint16_t>(r);
    else
      m_left[m_parent[p]] = static_cast<uint16_t>(r);
    m_parent[p] = kNil;
  }

  void Delete(int p) {
    if (m_parent[p] == kNil) return;
    int q;
    if (m_right[p] == kNil) {
      q = m_left[p];
    } else if (m_left[p] == kNil) {
      q = m_right[p];
    } else {
      q = m_left[p];
      if (m_right[q] != kNil) {
        do q = m_right[q];
        while (m_right[q] != kNil);
        m_right[m_parent[q]] = m_left[q];
        m_parent[m_left[q]] = m_parent[q];
        m_left[q] = m_left[p];
        m_parent[m_left[p]] = static_cast<uint16_t>(q);
      }
      m_right[q] = m_right[p];
      m_parent[m_right[p]] = static_cast<uint16_t>(q);
    }
    m_parent[q] = m_parent[p];
    if (m_right[m_parent[p]] == p)
      m_right[m_parent[p]] = static_cast<uint16_t>(q);
    else
      m_left[m_parent[p]] = static_cast<uint16_t>(q);
    m_parent[p] = kNil;
  }

  uint8_t m_ring[kRingSize + kLookahead - 1];
  // Index kNil is a scratch slot written when a child link is empty; the 256
  // roots sit at kRingSize + 1 + first byte.
  uint16_t m_left[kRingSize + 1];
  uint16_t m_right[kRingSize + 257];
  uint16_t m_parent[kRingSize + 1];
  int m_matchLength = 0;
  int m_matchPosition = 0;
};
