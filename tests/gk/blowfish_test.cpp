// Compiled on its own: its helpers share names with other tests of the folder.
#include "gk/blowfish.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gk/blowfishtables.h"
#include "tests/support/hex.h"

namespace {

// A second cipher written straight from the algorithm's description, with
// tables rebuilt from the counter stream through OpenSSL's SHA-256, to check
// the engine's tables, key schedule and block functions against.
struct Scratch {
  std::array<uint32_t, 18> P;
  std::array<uint32_t, 1024> S;  // S0..S3

  // Each digest of the label plus a four-byte counter, low byte first, yields eight words. The
  // 1042 words needed for both tables therefore take 131 digests, with the last one used only in
  // part.
  static std::vector<uint32_t> StreamWords(size_t count) {
    const std::string label = "Kessaran Online cipher tables";
    std::vector<uint32_t> words;
    for (uint32_t n = 0; words.size() < count; ++n) {
      std::string msg = label;
      for (int i = 0; i < 4; ++i) msg.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
      unsigned char d[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), d);
      // The cast on the top byte keeps a value of 128 or more from being shifted into the sign bit
      // of an int.
      for (int i = 0; i < 32 && words.size() < count; i += 4)
        words.push_back(d[i] | d[i + 1] << 8 | d[i + 2] << 16 | uint32_t(d[i + 3]) << 24);
    }
    return words;
  }

  // The lowest byte picks from the first box, whereas standard Blowfish uses the highest byte
  // there, so published test vectors do not apply. For x = 0x04030201 the entries are S[1],
  // S[258], S[515] and S[772]. The sums wrap modulo 2^32.
  uint32_t F(uint32_t x) const {
    uint32_t b0 = x % 256, b1 = (x / 256) % 256, b2 = (x / 65536) % 256, b3 = x / 16777216;
    return ((S[b0] + S[256 + b1]) ^ S[512 + b2]) + S[768 + b3];
  }

  void Encipher(uint32_t& L, uint32_t& R) const {
    for (int i = 0; i <= 15; ++i) {
      L ^= P[i];
      R ^= F(L);
      // The halves are not swapped after the last round, so P[16] and P[17] go straight onto R and
      // L.
      if (i != 15) std::swap(L, R);
    }
    R ^= P[16];
    L ^= P[17];
  }

  // Runs the same rounds with the subkeys in reverse order, which undoes Encipher without needing
  // an inverse of F.
  void Decipher(uint32_t& L, uint32_t& R) const {
    for (int i = 17; i >= 2; --i) {
      L ^= P[i];
      R ^= F(L);
      if (i != 2) std::swap(L, R);
    }
    R ^= P[1];
    L ^= P[0];
  }

  explicit Scratch(const uint8_t key[8]) {
    std::vector<uint32_t> w = StreamWords(18 + 1024);
    std::copy(w.begin(), w.begin() + 18, P.begin());
    std::copy(w.begin() + 18, w.end(), S.begin());
    // Both key halves are read low byte first: kKeyB gives K0 = 0x7F8000FF and K1 = 0xAA55FE01.
    uint32_t K0 = key[0] | key[1] << 8 | key[2] << 16 | uint32_t(key[3]) << 24;
    uint32_t K1 = key[4] | key[5] << 8 | key[6] << 16 | uint32_t(key[7]) << 24;
    for (int i = 0; i < 18; ++i) P[i] ^= (i % 2 == 0) ? K0 : K1;
    uint32_t L = 0, R = 0;
    // One block, starting at zero, is enciphered again and again, and its output replaces the
    // tables that the next call reads. P must therefore be finished before S, and the block must
    // not be reset between the two loops. That makes 9 + 512 = 521 calls.
    for (int i = 0; i < 18; i += 2) {
      Encipher(L, R);
      P[i] = L;
      P[i + 1] = R;
    }
    for (int i = 0; i < 1024; i += 2) {
      Encipher(L, R);
      S[i] = L;
      S[i + 1] = R;
    }
  }

