#include <cstring>
#include <utility>

#include "gk/bptc.h"
#include "gk/bptctables.h"

namespace {

struct BC7Mode {
  uint8_t subsets;
  uint8_t partitionBits;
  uint8_t rotationBits;
  uint8_t selectorBits;
  uint8_t colourBits;
  uint8_t alphaBits;
  uint8_t endpointPBits;  // one p-bit per endpoint
  uint8_t sharedPBits;    // one p-bit per subset
  uint8_t indexBits;
  uint8_t secondIndexBits;
};

constexpr BC7Mode kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

inline const uint8_t* WeightsFor(int bits) {
  return bits == 2 ? kBptcWeights2 : bits == 3 ? kBptcWeights3 : kBptcWeights4;
}

inline uint8_t Widen(uint32_t v, int n) {
  uint32_t up = v << (8 - n);
  return static_cast<uint8_t>(up | (up >> n));
}

inline uint8_t Mix(int e0, int e1, int w) { return static_cast<uint8_t>((e0 * (64 - w) + e1 * w + 32) >> 6); }

}  // namespace

bool DecodeBC7Block(const uint8_t* block, uint8_t* dest) {
  if (block[0] == 0) {
    std::memset(dest, 0, 64);
    return false;
  }
  int mode = 0;
  while (!(block[0] & (1 << mode))) ++mode;
  const BC7Mode& m = kModes[mode];
  BptcBits bits(block);
  bits.SetPosition(mode + 1);

  const int partition = static_cast<int>(bits.Read(m.partitionBits));
  const int rotation = static_cast<int>(bits.Read(m.rotationBits));
  const int selector = static_cast<int>(bits.Read(m.selectorBits));

  const int ns = m.subsets;
  const int endpoints = ns * 2;
  uint32_t raw[6][4] = {};  // endpoint, channel (r, g, b, a)
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < endpoints; ++e) raw[e][c] = bits.Read(m.colourBits);
  for (int e = 0; e < endpoints; ++e) raw[e][3] = bits.Read(m.alphaBits);

  int colourWidth = m.colourBits, alphaWidth = m.alphaBits;
  if (m.endpointPBits || m.sharedPBits) {
    uint32_t pbit[6];
    if (m.endpointPBits) {
      for (int e = 0; e < endpoints; ++e) pbit[e] = bits.Read(1);
    } else {
      for (int s = 0; s < ns; ++s) pbit[2 * s] = pbit[2 * s + 1] = bits.Read(1);
    }
    for (int e = 0; e < endpoints; ++e)
      for (int c = 0; c < 4; ++c) raw[e][c] = raw[e][c] << 1 | pbit[e];
    ++colourWidth;
    if (alphaWidth) ++alphaWidth;
  }

  uint8_t ep[6][4];
  for (int e = 0; e < endpoints; ++e) {
    for (int c = 0; c < 3; ++c) ep[e][c] = Widen(raw[e][c], colourWidth);
    ep[e][3] = alphaWidth ? Widen(raw[e][3], alphaWidth) : 255;
  }

  const uint8_t* subsetOf = ns == 2 ? kBptcPartition2[partition] : ns == 3 ? kBptcPartition3[partition] : nullptr;
  int anchor1 = 0, anchor2 = 0;
  if (ns == 2) anchor1 = kBptcAnchor2Second[partition];
  if (ns == 3) {
    anchor1 = kBptcAnchor3Second[partition];
    anchor2 = kBptcAnchor3Third[partition];
  }

  uint8_t index[16], index2[16];
  for (int k = 0; k < 16; ++k) {
    bool anchor = k == 0 || (ns > 1 && k == anchor1) || (ns > 2 && k == anchor2);
    index[k] = static_cast<uint8_t>(bits.Read(m.indexBits - (anchor ? 1 : 0)));
  }
  if (m.secondIndexBits) {
    for (int k = 0; k < 16; ++k) index2[k] = static_cast<uint8_t>(bits.Read(m.secondIndexBits - (k == 0 ? 1 : 0)));
  }

  // Which index set and precision serves colour and which alpha.
  const uint8_t* colourIndex = index;
  const uint8_t* alphaIndex = m.secondIndexBits ? index2 : index;
  int colourPrec = m.indexBits, alphaPrec = m.secondIndexBits ? m.secondIndexBits : m.indexBits;
  if (selector) {
    std::swap(colourIndex, alphaIndex);
    std::swap(colourPrec, alphaPrec);
  }
  const uint8_t* cw = WeightsFor(colourPrec);
  const uint8_t* aw = WeightsFor(alphaPrec);

  for (int k = 0; k < 16; ++k) {
    const int s = subsetOf ? subsetOf[k] : 0;
    const uint8_t* e0 = ep[2 * s];
    const uint8_t* e1 = ep[2 * s + 1];
    uint8_t* t = dest + 4 * k;
    const int wc = cw[colourIndex[k]];
    const int wa = aw[alphaIndex[k]];
    t[0] = Mix(e0[0], e1[0], wc);
    t[1] = Mix(e0[1], e1[1], wc);
    t[2] = Mix(e0[2], e1[2], wc);
    t[3] = Mix(e0[3], e1[3], wa);
    if (rotation) std::swap(t[3], t[rotation - 1]);
  }
  return true;
}
