// One update's fields through one field writer or reader give the stream's
// own calls' bits, answers, values (the sender's copies of quantised values
// among them) and positions, field for field, and the same answer to whether
// bits are left: with room, on a stream that grows, on one that refuses part
// way, with a context that does not exist, and reading a stream cut short
// anywhere.
#include "wgafnet/fieldcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "tests/support/stdoutcapture.h"
#include "tests/wgafnet/streamfields.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr uint32_t kSeed = 90411;

enum class Kind { kByte, kInt, kFloat, kVector, kUnitVector, kQuaternion, kBit, kShort };
constexpr int kKinds = 8;

// One field: its kind, values and contexts (one of them may not exist).
struct Field {
  Kind kind;
  float v[4];
  uint32_t n;
  int context, context2, bits, bits2;
};

std::vector<Field> RandomFields(std::mt19937& g) {
  auto real = [&g](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); };
  auto context = [&g] { return g() % 40 == 0 ? 31 : static_cast<int>(g() % 30); };  // 31: none
  std::vector<Field> fields(1 + g() % 8);
  for (Field& f : fields) {
    f.kind = static_cast<Kind>(g() % kKinds);
    for (float& x : f.v) x = g() % 10 == 0 ? 0.0f : real(-3000, 3000);
    f.n = g();
    f.context = context();
    f.context2 = context();
    f.bits = static_cast<int>(g() % 26);
    f.bits2 = 1 + static_cast<int>(g() % 9);
  }
  return fields;
}

std::string Bits(float x) { return std::to_string(std::bit_cast<uint32_t>(x)) + ","; }

// Writes the fields through the stream's own calls or a field writer; each
// call's answer and, every other field, the sender's copy of a quantised
// value.
template <class Writes>
std::string PutFields(Writes& w, const std::vector<Field>& fields) {
  std::string answers;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    float s[4] = {5, 6, 7, 8};
    float* o = i % 2 ? s : nullptr;
    bool ok = false;
    switch (f.kind) {
      case Kind::kByte: ok = w.Byte(f.n, f.context); break;
      case Kind::kInt: ok = w.Int(f.n, f.context); break;
      case Kind::kFloat: ok = w.Float(f.v[0], f.context); break;
      case Kind::kVector:
        ok = w.Vector(f.v[0], f.v[1], f.v[2], f.context, f.context2, f.bits, f.bits2, o, o ? o + 1 : nullptr,
                      o ? o + 2 : nullptr);
        break;
      case Kind::kUnitVector:
        ok = w.UnitVector(f.v[0], f.v[1], f.v[2], f.context, f.bits2, o, o ? o + 1 : nullptr, o ? o + 2 : nullptr);
        break;
      case Kind::kQuaternion:
        ok = w.Quaternion(f.v[0], f.v[1], f.v[2], f.v[3], f.context, f.bits2, o, o ? o + 1 : nullptr,
                          o ? o + 2 : nullptr, o ? o + 3 : nullptr);
        break;
      case Kind::kBit: ok = w.Bit(f.n & 1); break;
      case Kind::kShort: ok = w.Short(f.n, f.context); break;
    }
    answers += ok ? '1' : '0';
    for (float x : s) answers += Bits(x);
  }
  return answers;
}

std::string PutEach(EncodeBuffer& eb, const std::vector<Field>& fields) {
  streamfields::Writes w{eb};
  return PutFields(w, fields);
}

std::string PutThroughWriter(EncodeBuffer& eb, const std::vector<Field>& fields) {
  FieldWriter w(eb);
  return PutFields(w, fields);
}

// Each field read back, as answers and the values' bits, and whether bits
// are left after it.

template <class Reads>
std::string GetFields(Reads& r, const std::vector<Field>& fields) {
  std::string seen;
  for (const Field& f : fields) {
    float x = 1, y = 2, z = 3, w = 4;
    uint8_t b = 9;
    uint32_t n = 9;
    bool ok = true;
    switch (f.kind) {
      case Kind::kByte: ok = r.Byte(b, f.context); break;
      case Kind::kInt: ok = r.Int(n, f.context); break;
      case Kind::kFloat: x = r.Float(f.context); break;
      case Kind::kVector: ok = r.Vector(x, y, z, f.context, f.context2, f.bits, f.bits2); break;
      case Kind::kUnitVector: ok = r.UnitVector(x, y, z, f.context, f.bits2); break;
      case Kind::kQuaternion: ok = r.Quaternion(x, y, z, w, f.context, f.bits2); break;
      case Kind::kBit: n = static_cast<uint32_t>(r.Bit()); break;
      case Kind::kShort: {
        uint16_t h = 7;
        ok = r.Short(h, f.context);
        n = h;
        break;
      }
    }
    seen += r.HasUnreadBits() ? "more " : "end ";
    seen += (ok ? "1:" : "0:") + std::to_string(b) + "," + std::to_string(n) + "," + Bits(x) + Bits(y) + Bits(z) +
            Bits(w) + " ";
  }
  return seen;
}