  // Works on a copy and leaves a tail shorter than eight bytes unchanged, unlike the engine, which
  // rounds the length up.
  std::vector<uint8_t> Run(std::vector<uint8_t> data, bool encipher) const {
    for (size_t off = 0; off + 8 <= data.size(); off += 8) {
      uint32_t L, R;
      std::memcpy(&L, &data[off], 4);  // little-endian host
      std::memcpy(&R, &data[off + 4], 4);
      encipher ? Encipher(L, R) : Decipher(L, R);
      std::memcpy(&data[off], &L, 4);
      std::memcpy(&data[off + 4], &R, 4);
    }
    return data;
  }
};

const uint8_t kKeyA[8] = {'Q', 'X', 'Z', 'e', 'M', 'o', '4', 't'};
// Several bytes have the top bit set, so a key schedule that sign-extends them would give
// different subkeys.
const uint8_t kKeyB[8] = {0xFF, 0x00, 0x80, 0x7F, 0x01, 0xFE, 0x55, 0xAA};

using kestest::Hex;

// The explicit length keeps zero bytes inside the literal.
std::vector<uint8_t> Bytes(const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); }

BlowfishContext Keyed(const uint8_t key[8]) {
  BlowfishContext ctx;
  // Filling the context with a nonzero pattern first shows up any compared field that
  // BlowfishSetKey fails to set.
  std::memset(&ctx, 0xCD, sizeof ctx);
  EXPECT_EQ(BlowfishSetKey(&ctx, key), 1);
  EXPECT_EQ(ctx.keyed, 1);
  return ctx;
}

TEST(Blowfish, TablesAreTheCommittedCounterStream) {
  std::vector<uint32_t> w = Scratch::StreamWords(18 + 1024);
  EXPECT_EQ(std::vector<uint32_t>(kBlowfishInitialP, kBlowfishInitialP + 18),
            std::vector<uint32_t>(w.begin(), w.begin() + 18));
  EXPECT_EQ(std::vector<uint32_t>(kBlowfishInitialS, kBlowfishInitialS + 1024),
            std::vector<uint32_t>(w.begin() + 18, w.end()));
}

TEST(Blowfish, MatchesScratchImplementationAndFrozenVectors) {
  // The frozen texts catch a change that alters the engine and Scratch in the same way, which
  // comparing the two alone would miss.
  struct Case {
    const uint8_t* key;
    const char* cipherText;  // of "Kessaran Online!" then eight zero bytes
  } cases[] = {
      {kKeyA, "74eaee1eaa44fc31c7fdc7b483eff52913264953da1b9fa4"},
      {kKeyB, "fb06ed79e40d877a69a4a8ade55c5fb8b82468b3c243b307"},
  };
  std::vector<uint8_t> plain = Bytes("Kessaran Online!\0\0\0\0\0\0\0\0", 24);
  for (const Case& c : cases) {
    BlowfishContext ctx = Keyed(c.key);
    Scratch ref(c.key);
    EXPECT_EQ(std::vector<uint32_t>(ctx.P, ctx.P + 18), std::vector<uint32_t>(ref.P.begin(), ref.P.end()));
    // The four boxes lie end to end, so they compare as one run of 1024 words.
    EXPECT_EQ(std::vector<uint32_t>(&ctx.S[0][0], &ctx.S[0][0] + 1024),
              std::vector<uint32_t>(ref.S.begin(), ref.S.end()));

    std::vector<uint8_t> buf = plain;
    EXPECT_EQ(BlowfishEncrypt(&ctx, buf.data(), buf.size()), 24u);
    EXPECT_EQ(buf, ref.Run(plain, true));
    EXPECT_EQ(Hex(buf), c.cipherText);
    // This has to come before BlowfishDecrypt, which works in place and would leave no cipher text
    // to check.
    EXPECT_EQ(ref.Run(buf, false), plain);
    EXPECT_EQ(BlowfishDecrypt(&ctx, buf.data(), buf.size()), 24u);
    EXPECT_EQ(buf, plain);
  }
}

