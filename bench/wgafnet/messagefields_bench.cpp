// Coding the fields around the payloads: a message's head (its type, the
// object's numbers and the embedded state), as the game-protocol client
// queues and parses it, and a general item's state (five texts, two numbers
// and a mass). Ours codes each through one field writer or reader; the
// reference ("vs_field_by_field") is the stream's own calls, one per field,
// as the same code did before. Before timing, each checks that both write
// the same bits and read back the same values and positions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench/gk/bench_ratio.h"
#include "tests/wgafnet/streamfields.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

// Whether two streams hold the same bits.
bool SameStream(const EncodeBuffer& a, const EncodeBuffer& b) {
  return a.m_len == b.m_len && a.m_lastbits == b.m_lastbits && std::memcmp(a.m_buf, b.m_buf, size_t(a.m_len)) == 0;
}

// ---- an object update message ----

constexpr uint32_t kObjectUpdate = 4;
constexpr uint16_t kSerial = 4321, kOwner = 17;

// The 22-byte quantised update an object sends every step, as its payload.
EventBuf MakeState() {
  EventBuf state;
  {
    FieldWriter w(state);
    w.Vector(1520.25f, -88.5f, 40211.0f, 23, 18, 24, 8);
    w.UnitVector(0.6f, -0.48f, 0.64f, 18, 8);
    w.Quaternion(0.1f, 0.7f, -0.1f, 0.7f, 20, 7);
    w.Int(1234, 8);
    w.Int(5, 30);
  }
  state.FinishWrite();
  return state;
}

// The message as the client queues it: a new buffer, its type, serial and state.
template <class Writes>
EventBuf WriteMessage(const EncodeBuffer& state) {
  EventBuf msg;
  {
    Writes out{msg};
    out.Byte(kObjectUpdate, 1);
    out.Short(kSerial, 8);
    out.Packet(state, 12);
  }
  msg.FinishWrite();
  return msg;
}

// The head as the server sends it (the owner before the serial).
template <class Writes>
void WriteReceived(EncodeBuffer& msg, const EncodeBuffer& state) {
  msg.StartWrite();
  {
    Writes out{msg};
    out.Byte(kObjectUpdate, 1);
    out.Short(kOwner, 7);
    out.Short(kSerial, 8);
    out.Packet(state, 12);
    out.Byte(0, 1);  // the packet's end
  }
  msg.FinishWrite();
}

struct Head {
  uint8_t type = 0;
  uint16_t owner = 0, serial = 0;
  int32_t stateBits = -1;
};

// The head as the client parses it, the state in a buffer of its own.
template <class Reads>
Head ReadMessage(EncodeBuffer& msg) {
  msg.StartRead();
  Reads in{msg};
  Head h;
  in.Byte(h.type, 1);
  in.Short(h.owner, 7);
  in.Short(h.serial, 8);
  if (GKHandle<BufferedEncodeBuffer> state = in.Packet(12)) h.stateBits = state->BitLength();
  return h;
}

// The stream's own calls under the field coder's names, with the embedded
// stream's calls.
struct OwnWrites : streamfields::Writes {
  bool Packet(const EncodeBuffer& source, int context) { return s.PutPacket(source, context); }
};
struct OwnReads : streamfields::Reads {
  GKHandle<BufferedEncodeBuffer> Packet(int context) { return s.GetPacket(context); }
};

bool MessagesAgree(const EncodeBuffer& state) {
  const EventBuf ours = WriteMessage<FieldWriter>(state), theirs = WriteMessage<OwnWrites>(state);
  EventBuf received, copy;
  WriteReceived<FieldWriter>(received, state);
  WriteReceived<OwnWrites>(copy, state);
  const Head a = ReadMessage<FieldReader>(received), b = ReadMessage<OwnReads>(copy);
  return SameStream(ours, theirs) && SameStream(received, copy) && a.type == kObjectUpdate && a.owner == kOwner &&
         a.serial == kSerial && a.stateBits == state.BitLength() && b.type == a.type && b.owner == a.owner &&
         b.serial == a.serial && b.stateBits == a.stateBits && received.m_ptr == copy.m_ptr &&
         received.m_bitpos == copy.m_bitpos;
}

