// Messages of the game-protocol client: the parser that delivers received
// messages to the session, the send queue with its replacement rules, the
// packing of data packets, and the demo records.
#include <cstdio>
#include <cstring>

#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "wgafnet/clientif.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/fragmentbits.h"

namespace {

// Room kept free at the end of every data packet.
constexpr int kPacketSlack = 8;
constexpr int32_t kKeepAliveMs = 2000;

enum : uint32_t { kRecordReceived = 1, kRecordSent = 2 };

// A new message of one kind, filed under id in the send queue: its type,
// then the fields that fields writes, through one field writer.
template <class Fields>
EventBuf NewMessage(int kind, int32_t id, Fields fields) {
  EventBuf msg;
  msg.m_id = id;
  msg.m_kind = kind;
  FieldWriter out(msg);
  out.Byte(static_cast<uint32_t>(kind), 1);
  fields(out);
  out.Done();
  return msg;
}

// A caller's buffer embedded whole; none is sent as an empty buffer.
void PutBuffer(FieldWriter& out, const EncodeBuffer* buffer, int context) {
  if (buffer) {
    out.Packet(*buffer, context);
  } else {
    out.Packet(EventBuf(), context);
  }
}

}  // namespace

// ---- recording ----

void WGAFClientInst::Record(std::initializer_list<uint32_t> numbers, const EncodeBuffer* buffer) {
  // After a failed write the recording is lost anyway (its stop says so):
  // nothing more goes into it.
  if (!m_recording || std::ferror(m_recording)) return;
  auto put = [this](uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, sizeof(b), m_recording);
  };
  for (uint32_t n : numbers) put(n);
  if (buffer) {
    // The bit length alone: the reader takes (bits + 7) / 8 bytes after it.
    put(static_cast<uint32_t>(buffer->BitLength()));
    if (buffer->m_len > 0) std::fwrite(buffer->m_buf, 1, static_cast<size_t>(buffer->m_len), m_recording);
  }
  // Each record reaches the file whole, so a crash keeps what was recorded.
  std::fflush(m_recording);
}

// ---- receiving ----

bool WGAFClientInst::Truncated(const char* what) {
  LogPrintfHeld(&m_connectionLines, g_game_log, what, "weird: truncated %s\n", what);
  return false;
}

