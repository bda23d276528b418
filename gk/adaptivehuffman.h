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

  // Decode followed by Update, the update starting from the node the walk
  // ended at (the symbol's own node) instead of looking that node up: one
  // dependent load less on the way of every symbol.
  template <class BitSource>
  int DecodeAndUpdate(BitSource& bits) {
    unsigned node = m_son[kRoot] + bits.Bit();
    unsigned c = m_son[node];
    while (c < kNodes) {
      node = c + bits.Bit();
      c = m_son[node];
    }
    const int symbol = static_cast<int>(c - kNodes);
    if (m_freq[kRoot] >= kMaxFreq) {
      Rebuild();  // moves the nodes
      node = m_prnt[symbol + kNodes];
    }
    UpdateFrom(node);
    return symbol;
  }

  // For tests: the count of the whole tree.
  unsigned RootCount() const { return m_freq[kRoot]; }

 private:
  void Rebuild();
  // Counts one more for the symbol of node c, moving nodes to keep the order.
  void UpdateFrom(unsigned c);

  // The entries from kNodes on are sentinels above any count, enough of them
  // for the update to read eight counts past any node.
  static constexpr int kFreqPadding = 8;
  uint16_t m_freq[kNodes + kFreqPadding];
  // A value of kNodes or more is the leaf of symbol value - kNodes; otherwise
  // the node's children are that value and the next.
  uint16_t m_son[kNodes];
  // Parent of each node, and at kNodes + symbol the node holding that symbol's leaf.
  uint16_t m_prnt[kNodes + kSymbols];
};
