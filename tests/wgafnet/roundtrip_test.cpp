// Compiled on its own: its helpers share names with other tests of the folder.
// Every put/get pair in every context, and random message sequences.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/msgbuf.h"

namespace {

// Encodes random values into a bit stream and checks that decoding gives back the same bit
// patterns. MakeStep draws a value and packs it into a pair of closures, one that writes it and
// one that reads and compares it. The tests run the puts into an EventBuf, call FinishWrite and
// StartRead, then run the reads in the same order. For the quantizing kinds the two closures share
// a heap slot holding the value the writer reported as sent, so a step's put has to run before its
// read.
constexpr uint32_t kSeed = 20261212;

// The enumerators index kKindNames, so both lists keep the same order. kKinds is the count: the
// tests loop to it or draw modulo it, so a kind added before it is tested at once and needs a name
// and a case in MakeStep.
enum Kind {
  kBit,
  kByte,
  kShort,
  kInt,
  kFloat,
  kFloat4,
  kString,
  kTruncated,
  kUnit,
  kVector,
  kQuat,
  kPacket,
  kRaw,
  kKinds
};
const char* const kKindNames[kKinds] = {"bit",        "byte",   "short",     "int",         "float",
                                        "float4",     "string", "truncated", "unit vector", "vector",
                                        "quaternion", "packet", "raw bits"};

// Compares as integers because == calls a NaN different from itself and -0.0 equal to 0.0;
// RandomFloat can produce both.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// One value: how to write it, and how to read it back and compare. A read
// returns false on any difference, so the same steps also drive the reads of
// cut-off streams, where they only have to stay in bounds.
struct Step {
  std::string what;
  std::function<bool(EncodeBuffer&)> put;
  std::function<bool(EncodeBuffer&)> read;
};

// Half of the draws (3, 4 and 5) take the uniform range; zero, arbitrary bits and the carry value
// get a sixth each.
float RandomFloat(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:
      return 0.0f;
    case 1:
      return std::bit_cast<float>(static_cast<uint32_t>(rng()));  // any bits, NaNs included
    case 2:
      return 1.9999999f;  // the rounding carry
    default:
      return std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(rng);
  }
}