void WGAFClientInst::ParsePacket(EncodeBuffer* stream) {
  // The outermost parse is the received packet's: joined fragment sets are
  // parsed inside it. Its lines, and those its messages cause in the
  // session and the object engine, are held by the connection's book.
  const GKLogRepeats::Span span(m_connectionLines);
  stream->StartRead();
  uint32_t now = static_cast<uint32_t>(GetGameTimeMs());
  // A message's head is read through one field reader; the stream is the
  // reader's until Done(), which the calls that take the stream itself
  // (fragments, the login reply) come after.
  FieldReader in(*stream, &m_connectionLines);
  // A handler that ends the connection (a refused login, a Disconnect from
  // a script) ends its messages too: the rest of the packet is dropped.
  const uint32_t connection = m_connectionEnds;
  // Each message reads at least its type byte, so the loop ends with the
  // stream; a failed read leaves nothing unread.
  while (connection == m_connectionEnds && stream->BitLength() > 0 && in.HasUnreadBits()) {
    uint8_t type;
    if (!in.Byte(type, 1)) break;
    if (type == MSG_END) return;
    uint16_t a = 0, b = 0, c = 0;
    uint32_t v = 0;
    switch (type) {
      case MSG_GAME_EVENT: {
        in.Short(a, 7);
        auto event = in.Packet(13);
        if (!event) {
          Truncated("game event");
          break;
        }
        Record({kRecordReceived, now, 0, a}, event.Get());
        event->StartRead();
        m_sink->GameEvent(event.Get(), a, 0);
        break;
      }
      case MSG_OBJECT_ADD: {
        in.Short(a, 7);
        in.Short(b, 8);
        in.Short(c, 10);
        auto state = in.Packet(12);
        if (!state) {
          Truncated("ObjectAdd");
          break;
        }
        Record({kRecordReceived, now, 1, a, b, c}, state.Get());
        state->StartRead();
        m_sink->ObjectAdd(a, b, c, state.Get());
        break;
      }
      case MSG_OBJECT_REMOVE: {
        bool ok = in.Short(a, 7);
        if (!in.Short(b, 8) || !ok) {
          Truncated("ObjectRemove");
          break;
        }
        Record({kRecordReceived, now, 2, a, b}, nullptr);
        m_sink->ObjectRemove(a, b);
        break;
      }
      case MSG_OBJECT_UPDATE: {
        in.Short(a, 7);
        in.Short(b, 8);
        auto state = in.Packet(12);
        if (!state) {
          Truncated("ObjectUpdate");
          break;
        }
        Record({kRecordReceived, now, 3, a, b}, state.Get());
        state->StartRead();
        m_sink->ObjectUpdate(a, b, state.Get());
        break;
      }
      case MSG_USER_ADD: {
        in.Short(a, 7);
        in.Int(v, 0);
        auto data = in.Packet(12);
        if (!data) {
          Truncated("UserAdd");
          break;
        }
        m_sink->UserAdd(a, v, data.Get());
        break;
      }
      case MSG_USER_REMOVE:
        if (!in.Short(a, 7)) {
          Truncated("UserRemove");
          break;
        }
        m_sink->UserRemove(a);
        break;
      case MSG_USER_UPDATE: {
        in.Short(a, 7);
        auto data = in.Packet(12);
        if (!data) {
          Truncated("UserUpdate");
          break;
        }
        m_sink->UserUpdate(a, data.Get());
        break;
      }
      case MSG_SERVER: {
        uint8_t kind = 0;
        in.Byte(kind, 3);
        auto data = in.Packet(15);
        if (!data) {
          Truncated("server message");
          break;
        }
        m_sink->ServerNotify(kind, data.Get());
        break;
      }
      case MSG_LOGIN_REPLY:
        in.Done();
        if (!stream->GetPacketControl(m_scratch)) {
          // The reply did not fit or was cut short: what follows it cannot
          // be found, so the rest of the packet is dropped.
          Truncated("login reply");
          return;
        }
        m_scratch.StartRead();
        LoginEvent(LOGIN_EV_REPLY);
        break;
      case MSG_FRAGMENT:
        in.Done();
        HandleFragment(stream);
        break;
      default: {
        // The parse reads on after an unknown type, which a peer may rely
        // on; the line is the connection's first unknown one only, then a
        // count, so a stream of such bytes cannot fill the disk (and the
        // scripts' log).
        static constexpr const char* kUnknown = "weird: unknown type(%d) inside packet\n";
        LogPrintfHeld(&m_connectionLines, g_game_log, kUnknown, kUnknown, type);
        break;
      }
    }
  }
}

// ---- sending ----

void WGAFClientInst::Queue(EventBuf&& message) {
  message.FinishWrite();
  m_sendQueue.push_front(std::move(message));
  m_xcvr->PokeWrite();
}

void WGAFClientInst::AddObject(uint16_t owner, uint16_t serial, uint16_t classId, const EncodeBuffer* state) {
  Record({kRecordSent, static_cast<uint32_t>(GetGameTimeMs()), 1, owner, serial, classId}, state);
  if (m_state == LOGIN_IDLE) return;
  for (const EventBuf& m : m_sendQueue) {
    if (m.m_id != serial) continue;
    if (m.m_kind == MSG_OBJECT_ADD) {
      std::printf("ack!  not sending duplicate add id %d type %d\n", serial, classId);
      std::fflush(stdout);
      GK_ASSERT(m.m_kind != MSG_OBJECT_ADD);
    } else if (m.m_kind == MSG_OBJECT_REMOVE) {
      LogPrintf(g_game_log, "ack!  add after remove for same object id %d?\n", serial);
    } else if (m.m_kind == MSG_OBJECT_UPDATE) {
      LogPrintf(g_game_log, "ack!  add after update for same object id %d?\n", serial);
    }
  }
  Queue(NewMessage(MSG_OBJECT_ADD, serial, [&](FieldWriter& out) {
    out.Short(serial, 8);
    out.Short(classId, 10);
    PutBuffer(out, state, 12);
  }));
}

