// What all three archive codecs promise through the Compressor interface.
#include <gtest/gtest.h>
#include <lz4.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/bytes.h"
#include "gk/compressor.h"
#include "gk/lz4codec.h"
#include "gk/lzhuf.h"
#include "gk/lzss.h"
#include "tests/gk/codecdata.h"

namespace {

using codectest::Bytes;

// Holds a factory instead of an object, so that a test can get a codec without any state from
// earlier calls.
struct Codec {
  const char* name;
  std::function<std::unique_ptr<Compressor>()> make;
};

const Codec kCodecs[] = {
    {"LZSS", [] { return std::make_unique<LZSS>(); }},
    {"LZHUF", [] { return std::make_unique<LZHUF>(); }},
    {"LZ4", [] { return std::make_unique<LZ4>(); }},
};

// Leaves room for streams longer than their input. A failed call returns 0 and so gives an empty
// vector.
Bytes Compress(Compressor& codec, const Bytes& input) {
  Bytes out(input.size() * 3 + 64);
  out.resize(codec.Compress(out.data(), out.size(), input.data(), input.size()));
  return out;
}

// The length has to come from the caller. The result is cut to the count the codec reports, so a
// short decode shows up as a size difference.
Bytes Decompress(Compressor& codec, const Bytes& stream, size_t length) {
  Bytes out(length);
  out.resize(codec.Decompress(out.data(), out.size(), stream.data(), stream.size()));
  return out;
}

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> Inputs() {
  Bytes text(17);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("kessaran online!!"[i]);
  return {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"17 bytes", text},
      {"4096 mixed", codectest::Mixed(4096, 1)},
      {"64 KiB random", codectest::RandomBytes(65536, 2)},  // 65536 literals: the model rebuilds twice
      {"64 KiB runs", codectest::Runs(65536)},              // matches at full length
      {"100 KiB mixed", codectest::Mixed(100 * 1024, 3)},
  };
}

TEST(Codecs, RoundTrip) {
  const std::vector<Input> inputs = Inputs();
  for (const Codec& c : kCodecs) {
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(c.name) + " / " + in.name);
      auto codec = c.make();
      const Bytes stream = Compress(*codec, in.data);
      // Nothing is asked of the stream for empty input, which may itself be empty.
      if (!in.data.empty()) {
        ASSERT_FALSE(stream.empty());
      }
      // A new object decodes first, which shows that the stream does not depend on state left in
      // the compressing object.
      EXPECT_EQ(Decompress(*c.make(), stream, in.data.size()), in.data);
      // The same object decodes again from the start state.
      EXPECT_EQ(Decompress(*codec, stream, in.data.size()), in.data);
      // A shorter destination gets exactly its length of the content.
      for (size_t cut : {size_t{1}, in.data.size() / 2}) {
        // Skips cuts that remove nothing or more than there is. For one byte, the cut of 1 asks
        // for length 0 and the cut of 1 / 2 = 0 is passed over.
        if (cut == 0 || cut > in.data.size()) {
          continue;
        }
        const size_t length = in.data.size() - cut;
        EXPECT_EQ(Decompress(*codec, stream, length), Bytes(in.data.begin(), in.data.begin() + length)) << cut;
      }
    }
  }
}

TEST(Codecs, LongMatchesCompressRuns) {
  // A run costs LZSS about 2.1 bytes per 18 and LZHUF a few bits per 60.
  const Bytes runs = codectest::Runs(65536);
  LZSS lzss;
  LZHUF lzhuf;
  // About 65536 / 18 = 3641 matches at 2.1 bytes come to some 7.7 KB, just under the limit of
  // 8192. For LZHUF the limit is 2184 bytes, or about 16 bits for each of roughly 1092 matches.
  EXPECT_LT(Compress(lzss, runs).size(), runs.size() / 8);
  EXPECT_LT(Compress(lzhuf, runs).size(), runs.size() / 30);
}

TEST(Codecs, CompressFailsWhenTheDestinationIsTooSmall) {
  const Bytes input = codectest::Mixed(5000, 4);
  for (const Codec& c : kCodecs) {
    SCOPED_TRACE(c.name);
    auto codec = c.make();
    const size_t needed = Compress(*codec, input).size();
    // Keeps the fixed capacities 0, 1 and 4 below the needed size, so that they have to fail.
    ASSERT_GT(needed, 5u);
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{4}, needed / 2, needed - 1}) {
      Bytes out(capacity);  // exactly sized: a write past it is caught
      EXPECT_EQ(codec->Compress(out.data(), out.size(), input.data(), input.size()), 0u) << capacity;
    }
    Bytes exact(needed);
    // The same object must succeed after its failures, with not one byte to spare.
    EXPECT_EQ(codec->Compress(exact.data(), exact.size(), input.data(), input.size()), needed);
    EXPECT_EQ(Decompress(*codec, exact, input.size()), input);
  }
}

