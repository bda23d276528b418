// Coding object updates: the 45-byte object state (time, position, velocity,
// orientation, angular velocity and a few bytes) and a quantised update of
// about 22 bytes (a position vector, a unit vector, a quaternion and two small
// integers), each written and read back, in messages per second beside
// copies of the same payload (vs_memcpy, per message); decoding also beside
// walking the code trees one bit at a time (time_vs_tree_walk). Each update
// goes through one field writer and one field reader; before timing, its
// bytes and the values read back are checked against the stream's own calls
// made field by field, and the state's values against what was sent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/gk/bench_ratio.h"
#include "wgafnet/codingcontext.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

struct Update {
  uint32_t time;
  float position[3], velocity[3], orientation[4], spin[3];
  uint8_t extra[3];
};

const Update kUpdate = {
    123456789u, {1520.25f, -88.5f, 40211.0f}, {12.5f, -0.25f, 3.0f}, {0.1f, 0.7f, -0.1f, 0.7f}, {0.0f, 0.02f, 0.0f},
    {7, 0, 200}};

void Encode(EncodeBuffer& eb, const Update& u) {
  eb.StartWrite();
  {
    FieldWriter w(eb);
    w.Int(u.time, 16);
    for (float f : u.position) w.Float(f, 22);
    for (float f : u.velocity) w.Float(f, 24);
    for (float f : u.orientation) w.Float(f, 19);
    for (float f : u.spin) w.Float(f, 26);
    for (uint8_t b : u.extra) w.Byte(b, 0);
  }
  eb.FinishWrite();
}

void Decode(EncodeBuffer& eb, Update& u) {
  eb.StartRead();
  FieldReader r(eb);
  r.Int(u.time, 16);
  for (float& f : u.position) f = r.Float(22);
  for (float& f : u.velocity) f = r.Float(24);
  for (float& f : u.orientation) f = r.Float(19);
  for (float& f : u.spin) f = r.Float(26);
  for (uint8_t& b : u.extra) r.Byte(b, 0);
}

// The same through the stream's own calls, one field at a time.
void EncodeFieldByField(EncodeBuffer& eb, const Update& u) {
  eb.StartWrite();
  eb.PutInt(u.time, 16);
  for (float f : u.position) eb.PutFloat(f, 22);
  for (float f : u.velocity) eb.PutFloat(f, 24);
  eb.PutFloat4(u.orientation[0], u.orientation[1], u.orientation[2], u.orientation[3], 19);
  for (float f : u.spin) eb.PutFloat(f, 26);
  for (uint8_t b : u.extra) eb.PutByte(b, 0);
  eb.FinishWrite();
}

void DecodeFieldByField(EncodeBuffer& eb, Update& u) {
  eb.StartRead();
  eb.GetInt(u.time, 16);
  for (float& f : u.position) f = eb.GetFloat(22);
  for (float& f : u.velocity) f = eb.GetFloat(24);
  for (float& f : u.orientation) f = eb.GetFloat(19);
  for (float& f : u.spin) f = eb.GetFloat(26);
  for (uint8_t& b : u.extra) eb.GetByte(b, 0);
}

// Whether two streams hold the same bits.
bool SameStream(const EncodeBuffer& a, const EncodeBuffer& b) {
  return a.m_len == b.m_len && a.m_lastbits == b.m_lastbits && std::memcmp(a.m_buf, b.m_buf, size_t(a.m_len)) == 0;
}

// The field coders against the stream's own calls, and the state read back
// against the one sent (every field of it is sent whole).
template <typename Value, typename EncodeFn, typename DecodeFn, typename EncodeRef, typename DecodeRef>
bool CodersAgree(const Value& sent, EncodeFn encode, DecodeFn decode, EncodeRef encodeRef, DecodeRef decodeRef) {
  uint8_t ours[192], theirs[192];
  EncodeBuffer a(ours, sizeof ours), b(theirs, sizeof theirs);
  encode(a, sent);
  encodeRef(b, sent);
  Value byCoder, byField;  // cleared whole, padding too, for the byte comparison
  std::memset(&byCoder, 0, sizeof byCoder);
  std::memset(&byField, 0, sizeof byField);
  decode(a, byCoder);
  decodeRef(b, byField);
  return SameStream(a, b) && std::memcmp(&byCoder, &byField, sizeof(Value)) == 0 && !a.HasUnreadBits() &&
         !b.HasUnreadBits() && a.m_ptr == b.m_ptr && a.m_bitpos == b.m_bitpos;
}