void WGAFClientInst::RemoveObject(uint16_t owner, uint16_t serial) {
  Record({kRecordSent, static_cast<uint32_t>(GetGameTimeMs()), 2, owner, serial}, nullptr);
  if (m_state == LOGIN_IDLE) return;
  for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
    if (it->m_id != serial) {
      ++it;
      continue;
    }
    if (it->m_kind == MSG_OBJECT_ADD) {
      // The server never learns of the object.
      m_sendQueue.erase(it);
      return;
    }
    if (it->m_kind == MSG_OBJECT_REMOVE) {
      LogPrintf(g_game_log, "ack!  not sending duplicate remove for obj %d\n", serial);
      return;
    }
    if (it->m_kind == MSG_OBJECT_UPDATE) {
      it = m_sendQueue.erase(it);
      continue;
    }
    ++it;
  }
  Queue(NewMessage(MSG_OBJECT_REMOVE, serial, [&](FieldWriter& out) { out.Short(serial, 8); }));
}

void WGAFClientInst::UpdateObject(uint16_t owner, uint16_t serial, const EncodeBuffer* state) {
  Record({kRecordSent, static_cast<uint32_t>(GetGameTimeMs()), 3, owner, serial}, state);
  if (m_state == LOGIN_IDLE) return;
  for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
    if (it->m_id == serial && it->m_kind == MSG_OBJECT_REMOVE) {
      LogPrintf(g_game_log, "ack!  update after remove for id %d?\n", serial);
    } else if (it->m_id == serial && it->m_kind == MSG_OBJECT_UPDATE) {
      it = m_sendQueue.erase(it);
      continue;
    }
    ++it;
  }
  Queue(NewMessage(MSG_OBJECT_UPDATE, serial, [&](FieldWriter& out) {
    out.Short(serial, 8);
    PutBuffer(out, state, 12);
  }));
}

void WGAFClientInst::SendGameEvent(uint32_t, const EncodeBuffer* event, uint32_t destination) {
  if (m_state == LOGIN_IDLE) return;
  Queue(NewMessage(MSG_GAME_EVENT, 0, [&](FieldWriter& out) {
    out.Int(destination, 11);
    PutBuffer(out, event, 13);
  }));
}

void WGAFClientInst::SendServerRequest(uint8_t code, const EncodeBuffer* data) {
  if (m_state == LOGIN_IDLE) return;
  Queue(NewMessage(MSG_SERVER, 0, [&](FieldWriter& out) {
    out.Byte(code, 4);
    PutBuffer(out, data, 14);
  }));
}

// ---- packing ----

bool WGAFClientInst::FillPacket(Transceiver* xcvr, int room) {
  bool sent = false;
  int r = (room < kPacketArea ? room : kPacketArea) - kPacketSlack;
  if (r > 0) {
    uint8_t area[kPacketArea];
    EncodeBuffer packet(area, sizeof(area));
    int count = 0;
    if (m_fragIndex > 0 || m_fragBits > 0) {
      do_fragment(r, packet);
      count = 1;
    }
    while (m_fragIndex == 0 && m_fragBits == 0 && !m_sendQueue.empty()) {
      EventBuf& m = m_sendQueue.back();
      int32_t free = (r - packet.m_ptr) * 8 - packet.m_bitpos;
      int32_t bits = m.BitLength();
      if (bits > free) {
        if (free < kMinFragmentBits) break;
        StartFragment(m);
        m_sendQueue.pop_back();
        ++count;
        do_fragment(r, packet);
        break;
      }
      packet.PutBits(m, 0, 0);
      m_sendQueue.pop_back();
      ++count;
    }
    int32_t now = GetGameTimeMs();
    if (count > 0) {
      packet.PutByte(MSG_END, 1);
      packet.FinishWrite();
      m_xcvr->Send(PKT_DATA, packet.m_buf, packet.m_len);
      m_lastTraffic = now;
      sent = true;
    } else if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_lastTraffic)) > kKeepAliveMs) {
      m_xcvr->Send(PKT_DATA, nullptr, 0);
      m_lastTraffic = now;
      sent = true;
    }
  }
  xcvr->Release();
  return sent;
}

void WGAFClientInst::ResetMessages() {
  m_connectionLines.End(g_game_log);
  ClearSending();
  m_sendQueue.clear();
  ClearFragmentSets();
}

void WGAFClientInst::ClearSending() {
  m_fragIndex = 0;
  m_fragBits = 0;
  m_nextFragmentSet = 0;
  m_fragSource.StartWrite();
  m_fragSource.FinishWrite();
}