// All random draws happen here, not in the closures, so put and read work on one value however
// often they run. The closures capture by copy, which lets a Step outlive this call.
Step MakeStep(Kind kind, int ctx, std::mt19937& rng) {
  Step s;
  s.what = std::string(kKindNames[kind]) + " in context " + std::to_string(ctx);
  switch (kind) {
    case kBit: {
      int bit = rng() & 1;
      s.put = [=](EncodeBuffer& e) { return e.PutBit(bit); };
      s.read = [=](EncodeBuffer& e) { return e.GetBit() == bit; };
      break;
    }
    case kByte: {
      uint8_t v = static_cast<uint8_t>(rng());
      s.put = [=](EncodeBuffer& e) { return e.PutByte(v, ctx); };
      s.read = [=](EncodeBuffer& e) {
        uint8_t got;
        // got has no initial value, so the comparison must stay behind the success of the get.
        return e.GetByte(got, ctx) && got == v;
      };
      break;
    }
    case kShort: {
      uint16_t v = static_cast<uint16_t>(rng());
      s.put = [=](EncodeBuffer& e) { return e.PutShort(v, ctx); };
      s.read = [=](EncodeBuffer& e) {
        uint16_t got;
        return e.GetShort(got, ctx) && got == v;
      };
      break;
    }
    case kInt: {
      uint32_t v = static_cast<uint32_t>(rng());
      s.put = [=](EncodeBuffer& e) { return e.PutInt(v, ctx); };
      s.read = [=](EncodeBuffer& e) {
        uint32_t got;
        return e.GetInt(got, ctx) && got == v;
      };
      break;
    }
    case kFloat: {
      float v = RandomFloat(rng);
      s.put = [=](EncodeBuffer& e) { return e.PutFloat(v, ctx); };
      s.read = [=](EncodeBuffer& e) { return SameBits(e.GetFloat(ctx), v); };
      break;
    }
    case kFloat4: {
      float v[4] = {RandomFloat(rng), RandomFloat(rng), RandomFloat(rng), RandomFloat(rng)};
      // PutFloat4 returns a count rather than a flag; anything but 4 fails the step.
      s.put = [=](EncodeBuffer& e) { return e.PutFloat4(v[0], v[1], v[2], v[3], ctx) == 4; };
      s.read = [=](EncodeBuffer& e) {
        bool ok = true;
        // The get stands left of && so that all four floats are consumed even after a mismatch,
        // keeping later steps aligned.
        for (float f : v) ok = SameBits(e.GetFloat(ctx), f) && ok;
        return ok;
      };
      break;
    }
    case kString: {
      std::string text;
      // Length 0 to 23, characters 1 to 255. Zero is left out because c_str() would end the text
      // there.
      for (unsigned n = rng() % 24; n; --n) text += static_cast<char>(1 + rng() % 255);
      s.put = [=](EncodeBuffer& e) { return e.PutString(text.c_str(), ctx); };
      s.read = [=](EncodeBuffer& e) {
        char* got = e.GetStringAlloc(ctx);
        bool same = text == got;
        // The caller owns the returned buffer, and the comparison has to be finished before it is
        // freed.
        std::free(got);
        return same;
      };
      break;
    }
    case kTruncated: {
      float v = RandomFloat(rng);
      // Gives 8, 16 or 24 bits.
      int bits = 8 * (1 + static_cast<int>(rng() % 3));
      bool isSigned = rng() & 1;
      // A shared_ptr because the closures are copied: both copies still point at one float, which
      // put fills and read checks.
      auto sent = std::make_shared<float>();
      s.put = [=](EncodeBuffer& e) { return e.PutTruncatedFloat(v, ctx, bits, isSigned, sent.get()); };
      s.read = [=](EncodeBuffer& e) {
        float got = e.GetTruncatedFloat(ctx, bits, isSigned);
        // Two checks: the decoded value must match what the writer reported and what QuantizeFloat
        // works out separately from the same input.
        return SameBits(got, *sent) && SameBits(got, QuantizeFloat(v, bits, isSigned));
      };
      break;
    }
    case kUnit: {
      float x = RandomFloat(rng), y = RandomFloat(rng), z = RandomFloat(rng);
      int bits = 1 + static_cast<int>(rng() % 8);
      auto sent = std::make_shared<std::array<float, 3>>();
      s.put = [=](EncodeBuffer& e) {
        return e.PutUnitVector(x, y, z, ctx, bits, &(*sent)[0], &(*sent)[1], &(*sent)[2]);
      };
      s.read = [=](EncodeBuffer& e) {
        float g[3] = {7, 7, 7}, q[3];
        QuantizeUnitVector(x, y, z, q[0], q[1], q[2], bits);
        bool ok = e.GetUnitVector(g[0], g[1], g[2], ctx, bits);
        // Stopping at the first mismatch is fine here, since the single get has already consumed
        // the whole vector.
        for (int i = 0; i < 3; ++i) ok = ok && SameBits(g[i], (*sent)[i]) && SameBits(g[i], q[i]);
        return ok;
      };
      break;
    }
    case kVector: {
      float x = RandomFloat(rng), y = RandomFloat(rng), z = RandomFloat(rng);
      // Components turn out zero independently, so all three would be zero by chance only about
      // once in 216 draws. This forces the vector without a direction in a quarter of the cases.
      if (rng() % 4 == 0) x = y = z = 0;
      int lctx = ctx;
      // ctx serves as the length context and is already held below the last one by ContextLimit;
      // the direction context may be any.
      int dctx = static_cast<int>(rng() % kCodingContextCount);
      int lbits = 8 * (1 + static_cast<int>(rng() % 3)), dbits = 1 + static_cast<int>(rng() % 8);
      auto sent = std::make_shared<std::array<float, 3>>();
      s.put = [=](EncodeBuffer& e) {
        return e.PutVector(x, y, z, lctx, dctx, lbits, dbits, &(*sent)[0], &(*sent)[1], &(*sent)[2]);
      };
      s.read = [=](EncodeBuffer& e) {
        float g[3], q[3];
        QuantizeVector(x, y, z, q[0], q[1], q[2], lbits, dbits);
        bool ok = e.GetVector(g[0], g[1], g[2], lctx, dctx, lbits, dbits);
        for (int i = 0; i < 3; ++i) ok = ok && SameBits(g[i], (*sent)[i]) && SameBits(g[i], q[i]);
        return ok;
      };
      break;
    }
    case kQuat: {
      float v[4] = {RandomFloat(rng), RandomFloat(rng), RandomFloat(rng), RandomFloat(rng)};
      int bits = 1 + static_cast<int>(rng() % 8);
      auto sent = std::make_shared<std::array<float, 4>>();
      s.put = [=](EncodeBuffer& e) {
        return e.PutQuaternion(v[0], v[1], v[2], v[3], ctx, bits, &(*sent)[0], &(*sent)[1], &(*sent)[2], &(*sent)[3]);
      };
      s.read = [=](EncodeBuffer& e) {
        float g[4] = {0, 0, 0, 1}, q[4];
        QuantizeQuaternion(v[0], v[1], v[2], v[3], q[0], q[1], q[2], q[3], bits);
        bool ok = e.GetQuaternion(g[0], g[1], g[2], g[3], ctx, bits);
        for (int i = 0; i < 4; ++i) ok = ok && SameBits(g[i], (*sent)[i]) && SameBits(g[i], q[i]);
        return ok;
      };
      break;
    }
    case kPacket: {
      auto inner = std::make_shared<EventBuf>();
      // 0 to 79 bits, so empty packets and ones ending inside a byte both occur.
      for (unsigned n = rng() % 80; n; --n) inner->PutBit(rng() & 1);
      inner->FinishWrite();
      s.put = [=](EncodeBuffer& e) { return e.PutPacket(*inner, ctx); };
      s.read = [=](EncodeBuffer& e) {
        EventBuf got;
        // The lengths are compared first because the loop below is bounded by inner's length and
        // would otherwise run past a shorter packet.
        if (!e.GetPacketInto(got, ctx) || got.BitLength() != inner->BitLength()) return false;
        got.StartRead();
        // inner keeps its own read position, so it is rewound for each read.
        inner->StartRead();
        for (int i = 0; i < inner->BitLength(); ++i)
          if (got.GetBit() != inner->GetBit()) return false;
        return true;
      };
      break;
    }
    case kRaw: {
      auto source = std::make_shared<EventBuf>();
      for (int n = 0; n < 40; ++n) source->PutBit(rng() & 1);
      source->FinishWrite();
      int32_t first = static_cast<int32_t>(rng() % 40);
      // Keeps first + count within the 40 source bits: with first 39, count is 0 or 1.
      int32_t count = static_cast<int32_t>(rng() % (41 - first));
      // The pair 0, 0 is replaced by the whole run of 40. A later start may still have a count of
      // 0, and its read then takes nothing.
      if (first == 0 && count == 0) count = 40;
      s.put = [=](EncodeBuffer& e) { return e.PutBits(*source, first, count); };
      s.read = [=](EncodeBuffer& e) {
        source->StartRead();
        for (int i = 0; i < first; ++i) source->GetBit();
        bool ok = true;
        for (int i = 0; i < count; ++i) {
          bool unread = e.HasUnreadBits();
          // unread comes first so that no bit is fetched at the end of a cut stream; ok comes last
          // so that a mismatch does not stop the consuming.
          ok = unread && e.GetBit() == source->GetBit() && ok;
        }
        return ok;
      };
      break;
    }
    // Not a real kind: the step would come back with empty functions, and calling either would
    // throw. Callers stay below kKinds.
    case kKinds:
      break;
  }
  return s;
}