bool StateCodersAgree() {
  uint8_t storage[192];
  EncodeBuffer eb(storage, sizeof storage);
  Encode(eb, kUpdate);
  Update back;
  std::memset(&back, 0, sizeof back);
  Decode(eb, back);
  return std::memcmp(&back, &kUpdate, sizeof back) == 0 &&
         CodersAgree(kUpdate, Encode, Decode, EncodeFieldByField, DecodeFieldByField);
}

void CopyPayload(uint8_t* out, const Update& u) {
  std::memcpy(out, &u, sizeof u);
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
}

// The coders' reference: the payload copied into every slot of a queue of
// kQueued messages, at a length the compiler is not told (as a send queue
// copies a message), per call; "vs_memcpy" is ours per message against one
// such copy. A lone copy of a known small size is a few stores, under a
// nanosecond a call, and moved with the machine's load more than the coders
// did; a batch of real copies does work of the coders' kind and size.
constexpr int kQueued = 32;

template <typename Payload>
class CopyQueue {
 public:
  explicit CopyQueue(const Payload& payload) : m_payload(payload) { benchmark::DoNotOptimize(m_length); }
  void operator()() {
    for (auto& slot : m_slots) std::memcpy(slot, &m_payload, m_length);
    benchmark::DoNotOptimize(m_slots);
    benchmark::ClobberMemory();
  }

 private:
  const Payload& m_payload;
  size_t m_length = sizeof(Payload);
  uint8_t m_slots[kQueued][sizeof(Payload)];
};

template <typename Payload, typename Ours>
void RunAgainstCopies(benchmark::State& state, const Payload& payload, Ours ours) {
  CopyQueue<Payload> queue(payload);
  state.counters["vs_memcpy"] = kesbench::RatioInBatches(state, ours, [&] { queue(); }) * kQueued;
}

void BM_EncodeObjectUpdate(benchmark::State& state) {
  if (!StateCodersAgree()) return state.SkipWithError("the field coders differ from the stream's own calls");
  uint8_t storage[192];
  EncodeBuffer eb(storage, sizeof storage);
  RunAgainstCopies(state, kUpdate, [&] {
    Encode(eb, kUpdate);
    benchmark::DoNotOptimize(storage);
    benchmark::ClobberMemory();
  });
  state.SetItemsProcessed(state.iterations());  // messages per second
  state.counters["bits"] = eb.BitLength();
}
BENCHMARK(BM_EncodeObjectUpdate);

