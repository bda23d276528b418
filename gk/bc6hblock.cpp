/*
 * Decodes one 16-byte BC6H block into sixteen texels of four 16-bit halves each. The mode at the
 * front of the block picks a row of kModes, whose runs say which endpoint field each following bit
 * belongs to, so one loop gathers the scattered fields of every layout. Endpoints stored as
 * offsets are first added to their base, then all are sign-extended if signed and unquantized. The
 * index bits at the block's tail blend a pair of them for each texel, and a last scaling turns the
 * blend into half-float bits.
 */
#include <cstring>

#include "gk/bptc.h"
#include "gk/bptctables.h"

namespace {

// Endpoint fields: the base (w) and the second (x), third (y) and fourth (z)
// endpoints per channel, and the partition number.
enum Field : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, D, kFieldCount };

// count bits of the block go to field bits first..first+count-1, lowest
// first; reversed runs fill the field bits from the top down.
struct Run {
  uint8_t field;
  uint8_t first;
  // A zero count ends the list: entries that a row of kModes leaves out are zero-filled.
  uint8_t count;
  bool reversed;
};

struct BC6HMode {
  uint8_t modeBits;  // 2 or 5
  // Width in bits of a whole base endpoint, and of the other endpoints once their offsets are
  // added.
  uint8_t precision;
  // These widths locate the sign bit of an offset, so they are read only when transformed is set.
  uint8_t deltaBits[3];  // r, g, b of x, y, z
  // When set, x, y and z hold signed offsets from w instead of endpoints.
  bool transformed;
  bool twoRegions;
  // Modes 2 and 10 use all 24 entries and so have no zero count behind them; a reader must stop at
  // the array's end as well.
  Run runs[24];
};

// clang-format off
#define R(f, first, count) {f, first, count, false}
// REV(RW, 10, 6) sends the first bit read to field bit 15 and the sixth to bit 10.
#define REV(f, first, count) {f, first, count, true}

// Modes 1-14, in the layouts of the format definition.
const BC6HMode kModes[14] = {
    {2, 10, {5, 5, 5}, true, true, {R(GY, 4, 1), R(BY, 4, 1), R(BZ, 4, 1), R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10),
                                    R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4), R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4),
                                    R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5),
                                    R(BZ, 3, 1), R(D, 0, 5)}},
    {2, 7, {6, 6, 6}, true, true, {R(GY, 5, 1), R(GZ, 4, 1), R(GZ, 5, 1), R(RW, 0, 7), R(BZ, 0, 1), R(BZ, 1, 1),
                                   R(BY, 4, 1), R(GW, 0, 7), R(BY, 5, 1), R(BZ, 2, 1), R(GY, 4, 1), R(BW, 0, 7),
                                   R(BZ, 3, 1), R(BZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 6),
                                   R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 6), R(RZ, 0, 6), R(D, 0, 5)}},
    {5, 11, {5, 4, 4}, true, true, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 5), R(RW, 10, 1), R(GY, 0, 4),
                                    R(GX, 0, 4), R(GW, 10, 1), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 4), R(BW, 10, 1),
                                    R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1),
                                    R(D, 0, 5)}},
    {5, 11, {4, 5, 4}, true, true, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), R(RW, 10, 1), R(GZ, 4, 1),
                                    R(GY, 0, 4), R(GX, 0, 5), R(GW, 10, 1), R(GZ, 0, 4), R(BX, 0, 4), R(BW, 10, 1),
                                    R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 4), R(BZ, 0, 1), R(BZ, 2, 1), R(RZ, 0, 4),
                                    R(GY, 4, 1), R(BZ, 3, 1), R(D, 0, 5)}},
    {5, 11, {4, 4, 5}, true, true, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), R(RW, 10, 1), R(BY, 4, 1),
                                    R(GY, 0, 4), R(GX, 0, 4), R(GW, 10, 1), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5),
                                    R(BW, 10, 1), R(BY, 0, 4), R(RY, 0, 4), R(BZ, 1, 1), R(BZ, 2, 1), R(RZ, 0, 4),
                                    R(BZ, 4, 1), R(BZ, 3, 1), R(D, 0, 5)}},
    {5, 9, {5, 5, 5}, true, true, {R(RW, 0, 9), R(BY, 4, 1), R(GW, 0, 9), R(GY, 4, 1), R(BW, 0, 9), R(BZ, 4, 1),
                                   R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4), R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4),
                                   R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5),
                                   R(BZ, 3, 1), R(D, 0, 5)}},
    {5, 8, {6, 5, 5}, true, true, {R(RW, 0, 8), R(GZ, 4, 1), R(BY, 4, 1), R(GW, 0, 8), R(BZ, 2, 1), R(GY, 4, 1),
                                   R(BW, 0, 8), R(BZ, 3, 1), R(BZ, 4, 1), R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 5),
                                   R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 6),
                                   R(RZ, 0, 6), R(D, 0, 5)}},
    {5, 8, {5, 6, 5}, true, true, {R(RW, 0, 8), R(BZ, 0, 1), R(BY, 4, 1), R(GW, 0, 8), R(GY, 5, 1), R(GY, 4, 1),
                                   R(BW, 0, 8), R(GZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4),
                                   R(GX, 0, 6), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5),
                                   R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1), R(D, 0, 5)}},
    {5, 8, {5, 5, 6}, true, true, {R(RW, 0, 8), R(BZ, 1, 1), R(BY, 4, 1), R(GW, 0, 8), R(BY, 5, 1), R(GY, 4, 1),
                                   R(BW, 0, 8), R(BZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4),
                                   R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 5),
                                   R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1), R(D, 0, 5)}},
    {5, 6, {6, 6, 6}, false, true, {R(RW, 0, 6), R(GZ, 4, 1), R(BZ, 0, 1), R(BZ, 1, 1), R(BY, 4, 1), R(GW, 0, 6),
                                    R(GY, 5, 1), R(BY, 5, 1), R(BZ, 2, 1), R(GY, 4, 1), R(BW, 0, 6), R(GZ, 5, 1),
                                    R(BZ, 3, 1), R(BZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 6),
                                    R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 6), R(RZ, 0, 6), R(D, 0, 5)}},
    {5, 10, {10, 10, 10}, false, false, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 10), R(GX, 0, 10),
                                         R(BX, 0, 10)}},
    {5, 11, {9, 9, 9}, true, false, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 9), R(RW, 10, 1),
                                     R(GX, 0, 9), R(GW, 10, 1), R(BX, 0, 9), R(BW, 10, 1)}},
    {5, 12, {8, 8, 8}, true, false, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 8), REV(RW, 10, 2),
                                     R(GX, 0, 8), REV(GW, 10, 2), R(BX, 0, 8), REV(BW, 10, 2)}},
    {5, 16, {4, 4, 4}, true, false, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), REV(RW, 10, 6),
                                     R(GX, 0, 4), REV(GW, 10, 6), R(BX, 0, 4), REV(BW, 10, 6)}},
};