// Contexts a kind can use: floats and their kin need context + 1 as well.
int ContextLimit(Kind kind) {
  switch (kind) {
    case kFloat:
    case kFloat4:
    case kTruncated:
    case kVector:
      // Callers draw contexts below this limit, so context + 1 reaches the last context at most.
      return kCodingContextCount - 1;
    default:
      return kCodingContextCount;
  }
}

TEST(EncodeBufferRoundTrip, EveryPutGetPairInEveryContext) {
  std::mt19937 rng(kSeed);
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  for (int k = 0; k < kKinds; ++k) {
    Kind kind = static_cast<Kind>(k);
    for (int ctx = 0; ctx < ContextLimit(kind); ++ctx) {
      std::vector<Step> steps;
      for (int i = 0; i < 12; ++i) steps.push_back(MakeStep(kind, ctx, rng));
      EventBuf eb;
      eb.PutBit(ctx & 1);  // not byte aligned
      // A failed put ends the test, since the reads after it would mean nothing; failed reads are
      // all reported.
      for (const Step& s : steps) ASSERT_TRUE(s.put(eb)) << s.what;
      eb.FinishWrite();
      eb.StartRead();
      EXPECT_EQ(eb.GetBit(), ctx & 1);
      for (const Step& s : steps) EXPECT_TRUE(s.read(eb)) << s.what;
      // Matching values are not enough: the readers must also have used up every bit the writers
      // produced.
      EXPECT_FALSE(eb.HasUnreadBits()) << kKindNames[k] << " " << ctx;
    }
  }
}

