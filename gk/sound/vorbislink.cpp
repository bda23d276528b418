#include "gk/sound/vorbislink.h"

#include <ogg/ogg.h>

#include <utility>

#include "gk/sound/vorbissetup.h"
#include "gk/vfs.h"

namespace {

// What one read asks of the file: a link's headers take a few of these.
constexpr long kChunk = 4096;
// A file whose first page does not begin within this many bytes is not
// taken for an Ogg file (as the decoder library gives up about there too):
// a large file of something else is not read through to find that out.
constexpr long kMaxBytesBeforeFirstPage = 65536;

class SyncState {
 public:
  SyncState() { ogg_sync_init(&m_state); }
  ~SyncState() { ogg_sync_clear(&m_state); }
  SyncState(const SyncState&) = delete;
  SyncState& operator=(const SyncState&) = delete;
  ogg_sync_state* get() { return &m_state; }

 private:
  ogg_sync_state m_state{};
};

class StreamState {
 public:
  StreamState() = default;
  ~StreamState() {
    if (m_live) ogg_stream_clear(&m_state);
  }
  StreamState(const StreamState&) = delete;
  StreamState& operator=(const StreamState&) = delete;

  void Start(int serial) {
    if (m_live) ogg_stream_clear(&m_state);
    ogg_stream_init(&m_state, serial);
    m_live = true;
  }
  ogg_stream_state* get() { return &m_state; }

 private:
  ogg_stream_state m_state{};
  bool m_live = false;
};

VorbisLinkCheck Broken(int32_t serial, std::string why) {
  VorbisLinkCheck check;
  check.result = VorbisLinkCheck::kBroken;
  check.serial = serial;
  check.why = std::move(why);
  return check;
}

}  // namespace

VorbisLinkCheck CheckVorbisLink(VfsFile* file, bool atStart) {
  SyncState sync;
  StreamState stream;
  bool found = false;
  bool firstPage = true;
  long skipped = 0;
  int32_t serial = 0;
  int32_t channels = 0;
  int packets = 0;
  for (;;) {
    ogg_page page;
    const long got = ogg_sync_pageseek(sync.get(), &page);
    if (got == 0) {
      char* buffer = ogg_sync_buffer(sync.get(), kChunk);
      const size_t read = buffer ? VfsRead(buffer, kChunk, file) : 0;
      if (read == 0) return found ? Broken(serial, "its headers end with the file") : VorbisLinkCheck{};
      ogg_sync_wrote(sync.get(), static_cast<long>(read));
      continue;
    }
    if (got < 0) {
      if (firstPage && (atStart || (skipped -= got) >= kMaxBytesBeforeFirstPage)) return {};
      continue;
    }
    firstPage = false;
    const int pageSerial = ogg_page_serialno(&page);
    if (!found) {
      // The link's streams all begin on its first pages; the first of them
      // whose first packet is a Vorbis identification header is the sound.
      if (!ogg_page_bos(&page)) return {};
      stream.Start(pageSerial);
      ogg_packet packet;
      if (ogg_stream_pagein(stream.get(), &page) != 0 || ogg_stream_packetout(stream.get(), &packet) != 1 ||
          !IsVorbisHeader(packet.packet, static_cast<size_t>(packet.bytes), 1))
        continue;
      found = true;
      serial = pageSerial;
      packets = 1;
      std::string why = CheckVorbisIdentification(packet.packet, static_cast<size_t>(packet.bytes), &channels);
      if (!why.empty()) return Broken(serial, std::move(why));
    } else {
      if (pageSerial != serial) continue;
      // A second stream of that number: which of the two a reader takes is
      // anyone's guess.
      if (ogg_page_bos(&page)) return Broken(serial, "two of its streams begin with one serial number");
      if (ogg_stream_pagein(stream.get(), &page) != 0) return Broken(serial, "a header page does not fit its stream");
    }
    for (;;) {
      ogg_packet packet;
      const int out = ogg_stream_packetout(stream.get(), &packet);
      if (out == 0) break;
      if (out < 0) return Broken(serial, "a page of its headers is missing");
      const auto bytes = static_cast<size_t>(packet.bytes);
      std::string why =
          ++packets == 2 ? CheckVorbisComment(packet.packet, bytes) : CheckVorbisSetup(packet.packet, bytes, channels);
      if (!why.empty()) return Broken(serial, std::move(why));
      if (packets == 3) {
        VorbisLinkCheck check;
        check.result = VorbisLinkCheck::kSound;
        check.serial = serial;
        return check;
      }
    }
  }
}
