// Quantised values: the writer's copy, the reader's value and the Quantize
// functions agree bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint32_t kSeed = 7351;

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(Quantize, TruncatedFloats) {
  struct Case {
    float value;
    int bits;
    bool isSigned;
    float expected;
    int bytes;  // coded bytes written
  } cases[] = {
      {1.0f, 8, false, 1.0f, 2},
      {-1.0f, 8, true, -1.0f, 2},
      {-1.0f, 8, false, 1.0f, 2},       // the unsigned layout drops the sign
      {1.9999999f, 8, true, 2.0f, 2},  // a rounding carry out of the mantissa raises the exponent,
      {-1.9999999f, 8, true, -2.0f, 2},  // keeps the sign
      {1.9999999f, 8, false, 2.0f, 2},   // in either layout
      {3.14159f, 16, false, std::bit_cast<float>(0x40491000u), 3},
      {3.14159f, 24, true, 3.14159f, 4},
      {-0.3f, 16, true, std::bit_cast<float>(0xBE999A00u), 3},
      {5.0f, 12, false, 5.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << c.bits << (c.isSigned ? " signed" : " unsigned"));
    EXPECT_EQ(Bits(QuantizeFloat(c.value, c.bits, c.isSigned)), Bits(c.expected));
    EventBuf eb;
    float sent = 0;
    ASSERT_TRUE(eb.PutTruncatedFloat(c.value, 17, c.bits, c.isSigned, &sent));
    // The exponent's code in context 17, then 8-bit codes in context 18.
    uint32_t e = (Bits(c.expected) >> 23) & 0xFF;
    EXPECT_EQ(eb.m_ptr * 8 + eb.m_bitpos, g_coding_contexts[17].length[e] + 8 * (c.bytes - 1));
    eb.FinishWrite();
    eb.StartRead();
    EXPECT_EQ(Bits(sent), Bits(c.expected));
    EXPECT_EQ(Bits(eb.GetTruncatedFloat(17, c.bits, c.isSigned)), Bits(c.expected));
    EXPECT_FALSE(eb.HasUnreadBits());
  }
}

// Values in the top half step below a power of two round up to it: the
// rounding carries out of the mantissa field. Each must come out as that
// power (or, at the top of the range, the largest value the field holds),
// within one step of what was given, and the sender's copy is what the
// reader decodes: through the truncated float of either layout, and as the
// length of a vector written by the stream and by the object states' field
// writer.
TEST(Quantize, ValuesJustBelowAPowerOfTwoKeepTheirSize) {
  struct Case {
    int power;  // p = 2^power; the band lies below it
    int bits;
    bool isSigned;
  };
  std::vector<Case> cases;
  for (int power : {-126, -20, -1, 0, 1, 2, 7, 8, 20, 127, 128})
    for (int bits : {5, 8})
      for (bool isSigned : {false, true}) cases.push_back({power, bits, isSigned});
  for (const Case& c : cases) {
    // The signed layout spends one of its bits on the sign.
    const int kept = c.isSigned ? c.bits - 1 : c.bits;
    const double p = std::ldexp(1.0, c.power);
    // Spacing of the values the field holds just below p (below 2^-126 the
    // values have no hidden bit and keep the spacing of the lowest binade).
    const double step = std::ldexp(1.0, std::max(c.power - 1, -126) - kept);
    // One step below p (held as it is), the half step where rounding up
    // begins, inside the band, and the largest float below p.
    const double top = c.power < 128 ? std::nextafter(static_cast<float>(p), 0.0f)
                                     : static_cast<double>(std::numeric_limits<float>::max());
    std::vector<double> band = {p - step, p - step / 2, p - step / 4, top};
    if (c.isSigned) {
      const size_t n = band.size();
      for (size_t i = 0; i < n; ++i) band.push_back(-band[i]);
    }
    for (double wanted : band) {
      const float value = static_cast<float>(wanted);
      ASSERT_EQ(static_cast<double>(value), wanted);
      SCOPED_TRACE(testing::Message() << value << " (2^" << c.power << " band) with " << c.bits
                                      << (c.isSigned ? " signed" : " unsigned"));
      EventBuf eb;
      float sent = 0;
      ASSERT_TRUE(eb.PutTruncatedFloat(value, 17, c.bits, c.isSigned, &sent));
      eb.FinishWrite();
      eb.StartRead();
      const float read = eb.GetTruncatedFloat(17, c.bits, c.isSigned);
      EXPECT_TRUE(std::isfinite(read)) << read;
      EXPECT_LE(std::fabs(static_cast<double>(read) - wanted), step) << read;
      EXPECT_EQ(Bits(sent), Bits(read));
      EXPECT_EQ(Bits(QuantizeFloat(value, c.bits, c.isSigned)), Bits(read));
      if (c.isSigned || c.power > 100 || c.power < -60) continue;

      // A length: along x, whose direction decodes to a unit vector.
      float streamCopy[3], writerCopy[3], quantized[3], got[3], gotToo[3];
      EventBuf stream, fields;
      ASSERT_TRUE(stream.PutVector(value, 0, 0, 24, 29, c.bits, 8, &streamCopy[0], &streamCopy[1], &streamCopy[2]));
      {
        FieldWriter out(fields);
        ASSERT_TRUE(out.Vector(value, 0, 0, 24, 29, c.bits, 8, &writerCopy[0], &writerCopy[1], &writerCopy[2]));
      }
      QuantizeVector(value, 0, 0, quantized[0], quantized[1], quantized[2], c.bits, 8);
      for (EventBuf* b : {&stream, &fields}) {
        b->FinishWrite();
        b->StartRead();
      }
      ASSERT_TRUE(stream.GetVector(got[0], got[1], got[2], 24, 29, c.bits, 8));
      ASSERT_TRUE(fields.GetVector(gotToo[0], gotToo[1], gotToo[2], 24, 29, c.bits, 8));
      const double length = std::sqrt(static_cast<double>(got[0]) * got[0] + static_cast<double>(got[1]) * got[1] +
                                      static_cast<double>(got[2]) * got[2]);
      EXPECT_LE(std::fabs(length - wanted), step + 1e-6 * wanted) << length;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bits(streamCopy[i]), Bits(got[i])) << i;
        EXPECT_EQ(Bits(writerCopy[i]), Bits(got[i])) << i;
        EXPECT_EQ(Bits(gotToo[i]), Bits(got[i])) << i;
        EXPECT_EQ(Bits(quantized[i]), Bits(got[i])) << i;
      }
    }
  }
}