std::vector<Step> RandomMessage(std::mt19937& rng) {
  std::vector<Step> steps;
  for (unsigned n = 1 + rng() % 30; n; --n) {
    Kind kind = static_cast<Kind>(rng() % kKinds);
    steps.push_back(MakeStep(kind, static_cast<int>(rng() % ContextLimit(kind)), rng));
  }
  return steps;
}

TEST(EncodeBufferRoundTrip, RandomMessagesDecodeToWhatWasEncoded) {
  std::mt19937 rng(kSeed + 1);
  SCOPED_TRACE(testing::Message() << "seed " << kSeed + 1);
  for (int m = 0; m < 300; ++m) {
    std::vector<Step> steps = RandomMessage(rng);
    EventBuf eb;
    for (const Step& s : steps) ASSERT_TRUE(s.put(eb)) << "message " << m << ": " << s.what;
    eb.FinishWrite();

    // Read back from exactly the message's bytes: nothing past them is touched.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[eb.m_len]);
    std::memcpy(exact.get(), eb.m_buf, static_cast<size_t>(eb.m_len));
    EncodeBuffer in;
    in.m_buf = exact.get();
    in.m_size = in.m_len = eb.m_len;
    // The last byte may be only partly used, so its bit count travels with the length.
    in.m_lastbits = eb.m_lastbits;
    in.StartRead();
    for (const Step& s : steps) ASSERT_TRUE(s.read(in)) << "message " << m << ": " << s.what;
    EXPECT_FALSE(in.HasUnreadBits());

    // The same message cut short: the reads fail at the cut, never beyond it.
    if (eb.m_len == 0) continue;
    // 0 to m_len - 1 bytes remain, so at least the last byte is lost. The modulo is why empty
    // messages are skipped above.
    int32_t cut = static_cast<int32_t>(rng() % eb.m_len);
    // One byte more than the cut, so the array is not empty when cut is 0; the stream's length
    // does not include it.
    std::unique_ptr<uint8_t[]> part(new uint8_t[cut + 1]);
    std::memcpy(part.get(), eb.m_buf, static_cast<size_t>(cut));
    EncodeBuffer shortIn;
    shortIn.m_buf = part.get();
    shortIn.m_size = shortIn.m_len = cut;
    shortIn.StartRead();
    // Whatever the reads print at the cut is swallowed. Only one capture can be active at a time,
    // so it must end before the next message.
    testing::internal::CaptureStdout();
    // Results are ignored, and the reads go on after the first failure to show that a stream
    // already at its end stays in bounds.
    for (const Step& s : steps) s.read(shortIn);
    testing::internal::GetCapturedStdout();
    EXPECT_LE(shortIn.m_ptr, cut);
  }
}

}  // namespace
