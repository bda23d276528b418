// OpenSSL's low-level context is used once, to stand at a message length
// beyond 4 GiB without hashing that much.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gk/sha1.h"
#include "gk/sha256.h"
#include "gk/shablocks.h"
#include "tests/support/hex.h"

namespace {

using kestest::Hex;

// Feeds data in pieces of `piece` bytes (all at once when 0).
template <typename Context, size_t kSize, typename Init, typename Update, typename Final>
std::string Digest(const std::string& data, size_t piece, Init init, Update update, Final final) {
  // Init, update and final are passed in, so one loop serves both hashes. The context starts
  // uninitialised and relies on init to set every field that is used.
  Context ctx;
  init(&ctx);
  // Adding one keeps the step above zero for empty data, though the loop then makes no update call
  // and the digest comes from init and final alone.
  if (piece == 0) piece = data.size() + 1;
  for (size_t off = 0; off < data.size(); off += piece)
    update(&ctx, data.data() + off, std::min(piece, data.size() - off));
  uint8_t d[kSize];
  final(&ctx, d);
  return Hex(d, sizeof d);
}

std::string Sha256Hex(const std::string& data, size_t piece = 0) {
  return Digest<Sha256Context, kSha256DigestSize>(data, piece, Sha256Init, Sha256Update, Sha256Final);
}

std::string Sha1Hex(const std::string& data, size_t piece = 0) {
  // Sha1Final takes the digest first and the context second, the reverse of Sha256Final, so the
  // lambda swaps them to fit Digest.
  return Digest<Sha1Context, kSha1DigestSize>(data, piece, Sha1Init, Sha1Update,
                                              [](Sha1Context* c, uint8_t* d) { Sha1Final(d, c); });
}

// The expected value comes from OpenSSL's one-shot call, which shares no code or splitting with
// the functions under test.
std::string OracleSha256(const std::string& data) {
  uint8_t d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return Hex(d, sizeof d);
}

std::string OracleSha1(const std::string& data) {
  uint8_t d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return Hex(d, sizeof d);
}

std::string Pattern(size_t n, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing message can be rebuilt
  // from its length and seed on any platform.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Fixed digests tie the results to known values without going through OpenSSL. The third message
// is 56 bytes, so its padding spills into a second block; the million letters are exactly 15625
// blocks, so the padding there fills a block of its own.
TEST(Sha, StandardVectors) {
  struct Case {
    std::string message;
    const char* sha1;
    const char* sha256;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha1Hex(c.message), c.sha1) << "length " << c.message.size();
    EXPECT_EQ(Sha256Hex(c.message), c.sha256) << "length " << c.message.size();
  }
}

// Piece sizes around the block size, and message lengths around the point
// where the padding needs a second block (55 fits, 56 does not).
TEST(Sha, PiecesAndPaddingBoundariesMatchOracle) {
  // 119 and 120 repeat the 55 and 56 boundary one block later (64 + 55 and 64 + 56), when a full
  // block has already been compressed.
  const size_t lengths[] = {1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000};
  // Pieces of 1 and 63 make blocks build up across calls, 64 hands over whole blocks, and 65
  // leaves a growing remainder; 0 sends the message in one call.
  const size_t pieces[] = {0, 1, 63, 64, 65};
  for (size_t n : lengths) {
    std::string m = Pattern(n, static_cast<uint32_t>(n));
    std::string want1 = OracleSha1(m), want256 = OracleSha256(m);
    for (size_t piece : pieces) {
      EXPECT_EQ(Sha1Hex(m, piece), want1) << "length " << n << " piece " << piece;
      EXPECT_EQ(Sha256Hex(m, piece), want256) << "length " << n << " piece " << piece;
    }
  }
}

TEST(Sha, RandomLengthsAndSplitsMatchOracle) {
  // A constant seed makes the 300 rounds the same on every run. The draws for length, content and
  // piece are separate statements, so their order is fixed as well.
  const uint32_t seed = 20240611;
  std::mt19937 gen(seed);
  for (int round = 0; round < 300; ++round) {
    size_t n = gen() % 3000;
    std::string m = Pattern(n, gen());
    // The 1 added keeps the piece from being 0, which Digest would take as the whole message; the
    // range is 1 to 200 bytes.
    size_t piece = 1 + gen() % 200;
    ASSERT_EQ(Sha1Hex(m, piece), OracleSha1(m)) << "seed " << seed << " round " << round;
    ASSERT_EQ(Sha256Hex(m, piece), OracleSha256(m)) << "seed " << seed << " round " << round;
  }
}

TEST(Sha, Sha1FinalClearsTheContext) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  Sha1Update(&ctx, "some secret", 11);
  uint8_t d[kSha1DigestSize];
  Sha1Final(d, &ctx);
  // The context is read as raw bytes, so the check covers every field, the buffered message and
  // the chaining state included, and any padding between fields.
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
}

