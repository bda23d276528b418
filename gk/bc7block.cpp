#include <cstring>
#include <utility>

#include "gk/bptc.h"
#include "gk/bptctables.h"

// Each mode has its own decoder, instantiated from one template with the
// mode's layout as constants: field positions, loop counts and the choices
// between layouts are then settled at compile time, and the block is read
// as one 128-bit value.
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

constexpr BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

constexpr const uint8_t* WeightsFor(int bits) {
  return bits == 2 ? kBptcWeights2 : bits == 3 ? kBptcWeights3 : kBptcWeights4;
}

inline uint8_t Widen(uint32_t v, int n) {
  uint32_t up = v << (8 - n);
  return static_cast<uint8_t>(up | (up >> n));
}

inline uint8_t Mix(int e0, int e1, int w) { return static_cast<uint8_t>((e0 * (64 - w) + e1 * w + 32) >> 6); }

using Bits128 = unsigned __int128;

// n bits (n <= 32) of the block from bit pos, lowest first.
inline uint32_t BitField(Bits128 v, int pos, int n) {
  return static_cast<uint32_t>(v >> pos) & static_cast<uint32_t>((uint64_t{1} << n) - 1);
}

template <int kMode>
void DecodeMode(Bits128 v, uint8_t* dest) {
  constexpr BC7Mode m = kBC7Modes[kMode];
  constexpr int ns = m.subsets;
  constexpr int endpoints = ns * 2;
  constexpr int pPos = kMode + 1 + m.partitionBits + m.rotationBits + m.selectorBits + 3 * endpoints * m.colourBits +
                       endpoints * m.alphaBits;
  constexpr int pCount = m.endpointPBits ? endpoints : m.sharedPBits ? ns : 0;
  constexpr int indexPos = pPos + pCount;
  constexpr int index2Pos = indexPos + 16 * m.indexBits - ns;
  constexpr bool hasP = pCount > 0;
  constexpr int colourWidth = m.colourBits + (hasP ? 1 : 0);
  constexpr int alphaWidth = m.alphaBits ? m.alphaBits + (hasP ? 1 : 0) : 0;

  int pos = kMode + 1;
  const int partition = static_cast<int>(BitField(v, pos, m.partitionBits));
  pos += m.partitionBits;
  const int rotation = static_cast<int>(BitField(v, pos, m.rotationBits));
  pos += m.rotationBits;
  const int selector = static_cast<int>(BitField(v, pos, m.selectorBits));
  pos += m.selectorBits;

  uint8_t ep[endpoints][4];
  uint32_t pbit[endpoints] = {};
  for (int e = 0; e < endpoints; ++e) {
    if constexpr (m.endpointPBits) pbit[e] = BitField(v, pPos + e, 1);
    if constexpr (m.sharedPBits) pbit[e] = BitField(v, pPos + e / 2, 1);
  }
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < endpoints; ++e) {
      uint32_t raw = BitField(v, pos + (c * endpoints + e) * m.colourBits, m.colourBits);
      if constexpr (hasP) raw = raw << 1 | pbit[e];
      ep[e][c] = Widen(raw, colourWidth);
    }
  for (int e = 0; e < endpoints; ++e) {
    if constexpr (alphaWidth != 0) {
      uint32_t raw = BitField(v, pos + 3 * endpoints * m.colourBits + e * m.alphaBits, m.alphaBits);
      if constexpr (hasP) raw = raw << 1 | pbit[e];
      ep[e][3] = Widen(raw, alphaWidth);
    } else {
      ep[e][3] = 255;
    }
  }

  // Texel k's index starts k fields in, less one bit for each anchor before
  // it (an anchor's index has one bit fewer).
  const uint8_t* subsetOf = nullptr;
  int anchor1 = 16, anchor2 = 16;
  if constexpr (ns == 2) {
    subsetOf = kBptcPartition2[partition];
    anchor1 = kBptcAnchor2Second[partition];
  } else if constexpr (ns == 3) {
    subsetOf = kBptcPartition3[partition];
    anchor1 = kBptcAnchor3Second[partition];
    anchor2 = kBptcAnchor3Third[partition];
  }
  uint8_t index[16], index2[16];
  for (int k = 0; k < 16; ++k) {
    const int before = (k > 0) + (k > anchor1) + (k > anchor2);
    const int anchor = k == 0 || k == anchor1 || k == anchor2;
    index[k] = static_cast<uint8_t>(BitField(v, indexPos + k * m.indexBits - before, m.indexBits - anchor));
  }
  if constexpr (m.secondIndexBits != 0) {
    for (int k = 0; k < 16; ++k)
      index2[k] = static_cast<uint8_t>(
          BitField(v, index2Pos + k * m.secondIndexBits - (k > 0), m.secondIndexBits - (k == 0 ? 1 : 0)));
  }

  // Every colour a subset can give, once, then each texel looks its colour
  // up: fewer interpolations than texels for most modes, and loops the
  // compiler can run several entries at a time.
  if constexpr (m.secondIndexBits == 0) {
    constexpr int entries = 1 << m.indexBits;
    const uint8_t* w = WeightsFor(m.indexBits);
    uint32_t palette[ns][entries];
    for (int s = 0; s < ns; ++s) {
      const uint8_t* e0 = ep[2 * s];
      const uint8_t* e1 = ep[2 * s + 1];
      for (int i = 0; i < entries; ++i) {
        const uint32_t a = alphaWidth != 0 ? Mix(e0[3], e1[3], w[i]) : 255u;
        palette[s][i] = uint32_t{Mix(e0[0], e1[0], w[i])} | uint32_t{Mix(e0[1], e1[1], w[i])} << 8 |
                        uint32_t{Mix(e0[2], e1[2], w[i])} << 16 | a << 24;
      }
    }
    for (int k = 0; k < 16; ++k) {
      int s = 0;
      if constexpr (ns > 1) s = subsetOf[k];
      std::memcpy(dest + 4 * k, &palette[s][index[k]], 4);  // red first: little-endian bytes
    }
  } else {
    // Separate colour and alpha indices (one subset): the selector says which
    // set serves which, and the rotation which channel trades places with
    // alpha, so each table puts its values in their final bytes.
    const uint8_t* colourIndex = selector ? index2 : index;
    const uint8_t* alphaIndex = selector ? index : index2;
    const int colourEntries = 1 << (selector ? m.secondIndexBits : m.indexBits);
    const int alphaEntries = 1 << (selector ? m.indexBits : m.secondIndexBits);
    const uint8_t* cw = WeightsFor(selector ? m.secondIndexBits : m.indexBits);
    const uint8_t* aw = WeightsFor(selector ? m.indexBits : m.secondIndexBits);
    const int alphaByte = rotation ? rotation - 1 : 3;  // where the alpha value lands
    const uint8_t* e0 = ep[0];
    const uint8_t* e1 = ep[1];
    uint32_t colours[8], alphas[8];
    for (int i = 0; i < colourEntries; ++i) {
      uint8_t c[4] = {Mix(e0[0], e1[0], cw[i]), Mix(e0[1], e1[1], cw[i]), Mix(e0[2], e1[2], cw[i]), 0};
      if (rotation) std::swap(c[3], c[rotation - 1]);
      std::memcpy(&colours[i], c, 4);
    }
    for (int i = 0; i < alphaEntries; ++i) alphas[i] = uint32_t{Mix(e0[3], e1[3], aw[i])} << (8 * alphaByte);
    for (int k = 0; k < 16; ++k) {
      const uint32_t texel = colours[colourIndex[k]] | alphas[alphaIndex[k]];
      std::memcpy(dest + 4 * k, &texel, 4);
    }
  }
}

}  // namespace

bool DecodeBC7Block(const uint8_t* block, uint8_t* dest) {
  if (block[0] == 0) {
    std::memset(dest, 0, 64);
    return false;
  }
  uint64_t lo, hi;
  std::memcpy(&lo, block, 8);  // little-endian words, as the format counts bits
  std::memcpy(&hi, block + 8, 8);
  const Bits128 v = Bits128{hi} << 64 | lo;
  switch (__builtin_ctz(block[0])) {
    case 0:
      DecodeMode<0>(v, dest);
      break;
    case 1:
      DecodeMode<1>(v, dest);
      break;
    case 2:
      DecodeMode<2>(v, dest);
      break;
    case 3:
      DecodeMode<3>(v, dest);
      break;
    case 4:
      DecodeMode<4>(v, dest);
      break;
    case 5:
      DecodeMode<5>(v, dest);
      break;
    case 6:
      DecodeMode<6>(v, dest);
      break;
    default:
      DecodeMode<7>(v, dest);
      break;
  }
  return true;
}