void BM_WriteObjectUpdateMessage(benchmark::State& state) {
  const EventBuf payload = MakeState();
  if (!MessagesAgree(payload)) return state.SkipWithError("the field coders differ from the stream's own calls");
  kesbench::RunWithRatio(
      state, "vs_field_by_field", [&] { benchmark::DoNotOptimize(WriteMessage<FieldWriter>(payload)); },
      [&] { benchmark::DoNotOptimize(WriteMessage<OwnWrites>(payload)); });
  state.SetItemsProcessed(state.iterations());  // messages per second
}
BENCHMARK(BM_WriteObjectUpdateMessage);

void BM_ReadObjectUpdateMessage(benchmark::State& state) {
  const EventBuf payload = MakeState();
  if (!MessagesAgree(payload)) return state.SkipWithError("the field coders differ from the stream's own calls");
  EventBuf msg;
  WriteReceived<FieldWriter>(msg, payload);
  kesbench::RunWithRatio(
      state, "vs_field_by_field", [&] { benchmark::DoNotOptimize(ReadMessage<FieldReader>(msg)); },
      [&] { benchmark::DoNotOptimize(ReadMessage<OwnReads>(msg)); });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadObjectUpdateMessage);

// ---- a general item's state ----

struct ItemState {
  std::string texts[5];
  uint32_t price = 0, volume = 0;
  float mass = 0;
};

const ItemState kItem = {{"ore:rich", "Rich Ore", "Ore with a high yield of metal.",
                          "Mined from the asteroids of the outer belt, it refines to twice the metal of common ore.",
                          "icons/ore_rich"},
                         1250,
                         40,
                         12.5f};

template <class Writes>
void WriteItem(EncodeBuffer& eb, const ItemState& item) {
  eb.StartWrite();
  {
    Writes out{eb};
    for (const std::string& text : item.texts) out.String(text.c_str(), 5);
    out.Int(item.price, 28);
    out.Int(item.volume, 28);
    out.Float(item.mass, 20);
  }
  eb.FinishWrite();
}

template <class Reads>
void ReadItem(EncodeBuffer& eb, ItemState& item) {
  eb.StartRead();
  Reads in{eb};
  for (std::string& text : item.texts) {
    char buffer[1024];
    in.String(buffer, sizeof buffer, 5);
    text = buffer;
  }
  in.Int(item.price, 28);
  in.Int(item.volume, 28);
  item.mass = in.Float(20);
}

bool SameItem(const ItemState& a, const ItemState& b) {
  for (int i = 0; i < 5; ++i)
    if (a.texts[i] != b.texts[i]) return false;
  return a.price == b.price && a.volume == b.volume && a.mass == b.mass;
}

bool ItemCodersAgree() {
  EventBuf ours, theirs;
  WriteItem<FieldWriter>(ours, kItem);
  WriteItem<streamfields::Writes>(theirs, kItem);
  ItemState a, b;
  ReadItem<FieldReader>(ours, a);
  ReadItem<streamfields::Reads>(theirs, b);
  return SameStream(ours, theirs) && SameItem(a, kItem) && SameItem(b, kItem) && ours.m_ptr == theirs.m_ptr &&
         ours.m_bitpos == theirs.m_bitpos;
}

void BM_GeneralItemStateRoundTrip(benchmark::State& state) {
  if (!ItemCodersAgree()) return state.SkipWithError("the field coders differ from the stream's own calls");
  EventBuf eb;
  ItemState out;
  kesbench::RunWithRatio(
      state, "vs_field_by_field",
      [&] {
        WriteItem<FieldWriter>(eb, kItem);
        ReadItem<FieldReader>(eb, out);
        benchmark::DoNotOptimize(out);
      },
      [&] {
        WriteItem<streamfields::Writes>(eb, kItem);
        ReadItem<streamfields::Reads>(eb, out);
        benchmark::DoNotOptimize(out);
      });
  state.SetItemsProcessed(state.iterations());  // states written and read per second
  state.counters["bytes"] = eb.m_len;
}
BENCHMARK(BM_GeneralItemStateRoundTrip);

}  // namespace
