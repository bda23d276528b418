#pragma once
// The quantised values' steps and their decoding, shared by the stream's
// quantised writers and readers (wgafnet/encbuf_quantize.cpp) and the field
// coders (wgafnet/fieldcoder.h), so that a sender's copy of a value is bit
// for bit what any receiver decodes. Only for those.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace encbuf_detail {

// The square root of a sum of squares, as std::sqrt gives it (the
// processor's correctly rounded one) but without the library call that
// std::sqrt keeps for a negative argument, which a sum of squares never is.
inline float RootOfSquares(float f) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(f)));
#else
  return std::sqrt(f);
#endif
}

// 1 / 2^bits exactly, for bits 0-24: a division by a power of two is a
// multiplication by its inverse, bit for bit.
inline float InversePowerOfTwo(int bits) { return std::bit_cast<float>(static_cast<uint32_t>(127 - bits) << 23); }

// Float to integer as the processor's truncating conversion does it: NaN and
// values out of range give INT32_MIN rather than undefined behaviour.
inline int32_t Truncate(float f) {
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Bit counts come from scripts too; these ranges keep every shift defined.
inline int MantissaBits(int k) { return std::clamp(k, 0, 24); }
inline int StepBits(int d) { return std::clamp(d, 1, 24); }

// A float cut to k mantissa bits: e is the exponent, v the rounded field.
struct TruncatedFloat {
  uint32_t e;
  uint32_t v;
  int k;
  bool signedLayout;

  TruncatedFloat(float value, int bits, bool isSigned) : k(MantissaBits(bits)), signedLayout(isSigned) {
    uint32_t b = std::bit_cast<uint32_t>(value);
    e = (b >> 23) & 0xFF;
    const uint32_t m = b & 0x7FFFFF;
    // The sign at bit 23 and the 23 mantissa bits, rounded to the top k bits
    // of the 24; or the 23 mantissa bits alone rounded to their top k.
    const uint32_t sign = signedLayout ? (b >> 31) << 23 : 0;
    const int low = (signedLayout ? 24 : 23) - k;
    const uint32_t kept = low > 0 ? ~((1u << low) - 1) : ~0u;
    v = ((sign | m) + (low > 0 ? 1u << (low - 1) : 0)) & kept;
    if ((v & ~0x7FFFFFu) != sign) {
      // Rounding carried out of the mantissa (a value just below a power of
      // two): that power is the next exponent with a zero mantissa, which
      // every reader decodes as such. Dropping the carry would send half the
      // value (in the signed layout with its sign turned). At the largest
      // exponent (and for infinities and NaNs) the mantissa is cut instead:
      // the value stays the largest the field holds rather than becoming
      // infinite or wrapping to zero.
      if (e < 0xFE) {
        ++e;
        v = sign & kept;
      } else {
        v = (sign | m) & kept;
      }
    }
  }

  // The bytes after the exponent, in order.
  int Parts(uint32_t* out) const {
    int n = 0;
    if (signedLayout) {
      out[n++] = (v >> 16) & 0xFF;
      if (k > 8) out[n++] = (v >> 8) & 0xFF;
      if (k > 16) out[n++] = v & 0xFF;
    } else {
      out[n++] = (v >> 15) & 0xFF;
      if (k > 8) out[n++] = (v >> 7) & 0xFF;
      if (k > 16) out[n++] = v & 0x7F;
    }
    return n;
  }

  // What a reader decodes.
  float Value() const {
    uint32_t bits = e << 23 | (v & 0x7FFFFF);
    if (signedLayout) bits |= ((v >> 23) & 1) << 31;
    return std::bit_cast<float>(bits);
  }
};

// The two steps of a unit vector's direction and its three sign bits.
struct UnitSteps {
  uint32_t u, v;  // as sent: the low 8 bits
  bool sx, sy, sz;

  UnitSteps(float x, float y, float z, int stepBits) : sx(std::signbit(x)), sy(std::signbit(y)), sz(std::signbit(z)) {
    int32_t steps = int32_t{1} << StepBits(stepBits);
    float e = static_cast<float>(steps);
    float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    float g = e / (ax + ay + az);
    float h = g * ax + g * ay;
    float fu, fv;
    if (ax < ay) {
      fu = 2 * g * ax;
      fv = h;
    } else {
      fu = h;
      fv = 2 * g * ay;
    }
    int32_t iu = Truncate(fu), iv = Truncate(fv);
    if (iu == steps) iu = steps - 1;
    if (iv == steps) iv = steps - 1;
    u = static_cast<uint32_t>(iu) & 0xFF;
    v = static_cast<uint32_t>(iv) & 0xFF;
  }
  UnitSteps(uint32_t u_, uint32_t v_, bool x, bool y, bool z) : u(u_), v(v_), sx(x), sy(y), sz(z) {}

  [[gnu::always_inline]] void Decode(int stepBits, float& x, float& y, float& z) const {
    const float inverse = InversePowerOfTwo(StepBits(stepBits));
    float p = static_cast<float>(u) * inverse, q = static_cast<float>(v) * inverse;
    float dx, dy;
    if (q > p) {
      dx = p / 2;
      dy = q - p / 2;
    } else {
      dy = q / 2;
      dx = p - q / 2;
    }
    float dz = 1 - dx - dy;
    float n = RootOfSquares(dx * dx + dy * dy + dz * dz);
    x = sx ? -(dx / n) : dx / n;
    y = sy ? -(dy / n) : dy / n;
    z = sz ? -(dz / n) : dz / n;
  }
};

// A quaternion's three steps, as the reader keeps them, and its four signs.
struct QuatSteps {
  uint32_t b[3];  // as sent
  bool s[4];

  QuatSteps(float x, float y, float z, float w, int stepBits)
      : s{std::signbit(x), std::signbit(y), std::signbit(z), std::signbit(w)} {
    float f = static_cast<float>((int32_t{1} << StepBits(stepBits)) - 1);
    float g = f / (std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(w));
    b[0] = static_cast<uint32_t>(Truncate(g * std::fabs(x))) & 0xFF;
    b[1] = static_cast<uint32_t>(Truncate(g * std::fabs(y))) & 0xFF;
    b[2] = static_cast<uint32_t>(Truncate(g * std::fabs(z))) & 0xFF;
  }
  QuatSteps() = default;

  // Only the low 7 bits of each step are read back, so with more than 7 step
  // bits a large component does not survive; the sender sees what the
  // receiver will.
  [[gnu::always_inline]] void Decode(int stepBits, float& x, float& y, float& z, float& w) const {
    float f = static_cast<float>((int32_t{1} << StepBits(stepBits)) - 1);
    float q[4];
    for (int i = 0; i < 3; ++i) q[i] = static_cast<float>(b[i] & 0x7F) / f;
    q[3] = 1 - q[0] - q[1] - q[2];
    float n = RootOfSquares(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) q[i] = s[i] ? -(q[i] / n) : q[i] / n;
    x = q[0];
    y = q[1];
    z = q[2];
    w = q[3];
  }
};

// A vector's length and the direction that goes with it.
struct VectorParts {
  float length, dx, dy, dz;
  VectorParts(float x, float y, float z) : length(std::sqrt(x * x + y * y + z * z)), dx(x), dy(y), dz(z) {
    if (length != 0 || std::isnan(length)) {
      dx /= length;
      dy /= length;
      dz /= length;
    }
  }
};

// The float a truncated float's coded bytes give (x3 and x4 are 0 when
// fewer mantissa bits were sent).
inline float TruncatedFromCodes(uint8_t e, uint8_t x2, uint8_t x3, uint8_t x4, bool signedLayout) {
  uint32_t bits = uint32_t{e} << 23;
  if (signedLayout)
    bits |= (uint32_t{x2} & 0x7F) << 16 | (uint32_t{x2} >> 7) << 31 | uint32_t{x3} << 8 | x4;
  else
    bits |= uint32_t{x2} << 15 | uint32_t{x3} << 7 | (x4 & 0x7Fu);
  return std::bit_cast<float>(bits);
}

}  // namespace encbuf_detail