std::string GetEach(EncodeBuffer& eb, const std::vector<Field>& fields) {
  streamfields::Reads r{eb};
  return GetFields(r, fields);
}

std::string GetThroughReader(EncodeBuffer& eb, const std::vector<Field>& fields) {
  FieldReader r(eb);
  return GetFields(r, fields);
}

// The stream as the tests compare it: cursors, length and bytes. Of a
// fixed area every byte, so that a write past the cursor shows; of a stream
// that grew only the bytes its writes define, through the one at the cursor
// (cleared before its first bit): growing leaves the rest of the new area as
// the heap had it, which differs from one buffer to another.
std::string State(const EncodeBuffer& eb, bool grown = false) {
  std::string s = std::to_string(eb.m_ptr) + "/" + std::to_string(eb.m_bitpos) + "/" + std::to_string(eb.m_len) +
                  "/" + std::to_string(eb.m_size) + ":";
  const int32_t defined = grown ? std::min(eb.m_ptr + 1, eb.m_size) : eb.m_size;
  if (eb.m_buf) s.append(reinterpret_cast<const char*>(eb.m_buf), static_cast<size_t>(defined));
  return s;
}

// Silences and counts the fixed streams' reports of a write that needed room.
struct QuietAsserts {
  GKAssertHook old = SetAssertHook([](const char*, unsigned, const char*) {});
  ~QuietAsserts() { SetAssertHook(old); }
};

TEST(FieldCoder, WritesWhatTheStreamsOwnCallsWrite) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937 g(kSeed);
  QuietAsserts quiet;
  kestest::StdoutCapture quietLog;  // the missing contexts' log lines
  for (int round = 0; round < 400; ++round) {
    const std::vector<Field> fields = RandomFields(g);
    // Fixed streams of every size from none to plenty (refusing part way),
    // then one that grows from 32 bytes.
    for (int size = 0; size <= 48; size += round % 7 + 1) {
      std::vector<uint8_t> a(static_cast<size_t>(size) + 1, 0xA5), b(a);
      EncodeBuffer ours(size ? a.data() : nullptr, size), theirs(size ? b.data() : nullptr, size);
      ASSERT_EQ(PutThroughWriter(ours, fields), PutEach(theirs, fields)) << "round " << round << " size " << size;
      ASSERT_EQ(State(ours), State(theirs)) << "round " << round << " size " << size;
    }
    EventBuf ours, theirs;
    for (int i = 0; i < 3; ++i) {  // three updates back to back, the stream growing under them
      ASSERT_EQ(PutThroughWriter(ours, fields), PutEach(theirs, fields)) << "round " << round;
      ASSERT_EQ(State(ours, true), State(theirs, true)) << "round " << round;
    }
  }
}

TEST(FieldCoder, ReadsWhatTheStreamsOwnCallsRead) {
  SCOPED_TRACE("seed " + std::to_string(kSeed + 1));
  std::mt19937 g(kSeed + 1);
  kestest::StdoutCapture quietLog;
  for (int round = 0; round < 300; ++round) {
    const std::vector<Field> written = RandomFields(g);
    // Read as written, or as other fields (codes read in other contexts).
    const std::vector<Field> read = round % 3 == 0 ? RandomFields(g) : written;
    uint8_t storage[256] = {};
    EncodeBuffer whole(storage, sizeof storage);
    PutEach(whole, written);
    whole.FinishWrite();
    // Cut short at every length, read from the start and from a bit in.
    for (int32_t length = 0; length <= whole.m_len; ++length) {
      for (int32_t firstBit : {0, 3}) {
        uint8_t a[sizeof storage], b[sizeof storage];
        std::memcpy(a, storage, sizeof a);
        std::memcpy(b, storage, sizeof b);
        EncodeBuffer ours, theirs;
        ours.m_buf = a;
        theirs.m_buf = b;
        for (EncodeBuffer* eb : {&ours, &theirs}) {
          eb->m_size = sizeof storage;
          eb->m_len = length;
          eb->StartRead();
          eb->m_bitpos -= firstBit;
        }
        ASSERT_EQ(GetThroughReader(ours, read), GetEach(theirs, read)) << "round " << round << " length " << length;
        ASSERT_EQ(State(ours), State(theirs)) << "round " << round << " length " << length;
      }
    }
  }
}