#undef R
#undef REV
// clang-format on

// The mode (0-based into kModes) of a mode field value, or -1 when reserved.
int ModeOf(const BptcBits& bits) {
  // Low bits 0 and 1 are complete two-bit modes. With 2 or 3 there, the mode field is five bits
  // long, which is why every case below ends in binary 10 or 11.
  const uint32_t low = bits.Peek(0, 2);
  if (low < 2) return static_cast<int>(low);
  switch (bits.Peek(0, 5)) {
    case 0x02:
      return 2;
    case 0x06:
      return 3;
    case 0x0A:
      return 4;
    case 0x0E:
      return 5;
    case 0x12:
      return 6;
    case 0x16:
      return 7;
    case 0x1A:
      return 8;
    case 0x1E:
      return 9;
    case 0x03:
      return 10;
    case 0x07:
      return 11;
    case 0x0B:
      return 12;
    case 0x0F:
      return 13;
    // Only 0x13, 0x17, 0x1B and 0x1F get here.
    default:
      return -1;
  }
}

// Flipping the sign bit and subtracting it again carries it upwards: for 5 bits, 31 becomes 15 -
// 16 = -1, while 15 becomes 31 - 16 = 15. Bits of v above the given width must be clear.
inline int32_t SignExtend(uint32_t v, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((v ^ sign) - sign);
}

// Spreads a prec-bit endpoint over the 16-bit range in which the blending is done. Values of 16
// bits already fill it and pass through, which also keeps the shift by 15 within 32 bits.
int32_t Unquantize(int32_t v, int prec, bool isSigned) {
  if (!isSigned) {
    if (prec >= 16) return v;
    if (v == 0) return 0;
    // Zero and the maximum are mapped exactly, as the formula below would miss both ends; at 10
    // bits it takes 512 to 32800.
    if (v == (1 << prec) - 1) return 0xFFFF;
    return ((v << 15) + 0x4000) >> (prec - 1);
  }
  if (prec >= 16) return v;
  const bool negative = v < 0;
  // The signed case scales the magnitude and puts the sign back afterwards, so v and -v give
  // opposite results. At 10 bits, both -511 and -512 become -32767.
  int32_t m = negative ? -v : v;
  int32_t u;
  if (m == 0)
    u = 0;
  else if (m >= (1 << (prec - 1)) - 1)
    u = 0x7FFF;
  else
    u = ((m << 15) + 0x4000) >> (prec - 1);
  return negative ? -u : u;
}