TEST(Quantize, UnitVectorAlongX) {
  float x, y, z;
  QuantizeUnitVector(1, 0, 0, x, y, z, 8);
  EXPECT_NEAR(x, 0.99999, 1e-5);
  EXPECT_EQ(y, 0.0f);
  EXPECT_NEAR(z, 0.0039, 5e-5);
  EventBuf eb;
  float sx, sy, sz;
  ASSERT_TRUE(eb.PutUnitVector(1, 0, 0, 29, 8, &sx, &sy, &sz));
  eb.FinishWrite();
  eb.StartRead();
  uint8_t u, v;
  ASSERT_TRUE(eb.GetByte(u, 29));
  ASSERT_TRUE(eb.GetByte(v, 29));
  EXPECT_EQ(u, 255);  // 256 is sent as 255
  EXPECT_EQ(v, 0);
  eb.StartRead();
  float rx, ry, rz;
  ASSERT_TRUE(eb.GetUnitVector(rx, ry, rz, 29, 8));
  EXPECT_EQ(Bits(rx), Bits(x));
  EXPECT_EQ(Bits(sx), Bits(x));
  EXPECT_EQ(Bits(rz), Bits(sz));
}

TEST(Quantize, DirectionsAndLengthsStayClose) {
  std::mt19937 rng(kSeed);
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  std::normal_distribution<float> n(0.0f, 1.0f);
  for (int i = 0; i < 500; ++i) {
    float x = n(rng), y = n(rng), z = n(rng), w = n(rng);
    float len = std::sqrt(x * x + y * y + z * z);
    float ux, uy, uz;
    QuantizeUnitVector(x, y, z, ux, uy, uz, 8);
    EXPECT_NEAR(ux, x / len, 0.02f);
    EXPECT_NEAR(uy, y / len, 0.02f);
    EXPECT_NEAR(uz, z / len, 0.02f);
    float vx, vy, vz;
    QuantizeVector(100 * x, 100 * y, 100 * z, vx, vy, vz, 16, 8);
    EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), 100 * len, 100 * len * 0.001f);
    float ql = std::sqrt(x * x + y * y + z * z + w * w);
    float qx, qy, qz, qw;
    QuantizeQuaternion(x, y, z, w, qx, qy, qz, qw, 7);
    EXPECT_NEAR(qx, x / ql, 0.05f);
    EXPECT_NEAR(qy, y / ql, 0.05f);
    EXPECT_NEAR(qz, z / ql, 0.05f);
    EXPECT_NEAR(qw, w / ql, 0.05f);
  }
}

