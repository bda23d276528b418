#pragma once
// The adaptive Huffman model of LZHUF's characters and match lengths: 314
// symbols (bytes 0-255, then lengths 3-60 as length + 253) in a tree of 627
// nodes kept in frequency order, updated after every coded symbol and rebuilt
// with halved frequencies when the root's count reaches 0x8000.
#include <cstdint>

class AdaptiveHuffman {
 public:
  static constexpr int kSymbols = 314;
  static constexpr int kNodes = 2 * kSymbols - 1;  // 627
  static constexpr int kRoot = kNodes - 1;
  static constexpr unsigned kMaxFreq = 0x8000;

  AdaptiveHuffman() { Start(); }

  // The start model: every symbol has count 1.
  void Start();

  // Walks from the root by the reader's bits (bit() -> 0 or 1) to a leaf and
  // returns its symbol; the caller updates the model.
  template <class BitSource>
  int Decode(BitSource& bits) const {
    unsigned c = m_son[kRoot];
    while (c < kNodes) c = m_son[c + bits.Bit()];
    return static_cast<int>(c - kNodes);
  }

  // The code of a symbol, right-aligned, and its length; the first bit to
  // send is the most significant one.
  uint64_t Code(int symbol, int& length) const;

  void Update(int symbol);

  // For tests: the count of the whole tree.
  unsigned RootCount() const { return m_freq[kRoot]; }

 private:
  void Rebuild();

  uint16_t m_freq[kNodes + 1];  // the last entry is a sentinel above any count
  // A value of kNodes or more is the leaf of symbol value - kNodes; otherwise
  // the node's children are that value and the next.
  uint16_t m_son[kNodes];
  // Parent of each node, and at kNodes + symbol the node holding that symbol's leaf.
  uint16_t m_prnt[kNodes + kSymbols];
};