// Scales a blended value so that its integer result is the bit pattern of a half. Unsigned 65535
// gives 31743, which is 0x7BFF, the largest finite half.
uint16_t FinishHalf(int32_t x, bool isSigned) {
  if (!isSigned) return static_cast<uint16_t>((x * 31) / 64);
  if (x >= 0) return static_cast<uint16_t>((x * 31) >> 5);
  // A half keeps its sign apart from its magnitude, so a negative value is negated, scaled and
  // given the top bit: -32 becomes 0x801F.
  return static_cast<uint16_t>(0x8000 | (((-x) * 31) >> 5));
}

}  // namespace

// Needs 16 readable bytes at block and 128 writable bytes at dest, where the rows lie back to
// back. Returns false for a reserved mode, with dest still filled.
bool DecodeBC6HBlock(const uint8_t* block, bool isSigned, uint8_t* dest) {
  BptcBits bits(block);
  const int modeIndex = ModeOf(bits);
  if (modeIndex < 0) {
    std::memset(dest, 0, 128);
    return false;
  }
  const BC6HMode& m = kModes[modeIndex];
  // The runs only OR bits in, and some modes leave fields without a run, so everything must start
  // at zero.
  uint32_t field[kFieldCount] = {};
  bits.SetPosition(m.modeBits);
  for (const Run& run : m.runs) {
    if (run.count == 0) break;
    for (int i = 0; i < run.count; ++i) {
      const int bit = run.reversed ? run.first + run.count - 1 - i : run.first + i;
      field[run.field] |= bits.Read(1) << bit;
    }
  }

  const int prec = m.precision;
  const uint32_t mask = prec >= 32 ? ~0u : (1u << prec) - 1;
  const int endpoints = m.twoRegions ? 4 : 2;
  int32_t ep[4][3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = field[RW + c];
    const uint32_t others[3] = {field[RX + c], field[RY + c], field[RZ + c]};
    ep[0][c] = static_cast<int32_t>(w);
    for (int e = 1; e < endpoints; ++e) {
      uint32_t v = others[e - 1];
      // The sum wraps within the precision: at 10 bits, a base of 1020 with an offset of 8 gives
      // 1028 & 1023 = 4. This has to happen on the quantized values, before the loop below widens
      // them.
      if (m.transformed) v = (w + static_cast<uint32_t>(SignExtend(v, m.deltaBits[c]))) & mask;
      ep[e][c] = static_cast<int32_t>(v);
    }
    for (int e = 0; e < endpoints; ++e) {
      // Sign extension waits until here because the masked sum above is again a plain prec-bit
      // field.
      if (isSigned) ep[e][c] = SignExtend(static_cast<uint32_t>(ep[e][c]), prec);
      ep[e][c] = Unquantize(ep[e][c], prec, isSigned);
    }
  }

  const int partition = static_cast<int>(field[D]);
  const int indexBits = m.twoRegions ? 3 : 4;
  const uint8_t* weights = m.twoRegions ? kBptcWeights3 : kBptcWeights4;
  // One-region modes have a single anchor, texel 0; -1 matches no texel.
  const int anchor1 = m.twoRegions ? kBptcAnchor2Second[partition] : -1;
  // The indices end exactly at bit 128: 82 + 16 * 3 - 2 anchor bits, or 65 + 16 * 4 - 1.
  bits.SetPosition(m.twoRegions ? 82 : 65);
  for (int k = 0; k < 16; ++k) {
    const bool anchor = k == 0 || k == anchor1;
    // An anchor's top index bit is not stored and counts as zero. Reading it at full width would
    // shift the indices of all later texels.
    const int index = static_cast<int>(bits.Read(indexBits - (anchor ? 1 : 0)));
    // Region 0 blends endpoints 0 and 1, region 1 endpoints 2 and 3.
    const int s = m.twoRegions ? kBptcPartition2[partition][k] : 0;
    const int w = weights[index];
    uint16_t out[4];
    for (int c = 0; c < 3; ++c) {
      // The weights are in 64ths and 32 rounds: endpoints 1000 and 2000 with weight 9 give 73032
      // >> 6 = 1141.
      const int32_t x = (ep[2 * s][c] * (64 - w) + ep[2 * s + 1][c] * w + 32) >> 6;
      out[c] = FinishHalf(x, isSigned);
    }
    // The block carries no fourth channel; its half is written as zero.
    out[3] = 0;
    std::memcpy(dest + 8 * k, out, 8);
  }
  return true;
}