TEST(Quantize, QuaternionWithEightStepBitsLosesALargeComponent) {
  // g = 255 / 1.1: x's step is 208, of which the reader keeps the low 7 bits.
  float in[4] = {0.9f, 0.1f, 0.0f, 0.1f};
  float sent[4], q[4], got[4], full[4];
  QuantizeQuaternion(in[0], in[1], in[2], in[3], q[0], q[1], q[2], q[3], 8);
  EventBuf eb;
  ASSERT_TRUE(eb.PutQuaternion(in[0], in[1], in[2], in[3], 18, 8, &sent[0], &sent[1], &sent[2], &sent[3]));
  eb.FinishWrite();
  eb.StartRead();
  uint8_t step;
  ASSERT_TRUE(eb.GetByte(step, 18));
  EXPECT_EQ(step, 208);
  eb.StartRead();
  ASSERT_TRUE(eb.GetQuaternion(got[0], got[1], got[2], got[3], 18, 8));
  QuantizeQuaternion(in[0], in[1], in[2], in[3], full[0], full[1], full[2], full[3], 7);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Bits(got[i]), Bits(sent[i]));
    EXPECT_EQ(Bits(got[i]), Bits(q[i]));
  }
  EXPECT_GT(std::fabs(got[0] - full[0]), 0.3f);  // not the quaternion that was meant
}

TEST(Quantize, DegenerateInputsAgreeAndDoNotTrap) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y, z, w;
  } cases[] = {{0, 0, 0, 0},   {-0.0f, -0.0f, -0.0f, -0.0f}, {nan, 1, 1, 1},
               {inf, 0, 0, 0}, {1e30f, 1e30f, 1e30f, 1e30f}, {1e-42f, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.w);
    EventBuf eb;
    float u[3], v[3], q[4];
    ASSERT_TRUE(eb.PutUnitVector(c.x, c.y, c.z, 29, 8, &u[0], &u[1], &u[2]));
    ASSERT_TRUE(eb.PutVector(c.x, c.y, c.z, 21, 29, 8, 8, &v[0], &v[1], &v[2]));
    ASSERT_TRUE(eb.PutQuaternion(c.x, c.y, c.z, c.w, 29, 7, &q[0], &q[1], &q[2], &q[3]));
    eb.FinishWrite();
    eb.StartRead();
    float r[4], k[4];
    ASSERT_TRUE(eb.GetUnitVector(r[0], r[1], r[2], 29, 8));
    QuantizeUnitVector(c.x, c.y, c.z, k[0], k[1], k[2], 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(r[i]), Bits(u[i])) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(k[i]), Bits(u[i])) << i;
    ASSERT_TRUE(eb.GetVector(r[0], r[1], r[2], 21, 29, 8, 8));
    QuantizeVector(c.x, c.y, c.z, k[0], k[1], k[2], 8, 8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(r[i]), Bits(v[i])) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(k[i]), Bits(v[i])) << i;
    ASSERT_TRUE(eb.GetQuaternion(r[0], r[1], r[2], r[3], 29, 7));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(r[i]), Bits(q[i])) << i;
    EXPECT_FALSE(eb.HasUnreadBits());
  }
}

TEST(Quantize, ReadsPastTheEnd) {
  EventBuf eb;
  eb.PutByte(3, 29);  // one step only
  eb.FinishWrite();
  eb.StartRead();
  float x = 5, y = 6, z = 7, w = 8;
  EXPECT_FALSE(eb.GetUnitVector(x, y, z, 29, 8));
  EXPECT_EQ(x, 5);  // left as they were
  eb.StartRead();
  EXPECT_FALSE(eb.GetQuaternion(x, y, z, w, 29, 7));
  EXPECT_EQ(w, 8);
  eb.StartRead();
  EXPECT_FALSE(eb.GetVector(x, y, z, 28, 29, 8, 8));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);
  eb.StartRead();
  EXPECT_EQ(eb.GetTruncatedFloat(28, 24, true), 0.0f);
}

}  // namespace