void BM_DecodeObjectUpdate(benchmark::State& state) {
  if (!StateCodersAgree()) return state.SkipWithError("the field coders differ from the stream's own calls");
  uint8_t storage[192];
  EncodeBuffer eb(storage, sizeof storage);
  Encode(eb, kUpdate);
  Update out{};
  RunAgainstCopies(state, kUpdate, [&] {
    Decode(eb, out);
    benchmark::DoNotOptimize(out);
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeObjectUpdate);

void BM_MemcpyObjectUpdate(benchmark::State& state) {
  uint8_t copy[sizeof(Update)];
  for (auto _ : state) CopyPayload(copy, kUpdate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemcpyObjectUpdate);

void BM_ObjectStateRoundTrip(benchmark::State& state) {
  if (!StateCodersAgree()) return state.SkipWithError("the field coders differ from the stream's own calls");
  uint8_t storage[192];
  EncodeBuffer eb(storage, sizeof storage);
  Update out{};
  RunAgainstCopies(state, kUpdate, [&] {
    Encode(eb, kUpdate);
    Decode(eb, out);
    benchmark::DoNotOptimize(out);
  });
  state.SetItemsProcessed(state.iterations());  // states written and read per second
  state.counters["bytes"] = eb.m_len;
}
BENCHMARK(BM_ObjectStateRoundTrip);

// A quantised update as the object code sends it every step.
struct Quantised {
  float position[3], direction[3], orientation[4];
  uint32_t serial, flags;
};

const Quantised kQuantised = {{1520.25f, -88.5f, 40211.0f}, {0.6f, -0.48f, 0.64f}, {0.1f, 0.7f, -0.1f, 0.7f}, 1234, 5};

void EncodeQuantised(EncodeBuffer& eb, const Quantised& q) {
  eb.StartWrite();
  {
    FieldWriter w(eb);
    w.Vector(q.position[0], q.position[1], q.position[2], 23, 18, 24, 8);
    w.UnitVector(q.direction[0], q.direction[1], q.direction[2], 18, 8);
    w.Quaternion(q.orientation[0], q.orientation[1], q.orientation[2], q.orientation[3], 20, 7);
    w.Int(q.serial, 8);
    w.Int(q.flags, 30);
  }
  eb.FinishWrite();
}

void DecodeQuantised(EncodeBuffer& eb, Quantised& q) {
  eb.StartRead();
  FieldReader r(eb);
  r.Vector(q.position[0], q.position[1], q.position[2], 23, 18, 24, 8);
  r.UnitVector(q.direction[0], q.direction[1], q.direction[2], 18, 8);
  r.Quaternion(q.orientation[0], q.orientation[1], q.orientation[2], q.orientation[3], 20, 7);
  r.Int(q.serial, 8);
  r.Int(q.flags, 30);
}

void EncodeQuantisedFieldByField(EncodeBuffer& eb, const Quantised& q) {
  eb.StartWrite();
  eb.PutVector(q.position[0], q.position[1], q.position[2], 23, 18, 24, 8);
  eb.PutUnitVector(q.direction[0], q.direction[1], q.direction[2], 18, 8);
  eb.PutQuaternion(q.orientation[0], q.orientation[1], q.orientation[2], q.orientation[3], 20, 7);
  eb.PutInt(q.serial, 8);
  eb.PutInt(q.flags, 30);
  eb.FinishWrite();
}

void DecodeQuantisedFieldByField(EncodeBuffer& eb, Quantised& q) {
  eb.StartRead();
  eb.GetVector(q.position[0], q.position[1], q.position[2], 23, 18, 24, 8);
  eb.GetUnitVector(q.direction[0], q.direction[1], q.direction[2], 18, 8);
  eb.GetQuaternion(q.orientation[0], q.orientation[1], q.orientation[2], q.orientation[3], 20, 7);
  eb.GetInt(q.serial, 8);
  eb.GetInt(q.flags, 30);
}

void BM_QuantisedUpdateRoundTrip(benchmark::State& state) {
  if (!CodersAgree(kQuantised, EncodeQuantised, DecodeQuantised, EncodeQuantisedFieldByField,
                   DecodeQuantisedFieldByField))
    return state.SkipWithError("the field coders differ from the stream's own calls");
  uint8_t storage[192];
  EncodeBuffer eb(storage, sizeof storage);
  Quantised out{};
  RunAgainstCopies(state, kQuantised, [&] {
    EncodeQuantised(eb, kQuantised);
    DecodeQuantised(eb, out);
    benchmark::DoNotOptimize(out);
  });
  state.SetItemsProcessed(state.iterations());  // updates written and read per second
  state.counters["bytes"] = eb.m_len;
}
BENCHMARK(BM_QuantisedUpdateRoundTrip);

// The bit-at-a-time walk down a context's code tree, as the reference for
// decoding: the same bytes of the object state, byte by byte.
int TreeWalk(const CodingContext& c, const uint8_t* buf, int32_t& bit) {
  unsigned node = kCodingTreeRoot;
  while (node >= 256) {
    node = c.tree[node - 256][(buf[bit >> 3] >> (7 - (bit & 7))) & 1];
    ++bit;
  }
  return static_cast<int>(node);
}

void BM_DecodeBytesVsTreeWalk(benchmark::State& state) {
  // Every byte value once in context 24 (codes of 3 to 16 bits).
  uint8_t storage[1024];
  EncodeBuffer eb(storage, sizeof storage);
  for (int b = 0; b < 256; ++b) eb.PutByte(static_cast<uint32_t>(b * 37 + 11), 24);
  eb.FinishWrite();
  const CodingContext& c = g_coding_contexts[24];
  kesbench::RunWithRatio(
      state, "time_vs_tree_walk",
      [&] {
        eb.StartRead();
        uint8_t v = 0;
        for (int i = 0; i < 256; ++i) eb.GetByte(v, 24);
        benchmark::DoNotOptimize(v);
      },
      [&] {
        int32_t bit = 0;
        int v = 0;
        for (int i = 0; i < 256; ++i) v += TreeWalk(c, storage, bit);
        benchmark::DoNotOptimize(v);
      });
  state.SetItemsProcessed(state.iterations() * 256);  // bytes decoded per second
}
BENCHMARK(BM_DecodeBytesVsTreeWalk);

}  // namespace