// A message that has passed 4 GiB still gets the standard digest: our context
// and OpenSSL's are both set as if 4 GiB + 64 bytes of one block had been hashed.
TEST(Sha, LengthBeyondFourGiBMatchesOracle) {
  const std::string block = Pattern(64, 7), tail = "tail of a long message";

  Sha256Context ours;
  Sha256Init(&ours);
  // A whole block is fed first so that nothing is pending when the counter is changed. The jump of
  // 2^32 bytes is itself a multiple of 64, so the position within a block stays at 0.
  Sha256Update(&ours, block.data(), 64);
  // This counter holds bytes in 64 bits, unlike the two-word bit counts of OpenSSL and of the
  // SHA-1 context below.
  ours.totalBytes += uint64_t(1) << 32;
  Sha256Update(&ours, tail.data(), tail.size());
  uint8_t mine[kSha256DigestSize];
  Sha256Final(&ours, mine);

  SHA256_CTX ref;
  SHA256_Init(&ref);
  SHA256_Update(&ref, block.data(), 64);
  ref.Nh += 8;  // 2^32 bytes = 2^35 bits
  SHA256_Update(&ref, tail.data(), tail.size());
  uint8_t want[SHA256_DIGEST_LENGTH];
  SHA256_Final(want, &ref);
  EXPECT_EQ(Hex(mine, sizeof mine), Hex(want, sizeof want));

  Sha1Context ours1;
  Sha1Init(&ours1);
  Sha1Update(&ours1, block.data(), 64);
  // The high word counts units of 2^32 bits, so 4 GiB, or 2^35 bits, adds 8, the same step as in
  // OpenSSL's context.
  ours1.bitCountHigh += 8;
  Sha1Update(&ours1, tail.data(), tail.size());
  uint8_t mine1[kSha1DigestSize];
  Sha1Final(mine1, &ours1);

  SHA_CTX ref1;
  SHA1_Init(&ref1);
  SHA1_Update(&ref1, block.data(), 64);
  ref1.Nh += 8;
  SHA1_Update(&ref1, tail.data(), tail.size());
  uint8_t want1[SHA_DIGEST_LENGTH];
  SHA1_Final(want1, &ref1);
  EXPECT_EQ(Hex(mine1, sizeof mine1), Hex(want1, sizeof want1));
}

// The bit count's low word carries into the high word.
TEST(Sha, Sha1BitCountCarries) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  // This is 2^32 - 512 bits. Adding 100 bytes, or 800 bits, gives 2^32 + 288, so the high word
  // becomes 1 and the low word 288.
  ctx.bitCountLow = 0xFFFFFE00u;  // a whole number of blocks
  std::string m = Pattern(100, 3);
  Sha1Update(&ctx, m.data(), m.size());
  EXPECT_EQ(ctx.bitCountHigh, 1u);
  EXPECT_EQ(ctx.bitCountLow, 800u - 512u);
}

TEST(Sha, TransformCompressesWholeBlocksOnly) {
  std::string m = Pattern(192, 11);
  Sha256Context a, b;
  Sha256Init(&a);
  Sha256Init(&b);
  // The third argument counts blocks, not bytes: 192 / 64 = 3. Transform changes the chaining
  // state but leaves totalBytes alone, so the length accounting belongs to Update.
  Sha256Transform(&a, m.data(), 3);
  Sha256Update(&b, m.data(), m.size());
  EXPECT_EQ(std::vector<uint32_t>(a.H, a.H + 8), std::vector<uint32_t>(b.H, b.H + 8));
  EXPECT_EQ(a.totalBytes, 0u);
  EXPECT_EQ(b.totalBytes, 192u);
  // Update on an exact number of blocks compresses them all at once and holds nothing back for
  // Final.
  EXPECT_EQ(b.pendingLength, 0u);
}

}  // namespace

namespace {

// Both block functions on the same blocks: the portable one against OpenSSL
// on every machine, the one on the SHA instructions against the portable one
// where the processor has them.
TEST(ShaBlocks, PortableAndInstructionPathsAgreeWithTheReference) {
  const uint32_t seed = 4242;
  std::mt19937 rng(seed);
  // Counts above 1 check that the state is carried from block to block within one call, and 17
  // gives a longer odd run.
  for (size_t blocks : {1u, 2u, 3u, 17u}) {
    std::vector<uint8_t> data(blocks * 64);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    SHA_CTX ref1;
    SHA1_Init(&ref1);
    SHA1_Update(&ref1, data.data(), data.size());
    SHA256_CTX ref256;
    SHA256_Init(&ref256);
    SHA256_Update(&ref256, data.data(), data.size());
    // The state is taken from the OpenSSL contexts before any final call, so it covers the data
    // blocks without padding, which is what the block functions compute.
    const uint32_t want1[5] = {ref1.h0, ref1.h1, ref1.h2, ref1.h3, ref1.h4};
    std::vector<uint32_t> want256(ref256.h, ref256.h + 8);

    // The block functions work on a bare state array and have no init step, so the standard
    // starting values of both hashes are written out here.
    uint32_t h1[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint32_t h256[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
    uint32_t hw1[5], hw256[8];
    // The portable functions update their state in place, so the starting values are copied for
    // the hardware run beforehand.
    std::copy(h1, h1 + 5, hw1);
    std::copy(h256, h256 + 8, hw256);
    Sha1BlocksPortable(h1, data.data(), blocks);
    Sha256BlocksPortable(h256, data.data(), blocks);
    EXPECT_EQ(std::vector<uint32_t>(h1, h1 + 5), std::vector<uint32_t>(want1, want1 + 5)) << blocks << " seed " << seed;
    EXPECT_EQ(std::vector<uint32_t>(h256, h256 + 8), want256) << blocks << " seed " << seed;
    // The check has to precede the hardware calls, since a processor without these instructions
    // cannot execute them; the portable results have been compared by then.
    if (!ShaInstructionsAvailable()) continue;
    Sha1BlocksHardware(hw1, data.data(), blocks);
    Sha256BlocksHardware(hw256, data.data(), blocks);
    EXPECT_EQ(std::vector<uint32_t>(hw1, hw1 + 5), std::vector<uint32_t>(want1, want1 + 5)) << blocks;
    EXPECT_EQ(std::vector<uint32_t>(hw256, hw256 + 8), want256) << blocks;
  }
  // The test still passes without the instructions, so the message tells that run apart from one
  // that covered both paths.
  if (!ShaInstructionsAvailable()) std::printf("no SHA instructions here: only the portable path was checked\n");
}

}  // namespace
