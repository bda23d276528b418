// SHA-1 and SHA-256 blocks on the processor's SHA instructions. The state
// lives in the register order the instructions want (SHA-1: A B C D reversed
// and E apart; SHA-256: A B E F and C D G H), converted on the way in and out.
#include <cpuid.h>
#include <immintrin.h>

#include <utility>

#include "gk/shablocks.h"

#define KES_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

bool ShaInstructionsAvailable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b >> 29) & 1;
  return ssse3 && sse41 && sha;
}

namespace {

// Four rounds of SHA-1, group g of 20, with the message words of the group
// in m[g % 4]; the schedule of later groups is advanced as far as this one
// allows. e[g % 2] enters the rounds, e[(g + 1) % 2] keeps A for the next.
template <int g>
KES_SHA_TARGET inline void Sha1Group(__m128i& abcd, __m128i e[2], __m128i m[4]) {
  constexpr int f = g / 5;
  __m128i& in = e[g % 2];
  if constexpr (g == 0) {
    in = _mm_add_epi32(in, m[0]);
  } else {
    in = _mm_sha1nexte_epu32(in, m[g % 4]);
  }
  e[(g + 1) % 2] = abcd;
  if constexpr (g >= 3 && g <= 18) m[(g + 1) % 4] = _mm_sha1msg2_epu32(m[(g + 1) % 4], m[g % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, in, f);
  if constexpr (g >= 1 && g <= 16) m[(g + 3) % 4] = _mm_sha1msg1_epu32(m[(g + 3) % 4], m[g % 4]);
  if constexpr (g >= 2 && g <= 17) m[(g + 2) % 4] = _mm_xor_si128(m[(g + 2) % 4], m[g % 4]);
}

template <int... g>
KES_SHA_TARGET inline void Sha1Groups(__m128i& abcd, __m128i e[2], __m128i m[4], std::integer_sequence<int, g...>) {
  (Sha1Group<g>(abcd, e, m), ...);
}

alignas(16) constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Four rounds of SHA-256, group g of 16, message words in m[g % 4].
template <int g>
KES_SHA_TARGET inline void Sha256Group(__m128i& abef, __m128i& cdgh, __m128i m[4]) {
  __m128i msg = _mm_add_epi32(m[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
  if constexpr (g >= 3 && g <= 14) {
    const __m128i t = _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4);
    m[(g + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(g + 1) % 4], t), m[g % 4]);
  }
  msg = _mm_shuffle_epi32(msg, 0x0E);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
  if constexpr (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
}

template <int... g>
KES_SHA_TARGET inline void Sha256Groups(__m128i& abef, __m128i& cdgh, __m128i m[4], std::integer_sequence<int, g...>) {
  (Sha256Group<g>(abef, cdgh, m), ...);
}

}  // namespace

KES_SHA_TARGET void Sha1BlocksHardware(uint32_t H[5], const uint8_t* blocks, size_t count) {
  const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);  // whole block word order
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(H[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abcdSaved = abcd, eSaved = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), swap);
    __m128i e[2] = {e0, _mm_setzero_si128()};
    Sha1Groups(abcd, e, m, std::make_integer_sequence<int, 20>());
    e0 = _mm_sha1nexte_epu32(e[0], eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), _mm_shuffle_epi32(abcd, 0x1B));
  H[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

KES_SHA_TARGET void Sha256BlocksHardware(uint32_t H[8], const uint8_t* blocks, size_t count) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);            // each word's bytes
  __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H)), 0xB1);  // C D A B
  __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(H + 4)), 0x1B);  // H G F E
  __m128i abef = _mm_alignr_epi8(t, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, t, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    const __m128i abefSaved = abef, cdghSaved = cdgh;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), swap);
    Sha256Groups(abef, cdgh, m, std::make_integer_sequence<int, 16>());
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }
  t = _mm_shuffle_epi32(abef, 0x1B);      // F E B A
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);   // D C H G
  abef = _mm_blend_epi16(t, cdgh, 0xF0);  // D C B A
  cdgh = _mm_alignr_epi8(cdgh, t, 8);     // H G F E
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(H + 4), cdgh);
}