// Texts among other fields: empty, short, long, null and with bytes of
// every value, in a context that exists or not.
struct Text {
  std::string bytes;
  bool null;
  int context;
};

std::vector<Text> RandomTexts(std::mt19937& g) {
  std::vector<Text> texts(1 + g() % 4);
  for (Text& t : texts) {
    const size_t length = g() % 5 == 0 ? 200 + g() % 200 : g() % 12;
    for (size_t i = 0; i < length; ++i) t.bytes += static_cast<char>(1 + g() % 255);
    t.null = g() % 10 == 0;
    t.context = g() % 30 == 0 ? 31 : static_cast<int>(g() % 31);
  }
  return texts;
}

// Each text then an int, written; the answers.
template <class Writes>
std::string PutTexts(Writes&& w, const std::vector<Text>& texts) {
  std::string answers;
  for (const Text& t : texts) {
    answers += w.String(t.null ? nullptr : t.bytes.c_str(), t.context) ? '1' : '0';
    answers += w.Int(static_cast<uint32_t>(t.bytes.size()), 7) ? '1' : '0';
  }
  return answers;
}

// Each text read into a buffer of a size chosen from the seed (none, to
// measure), then the int: the answers and every byte of the buffers.
template <class Reads>
std::string GetTexts(Reads&& r, const std::vector<Text>& texts, uint32_t sizes) {
  std::string seen;
  for (const Text& t : texts) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    const int32_t size = static_cast<int32_t>(sizes % 34) - 1;  // -1 to 32
    sizes = sizes * 2654435761u + 1;
    const int32_t n = r.String(size >= 0 ? buffer : nullptr, size, t.context);
    uint32_t after = 0;
    const bool ok = r.Int(after, 7);
    seen += std::to_string(n) + ":" + std::string(buffer, sizeof buffer) + (ok ? "1," : "0,") + std::to_string(after) +
            (r.HasUnreadBits() ? " more " : " end ");
  }
  return seen;
}

TEST(FieldCoder, TextsAreTheStreamsOwn) {
  SCOPED_TRACE("seed " + std::to_string(kSeed + 2));
  std::mt19937 g(kSeed + 2);
  QuietAsserts quiet;
  kestest::StdoutCapture quietLog;
  for (int round = 0; round < 200; ++round) {
    const std::vector<Text> texts = RandomTexts(g);
    for (int size : {0, 3, 9, 40, 600, 2000}) {  // refusing part way, or with room
      std::vector<uint8_t> a(static_cast<size_t>(size) + 1, 0xA5), b(a);
      EncodeBuffer ours(size ? a.data() : nullptr, size), theirs(size ? b.data() : nullptr, size);
      ASSERT_EQ(PutTexts(FieldWriter(ours), texts), PutTexts(streamfields::Writes{theirs}, texts))
          << "round " << round << " size " << size;
      ASSERT_EQ(State(ours), State(theirs)) << "round " << round << " size " << size;
    }
    EventBuf grown, theirs;  // growing under the texts
    ASSERT_EQ(PutTexts(FieldWriter(grown), texts), PutTexts(streamfields::Writes{theirs}, texts));
    ASSERT_EQ(State(grown, true), State(theirs, true)) << "round " << round;
    // Read back cut short at every length, from the start or a bit in.
    grown.FinishWrite();
    const uint32_t sizes = g();
    for (int32_t length = 0; length <= grown.m_len; length += 1 + length / 64) {
      for (int32_t firstBit : {0, 5}) {
        std::vector<uint8_t> x(grown.m_buf, grown.m_buf + grown.m_len), y(x);
        EncodeBuffer ours, own;
        ours.m_buf = x.data();
        own.m_buf = y.data();
        for (EncodeBuffer* eb : {&ours, &own}) {
          eb->m_size = grown.m_len;
          eb->m_len = length;
          eb->StartRead();
          eb->m_bitpos -= firstBit;
        }
        ASSERT_EQ(GetTexts(FieldReader(ours), texts, sizes), GetTexts(streamfields::Reads{own}, texts, sizes))
            << "round " << round << " length " << length;
        ASSERT_EQ(State(ours), State(own)) << "round " << round << " length " << length;
      }
    }
  }
}

}  // namespace