TEST(Blowfish, LengthsRoundUpToWholeBlocks) {
  BlowfishContext ctx = Keyed(kKeyA);
  std::vector<uint8_t> empty = {0xAB};
  EXPECT_EQ(BlowfishEncrypt(&ctx, empty.data(), 0), 0u);
  EXPECT_EQ(BlowfishDecrypt(&ctx, empty.data(), 0), 0u);
  EXPECT_EQ(empty[0], 0xAB);

  // 13 bytes of data in a 16-byte buffer: both blocks are enciphered.
  std::vector<uint8_t> buf = Bytes("thirteen char\x01\x02\x03", 16);
  const std::vector<uint8_t> original = buf;
  // A length of 13 returns 16 and changes bytes 13 to 15 as well, so a caller's buffer must have
  // room up to the next multiple of eight.
  EXPECT_EQ(BlowfishEncrypt(&ctx, buf.data(), 13), 16u);
  EXPECT_NE(std::vector<uint8_t>(buf.begin() + 8, buf.end()),
            std::vector<uint8_t>(original.begin() + 8, original.end()));
  EXPECT_EQ(BlowfishDecrypt(&ctx, buf.data(), 16), 16u);
  EXPECT_EQ(buf, original);
}

TEST(Blowfish, EncipherThenDecipherIsTheIdentity) {
  const uint32_t seed = 77;
  // The fixed seed gives the same keys and data on every run, so a reported round can be
  // reproduced. Buffers span 1 to 64 blocks.
  std::mt19937 gen(seed);
  for (int round = 0; round < 50; ++round) {
    uint8_t key[8];
    for (uint8_t& k : key) k = static_cast<uint8_t>(gen());
    BlowfishContext ctx = Keyed(key);
    std::vector<uint8_t> buf(8 * (1 + gen() % 64));
    for (uint8_t& b : buf) b = static_cast<uint8_t>(gen());
    const std::vector<uint8_t> original = buf;
    BlowfishEncrypt(&ctx, buf.data(), buf.size());
    ASSERT_NE(buf, original) << "seed " << seed << " round " << round;
    BlowfishDecrypt(&ctx, buf.data(), buf.size());
    ASSERT_EQ(buf, original) << "seed " << seed << " round " << round;
  }
}

// Blocks are enciphered each on its own: equal plain blocks give equal cipher blocks.
TEST(Blowfish, BlocksAreIndependent) {
  BlowfishContext ctx = Keyed(kKeyB);
  std::vector<uint8_t> buf = Bytes("samebut.samebut.", 16);
  BlowfishEncrypt(&ctx, buf.data(), buf.size());
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 8, buf.begin() + 8));
}

// Keys differing only in bytes 4 to 7 touch only the odd subkeys before the
// schedule runs, yet every subkey and box entry after it.
TEST(Blowfish, KeyHalfChangesEveryTableEntry) {
  uint8_t other[8];
  std::memcpy(other, kKeyA, 8);
  // Byte 6 lands in bits 16 to 23 of K1, so this flips bit 16 of the odd subkeys. The first
  // encipherment already uses all 18 subkeys, which is how the change reaches P[0] too.
  other[6] ^= 0x01;
  BlowfishContext a = Keyed(kKeyA), b = Keyed(other);
  for (int i = 0; i < 18; ++i) EXPECT_NE(a.P[i], b.P[i]) << "P[" << i << "]";
  int sameBoxEntries = 0;
  for (int i = 0; i < 1024; ++i) sameBoxEntries += (&a.S[0][0])[i] == (&b.S[0][0])[i];
  // Two unrelated words could match by chance, but with fixed keys the count is the same on every
  // run.
  EXPECT_EQ(sameBoxEntries, 0);
}

TEST(Blowfish, DefaultKeyIsTheArchiveKey) {
  // The string comparison also requires a terminating zero right after the eighth character.
  EXPECT_EQ(std::string(kBlowfishDefaultKey), "QXZeMo4t");
  // Ties the default key to kKeyA, so the frozen cipher text above covers it as well.
  EXPECT_EQ(std::memcmp(kBlowfishDefaultKey, kKeyA, 8), 0);
}

}  // namespace