TEST(LZ4Codec, StoredForm) {
  const Bytes input = codectest::Mixed(3000, 6);
  LZ4 codec;
  const Bytes stream = Compress(codec, input);
  ASSERT_GT(stream.size(), 4u);
  // The stream is a 4-byte little-endian length, which does not count itself, and then the block.
  const uint32_t n = gkbytes::LoadLE32(stream.data());
  EXPECT_EQ(n + 4u, stream.size());
  // The block after the prefix is a plain LZ4 block.
  Bytes plain(input.size());
  EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(stream.data() + 4), reinterpret_cast<char*>(plain.data()),
                                static_cast<int>(n), static_cast<int>(plain.size())),
            static_cast<int>(input.size()));
  EXPECT_EQ(plain, input);

  // Keeps the first bytes of the valid stream and overwrites its length prefix. The loop also
  // stops at the end of the copy, since one case keeps only 3 bytes.
  auto withPrefix = [&](uint32_t prefix, size_t keep) {
    Bytes s(stream.begin(), stream.begin() + keep);
    for (int k = 0; k < 4 && k < static_cast<int>(s.size()); ++k) s[k] = static_cast<uint8_t>(prefix >> (8 * k));
    return s;
  };
  struct Case {
    const char* name;
    Bytes stream;
    size_t decoded;
  } cases[] = {
      {"prefix 0", withPrefix(0, stream.size()), 0},
      {"source shorter than the prefix", withPrefix(n, 3), 0},
      {"prefix one beyond the source", withPrefix(n, stream.size() - 1), 0},
      {"prefix far beyond the source", withPrefix(0xFFFFFFF0u, stream.size()), 0},
      {"exact", stream, input.size()},
  };
  // These calls share one codec object, and the exact stream comes last, so it also shows that the
  // refused ones left nothing behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decompress(codec, c.stream, input.size()).size(), c.decoded);
  }
  // A block cut short by its prefix yields at most a true beginning.
  const Bytes part = Decompress(codec, withPrefix(n / 2, stream.size()), input.size());
  EXPECT_LT(part.size(), input.size());
  EXPECT_EQ(part, Bytes(input.begin(), input.begin() + part.size()));
  uint8_t out[4];
  // Both calls must return 0 here, even straight after a Decompress on the same object.
  EXPECT_EQ(codec.ContinueDecompress(out, sizeof out), 0u);
  EXPECT_EQ(codec.DecompressFromLength(out, sizeof out, 8), 0u);
}

// Random, truncated and damaged streams never make a decoder read or write
// outside its buffers (the sanitizers watch the exactly sized vectors), and a
// codec object decodes correctly again afterwards.
TEST(Codecs, SurviveDamagedInput) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const Bytes input = codectest::Mixed(2500, 9);
  for (const Codec& c : kCodecs) {
    SCOPED_TRACE(c.name);
    auto codec = c.make();
    const Bytes valid = Compress(*codec, input);
    for (int round = 0; round < 300; ++round) {
      Bytes stream;
      switch (round % 3) {
        case 0:
          stream = codectest::RandomBytes(rng() % 300, rng());
          break;
        case 1:
          // At least one byte is always cut off, and possibly all of them.
          stream.assign(valid.begin(), valid.begin() + rng() % valid.size());
          break;
        default:
          stream = valid;
          // The limit is drawn again before each pass, so one to four flips happen, and two of
          // them may hit the same bit.
          for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) stream[rng() % stream.size()] ^= 1u << (rng() % 8);
      }
      // Sometimes a believable length prefix, so the LZ4 block decoder runs.
      if (stream.size() > 4 && rng() % 2) {
        // The prefix claims up to two bytes less than there are. In a stream of 5 bytes, 1 - 2
        // wraps around to 0xFFFFFFFF, which tests a prefix far beyond the source.
        const uint32_t n = static_cast<uint32_t>(stream.size() - 4 - rng() % 3);
        for (int k = 0; k < 4; ++k) stream[k] = static_cast<uint8_t>(n >> (8 * k));
      }
      // Lengths from 0 to 3999 fall on both sides of the 2500 bytes that the valid stream holds.
      const size_t length = rng() % 4000;
      Bytes out(length);
      ASSERT_LE(codec->Decompress(out.data(), out.size(), stream.data(), stream.size()), length) << "round " << round;
    }
    EXPECT_EQ(Decompress(*codec, valid, input.size()), input);
  }
}

}  // namespace
